#pragma once

#include "link/proto.h"

#include <cstdint>
#include <string>

class Link;
class QThread;

enum class LinkKind { None, Serial, Tcp, Memory };

// The line a Link talks over. Each transport owns its line and its receive state;
// the frame format and the checks of a reply are the same for all (FrameParser).
class Transport {
public:
    virtual ~Transport() = default;

    virtual LinkKind kind() const = 0;
    // False once the line is gone (the controller closed the TCP connection).
    virtual bool up() const { return true; }
    // The serial port number for a serial line, else 0.
    virtual int serialPort() const { return 0; }
    // Drops what arrived since the last exchange; runs before each request.
    virtual void discardInput() = 0;
    // Hands a whole frame to the line in one write: 0, or nonzero when the line
    // refused it.
    virtual int write(const uint8_t *frame, int length) = 0;
    // Receives the reply to the request held in msg into msg: a ProtoResult or
    // the controller's error code.
    virtual int receive(ProtoMessage &msg) = 0;
    // Text the controller sent on its own, taken off the line by the discards or
    // by this call: its complete lines, each "\r\n"-terminated; emptied by the call.
    virtual std::string takeText() { return {}; }
    // Lets notifications of the line that are due run now (a TCP peer that closed).
    virtual void processEvents() {}
    // Marks the line gone (the user has read that the controller closed it).
    virtual void markDown() {}
    // Hands the line to thread, with whatever it delivers its notifications on;
    // called in the thread that uses it now, before thread takes over.
    virtual void moveToThread(QThread *) {}
    // Lines of that text dropped unread because the transport holds only so much.
    virtual long droppedTextLines() const { return 0; }

    // The link this transport serves (set when it is attached).
    void attachTo(Link *link) { link_ = link; }

protected:
    Link *link_ = nullptr;
};
