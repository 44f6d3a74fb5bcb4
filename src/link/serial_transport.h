#pragma once

#include "link/frame_parser.h"
#include "link/transport.h"
#include "platform/rs232.h"

#include <string>
#include <utility>

// A serial port the caller has opened; the transport owns it and closes it.
class SerialTransport : public Transport, private StreamSource {
public:
    // Unsolicited text held until taken: a front end that never takes it (a
    // service, a recorder) must not grow without end. Beyond it the oldest lines go.
    static constexpr size_t kTextCap = 64 * 1024;

    explicit SerialTransport(SerialPort port) : port_(std::move(port)) {}

    LinkKind kind() const override { return LinkKind::Serial; }
    int serialPort() const override { return port_.number(); }
    SerialPort &port() { return port_; }
    // Waits 10 ms, then empties the input queue. The text lines among the bytes
    // it drops, and among those the hunt for a reply's start passes over, are
    // kept for the text reader; stale reply bytes are not text.
    void discardInput() override;
    int write(const uint8_t *frame, int length) override;
    void moveToThread(QThread *thread) override { port_.moveToThread(thread); }
    int receive(ProtoMessage &msg) override;
    // Takes what waits on the line too: the lines complete by now.
    std::string takeText() override;
    long droppedTextLines() const override { return droppedLines_; }

private:
    int read(uint8_t *bytes, int count) override;
    void skipped(uint8_t byte) override { keepText(std::string(1, char(byte))); }
    // Keeps the text among the bytes waiting on the port; false when none were.
    bool keepWaitingText();
    void keepText(const std::string &bytes);
    // Drops the line under way, with the rest of it still to come.
    void dropCutLine();
    void holdLine(const std::string &line);

    SerialPort port_;
    std::string text_;     // complete lines, "\r\n"-terminated
    std::string partial_;  // dropped bytes after the last line end
    bool cut_ = false;     // the line under way lost bytes: dropped up to its end
    long droppedLines_ = 0;
};

// The port of link's serial line, attached or not; null when it has none.
SerialPort *serialPortOf(const Link &link);
