#include "link/serial_transport.h"

#include "platform/clock.h"
#include "platform/rs232.h"

#include <algorithm>
#include <utility>

namespace {
constexpr double kSendSettle = 0.01;

bool printable(const std::string &line)
{
    return std::all_of(line.begin(), line.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b == '\t' || (b >= 0x20 && b != 0x7F);
    });
}
}

SerialTransport::SerialTransport(int port) : port_(port) {}

SerialTransport::~SerialTransport() { CloseCom(port_); }

void SerialTransport::discardInput()
{
    Delay(kSendSettle);
    const int waiting = GetInQLen(port_);
    if (waiting > 0) {
        std::string bytes(size_t(waiting), '\0');
        bytes.resize(size_t(std::max(ComRd(port_, bytes.data(), waiting), 0)));
        keepTextLines(bytes);
    }
    FlushInQ(port_);
}

// Lines end with a carriage return (and the line feed after it). The piece after
// the last one is incomplete and goes with the rest.
void SerialTransport::keepTextLines(const std::string &bytes)
{
    size_t begin = 0;
    for (size_t end = bytes.find('\r'); end != std::string::npos; end = bytes.find('\r', begin)) {
        std::string line = bytes.substr(begin, end - begin);
        if (!line.empty() && line.front() == '\n')
            line.erase(0, 1);
        if (printable(line))
            text_ += line + "\r\n";
        begin = end + 1;
        if (begin < bytes.size() && bytes[begin] == '\n')
            ++begin;
    }
}

std::string SerialTransport::takeText() { return std::exchange(text_, std::string()); }

void SerialTransport::write(const uint8_t *frame, int length) { ComWrt(port_, frame, length); }

int SerialTransport::receive(ProtoMessage &msg) { return receiveFromStream(msg, *this); }

int SerialTransport::read(uint8_t *bytes, int count) { return ComRd(port_, bytes, count); }
