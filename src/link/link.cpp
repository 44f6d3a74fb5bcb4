#include "link/link.h"

#include "platform/clock.h"
#include "platform/profile.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr int kAttempts = 3;
constexpr double kRetryPause = 0.05;
constexpr int kFrameBufferSize = 1600;
constexpr double kCancelCheckStep = 0.005;  // seconds: how soon a pause sees a cancel
}

Link::~Link() = default;

void Link::attach(std::unique_ptr<Transport> transport)
{
    transport_ = std::move(transport);
    ++lineNumber_;
    peerCloseToTell_ = false;
    closedByPeer_ = false;
    if (transport_)
        transport_->attachTo(this);
}

void Link::close()
{
    transport_.reset();
    peerCloseToTell_ = false;
}

void Link::reset()
{
    close();
    trace_.reset();
    report_ = nullptr;
    quietDepth_ = 0;
    openingDepth_ = 0;
    lastTalkTime_ = 0;
    talkErrorOpen_ = false;
    closedByPeer_ = false;
    peerCloseToTell_ = false;
    openProblem_.clear();
    message_ = {};
    server_.clear();
    serverPort_ = 0;
    exchangesAsked_ = 0;
    clearCancel();
}

bool Link::pause(double seconds) const
{
    const double end = Timer() + seconds;
    for (double now = Timer(); now < end && !cancelled(); now = Timer())
        Delay(std::min(kCancelCheckStep, end - now));
    return !cancelled();
}

Transport *Link::active() const { return transport_ && transport_->up() ? transport_.get() : nullptr; }

LinkKind Link::kind() const { return open() ? transport_->kind() : LinkKind::None; }

void Link::notePeerClosed()
{
    closedByPeer_ = true;
    peerCloseToTell_ = true;
}

void Link::tellPeerClosed()
{
    if (!std::exchange(peerCloseToTell_, false))
        return;
    const unsigned line = lineNumber_;
    // The box may run the event loop, in which the line can be closed or replaced.
    report().peerClosed();
    if (isProfile115() && line == lineNumber_ && transport_)
        transport_->markDown();
}

void Link::moveToThread(QThread *thread)
{
    if (transport_)
        transport_->moveToThread(thread);
}

std::string Link::takeText() { return transport_ ? transport_->takeText() : std::string(); }

void Link::processEvents()
{
    if (transport_)
        transport_->processEvents();
    tellPeerClosed();
}

int Link::transmit(ProtoMessage &msg)
{
    Transport *line = active();
    // Whatever the controller sent on its own since the last exchange is dropped.
    if (line)
        line->discardInput();
    if (!line || msg.len > kProtoMaxData)
        return kProtoNoLinkOrNoStart;
    uint8_t frame[kFrameBufferSize];
    const int length = protoBuildFrame(msg, frame);
    if (trace_)
        trace_->request(msg);
    if (line->write(frame, length) == 0)
        return kProtoOk;
    if (trace_)
        trace_->outcome(msg, kProtoWriteFailed, false);
    return kProtoWriteFailed;
}

// protoSend reports only whether a frame was handed to an open line.
int Link::send(ProtoMessage &msg)
{
    const int result = transmit(msg);
    return result == kProtoWriteFailed ? kProtoOk : result;
}

int Link::receive(ProtoMessage &msg)
{
    Transport *line = active();
    if (!trace_)
        return line ? line->receive(msg) : kProtoNoLinkOrNoStart;
    // The request is kept for the trace, which must tell an error reply from a fault.
    const ProtoMessage request = msg;
    const int result = line ? line->receive(msg) : kProtoNoLinkOrNoStart;
    trace_->outcome(msg, result, result != kProtoOk && refusedBy(msg, request, result));
    return result;
}

int Link::receiveReply(ProtoMessage &msg, int sendResult)
{
    // Profile 1.15 always listens after a send, even when nothing went out.
    if (isProfile115() || sendResult == kProtoOk)
        return receive(msg);
    return sendResult;
}

void Link::tellExchangeFailed(const ProtoMessage &request, int result, bool refused)
{
    talkErrorOpen_ = true;
    report().exchangeFailed({request.cmd, result, refused, opening()});
    talkErrorOpen_ = false;
}

namespace {
// What a receiver notes of the request it waits an answer to.
void noteRequest(ProtoMessage &reply, const ProtoMessage &request)
{
    reply.dest = request.dest;
    reply.source = request.source;
    reply.cmd = request.cmd;
    reply.len = 0;
}

// A good reply over the record: its header, payload and CRC; the record's bytes
// past the reply's payload stay as they were.
void takeReply(ProtoMessage &msg, const ProtoMessage &reply)
{
    msg.dest = reply.dest;
    msg.source = reply.source;
    msg.cmd = reply.cmd;
    msg.len = reply.len;
    std::memcpy(msg.data, reply.data, reply.len);
    msg.crc = reply.crc;
}
}

// Each attempt's reply is read into a record of its own and put over msg only when
// it is good. A failed attempt so leaves msg the request it was (but for the CRC
// the send computes, which is put back), as a copy of the whole request put back
// would, without copying the record.
int Link::exchange(ProtoMessage &msg)
{
    ++exchangesAsked_;
    const uint16_t requestCrc = msg.crc;
    int result = kProtoNoLinkOrNoStart;
    bool refused = false;
    ProtoMessage reply;
    for (int attempt = 0; attempt < kAttempts && !cancelled(); ++attempt) {
        const int sent = transmit(msg);
        noteRequest(reply, msg);
        // A refused write has nothing to wait for.
        result = sent == kProtoWriteFailed ? sent : receiveReply(reply, sent);
        if (result == kProtoOk) {
            takeReply(msg, reply);
            lastTalkTime_ = Timer();
            return result;
        }
        refused = refusedBy(reply, msg, result);
        msg.crc = requestCrc;
        pause(kRetryPause);
    }
    // A close the line heard meanwhile is told first, as it happened first.
    tellPeerClosed();
    // A cancelled exchange was given up, not failed: nobody is asked.
    if (cancelled())
        return result;
    // Profile 1.15 asks after every third failure, even while a question is open.
    if (!quiet() && (isProfile115() || !talkErrorOpen_))
        tellExchangeFailed(msg, result, refused);
    return result;
}

QuietMode::QuietMode(Link &link) : link_(link) { ++link_.quietDepth_; }

QuietMode::~QuietMode() { --link_.quietDepth_; }

OpeningLink::OpeningLink(Link &link) : link_(link) { ++link_.openingDepth_; }

OpeningLink::~OpeningLink() { --link_.openingDepth_; }
