#pragma once

#include <string>
#include <vector>

class Link;

// The lines of text a controller sends on its own over the serial line, whole:
// each complete line once, without its line end; the start of a line still
// coming waits for its rest. For front ends that pass them on (a service, a
// recorder) rather than show them as they come.
class ControllerTextLines {
public:
    std::vector<std::string> take(Link &link);

private:
    std::string partial_;
};
