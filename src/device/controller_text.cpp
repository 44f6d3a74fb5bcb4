#include "device/controller_text.h"

#include "link/link.h"

std::vector<std::string> takeControllerLines(Link &link)
{
    const std::string text = link.takeText();
    std::vector<std::string> lines;
    size_t begin = 0;
    for (size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", begin)) {
        lines.push_back(text.substr(begin, end - begin));
        begin = end + 2;
    }
    return lines;
}
