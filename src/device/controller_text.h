#pragma once

#include <string>
#include <vector>

class Link;

// The lines of text the controller sent on its own over the serial line, whole:
// each complete line once, without its line end (the link holds the start of a
// line still coming until its rest). For front ends that pass them on (a
// service, a recorder) rather than show them as they come.
std::vector<std::string> takeControllerLines(Link &link);
