#include "device/controller_text.h"

#include "link/link.h"
#include "link/serial_transport.h"

std::vector<std::string> ControllerTextLines::take(Link &link)
{
    partial_ += link.takeText();
    std::vector<std::string> lines;
    size_t begin = 0;
    for (size_t end = partial_.find("\r\n"); end != std::string::npos; end = partial_.find("\r\n", begin)) {
        lines.push_back(partial_.substr(begin, end - begin));
        begin = end + 2;
    }
    partial_.erase(0, begin);
    // A line that never ends is held no longer than the link would hold it.
    if (partial_.size() > SerialTransport::kTextCap)
        partial_.clear();
    return lines;
}
