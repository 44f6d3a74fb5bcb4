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
    for (int round = 0; round < kMaxDropRounds; ++round)
        if (!keepWaitingText())
            return;
    port_.FlushInQ();
    // The line the flush cut goes whole: its start here and its rest still to come.
    dropCutLine();
}

bool SerialTransport::keepWaitingText()
{
    const int waiting = port_.GetInQLen();
    if (waiting <= 0)
        return false;
    std::string bytes(size_t(waiting), '\0');
    bytes.resize(size_t(std::max(port_.ComRd(bytes.data(), waiting), 0)));
    keepText(bytes);
    return true;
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
        if (cut_)
            cut_ = false;
        else if (printable(line))
            holdLine(line + "\r\n");
        begin = end + 1;
    }
    partial_.erase(0, begin);
    // A line that never ends is dropped once it alone would fill the room.
    if (partial_.size() > kTextCap)
        dropCutLine();
}

void SerialTransport::dropCutLine()
{
    if (!cut_)
        ++droppedLines_;
    partial_.clear();
    cut_ = true;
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

// Whole lines only: the start of one still coming waits here for its end.
std::string SerialTransport::takeText()
{
    keepWaitingText();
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
