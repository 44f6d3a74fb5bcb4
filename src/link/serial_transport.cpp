#include "link/serial_transport.h"

#include "link/link.h"
#include "platform/clock.h"

#include <algorithm>
#include <utility>

namespace {
constexpr double kSendSettle = 0.01;
constexpr int kMaxDropRounds = 16;

bool printable(const std::string &line)
{
    return std::all_of(line.begin(), line.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b == '\t' || (b >= 0x20 && b != 0x7F);
    });
}
}

void SerialTransport::discardInput()
{
    if (link_)
        link_->pause(kSendSettle);
    else
        Delay(kSendSettle);
    // Read off rather than flushed, so that no byte arriving meanwhile is lost
    // unseen; a line that never stops sending is flushed in the end.
    for (int round = 0; round < kMaxDropRounds; ++round) {
        const int waiting = port_.GetInQLen();
        if (waiting <= 0)
            return;
        std::string bytes(size_t(waiting), '\0');
        bytes.resize(size_t(std::max(port_.ComRd(bytes.data(), waiting), 0)));
        keepText(bytes);
    }
    port_.FlushInQ();
}

// Lines end with a carriage return (and the line feed after it); a line with any
// byte that is not text (a stale reply) is dropped whole.
void SerialTransport::keepText(const std::string &bytes)
{
    partial_ += bytes;
    size_t begin = 0;
    for (size_t end = partial_.find('\r'); end != std::string::npos; end = partial_.find('\r', begin)) {
        const size_t from = begin < end && partial_[begin] == '\n' ? begin + 1 : begin;
        const std::string line = partial_.substr(from, end - from);
        if (printable(line))
            holdLine(line + "\r\n");
        begin = end + 1;
    }
    partial_.erase(0, begin);
    // A line that never ends is dropped once it alone would fill the room.
    if (partial_.size() > kTextCap) {
        partial_.clear();
        ++droppedLines_;
    }
}

void SerialTransport::holdLine(const std::string &line)
{
    text_ += line;
    size_t cut = 0;
    while (text_.size() - cut > kTextCap) {
        cut = text_.find('\n', cut) + 1;
        ++droppedLines_;
    }
    text_.erase(0, cut);
}

// The start of a line still coming goes along: the rest of it completes it,
// whether the reader or the next drop takes that rest off the line.
std::string SerialTransport::takeText()
{
    const size_t from = !partial_.empty() && partial_.front() == '\n' ? 1 : 0;
    if (printable(partial_.substr(from)))
        text_ += partial_.substr(from);
    partial_.clear();
    return std::exchange(text_, std::string());
}

int SerialTransport::write(const uint8_t *frame, int length)
{
    return port_.ComWrt(frame, length) == length ? 0 : port_.GetRs232Err();
}

int SerialTransport::receive(ProtoMessage &msg) { return receiveFromStream(msg, *this); }

int SerialTransport::read(uint8_t *bytes, int count)
{
    port_.SetComCancel(link_ ? &link_->cancelFlag() : nullptr);
    return port_.ComRd(bytes, count);
}

SerialPort *serialPortOf(const Link &link)
{
    Transport *line = link.transport();
    return line && line->kind() == LinkKind::Serial ? &static_cast<SerialTransport *>(line)->port() : nullptr;
}
