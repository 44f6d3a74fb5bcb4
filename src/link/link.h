#pragma once

#include "link/frame_trace.h"
#include "link/link_report.h"
#include "link/proto.h"
#include "link/transport.h"

#include <atomic>
#include <memory>
#include <string>
#include <utility>

// One conversation with one controller: the line it talks over and the state of
// its exchanges. Links share nothing, so several can work side by side, each
// from its own thread.
class Link {
public:
    Link() = default;
    ~Link();
    Link(const Link &) = delete;
    Link &operator=(const Link &) = delete;

    // Takes over the line; a line already attached is closed first.
    void attach(std::unique_ptr<Transport> transport);
    // Closes the line, if there is one.
    void close();
    // Closes the line and forgets all state, as at program start (tests).
    void reset();
    // The attached line, up or not; null when none.
    Transport *transport() const { return transport_.get(); }
    // The line while it is up; null otherwise.
    Transport *active() const;
    bool open() const { return active() != nullptr; }
    LinkKind kind() const;

    // protoSend, the receive of the line's own kind, and protoTalk on this link.
    int send(ProtoMessage &msg);
    int receive(ProtoMessage &msg);
    // msg holds the reply after success, and the request exactly as handed in after
    // a failure.
    int exchange(ProtoMessage &msg);
    // Exchanges asked of this link so far, whether or not a line was up.
    long exchangesAsked() const { return exchangesAsked_; }

    // While at least one QuietMode holds, failures are not told.
    bool quiet() const { return quietDepth_ > 0; }
    // While at least one OpeningLink holds, exchanges are probes of a link being opened.
    bool opening() const { return openingDepth_ > 0; }
    double lastTalkTime() const { return lastTalkTime_; }
    // Moves the time of the last success (tests of the keep-alive).
    void setLastTalkTime(double time) { lastTalkTime_ = time; }
    // Whether the controller closed the TCP connection of the attached line.
    bool closedByPeer() const { return closedByPeer_; }
    void clearClosedByPeer() { closedByPeer_ = false; }
    // The line heard that the controller closed it (inside its notification):
    // only noted, and told by tellPeerClosed.
    void notePeerClosed();
    // Tells the report of a close noted and not yet told; then, in profile 1.15,
    // the line counts as down, unless another line took its place meanwhile.
    void tellPeerClosed();
    // Hands the attached line to thread (see Transport::moveToThread).
    void moveToThread(QThread *thread);
    // Complete text lines dropped before requests (see Transport::takeText).
    std::string takeText();
    // Lets notifications of the line that are due run now.
    void processEvents();
    // The request/reply record the commands on this link fill.
    ProtoMessage &message() { return message_; }
    // The server and port the link was last opened to (empty server: none yet).
    const std::string &server() const { return server_; }
    unsigned serverPort() const { return serverPort_; }
    void noteServer(std::string server, unsigned port)
    {
        server_ = std::move(server);
        serverPort_ = port;
    }
    // Why the last open of a line for this link failed, in words for the user;
    // empty when it did not fail or nothing is known.
    const std::string &openProblem() const { return openProblem_; }
    void noteOpenProblem(std::string problem) { openProblem_ = std::move(problem); }
    // Lines of that text dropped unread because too much was held (oldest first).
    long droppedTextLines() const { return transport_ ? transport_->droppedTextLines() : 0; }

    // Ends the exchange under way at once, and every later one, until clearCancel().
    // Safe from any thread: another thread stops a link that waits on a silent line.
    void cancel() { cancelled_.store(true); }
    void clearCancel() { cancelled_.store(false); }
    bool cancelled() const { return cancelled_.load(); }
    const std::atomic<bool> &cancelFlag() const { return cancelled_; }
    // Waits the given seconds, less when cancelled meanwhile; false when cancelled.
    bool pause(double seconds) const;

    // Shows every frame this link exchanges and the outcome of each attempt; the
    // link owns it (null: none, as at the start).
    void setTrace(std::unique_ptr<FrameTrace> trace) { trace_ = std::move(trace); }
    FrameTrace *trace() const { return trace_.get(); }

    // How this link tells the user; linkReport() unless set (null: back to that).
    void setReport(LinkReport *report) { report_ = report; }
    LinkReport &report() const { return report_ ? *report_ : linkReport(); }

private:
    friend class QuietMode;
    friend class OpeningLink;
    int receiveReply(ProtoMessage &msg, int sendResult);
    // protoSend's work; kProtoWriteFailed when the line refused the frame.
    int transmit(ProtoMessage &msg);
    void tellExchangeFailed(const ProtoMessage &request, int result, bool refused);

    std::unique_ptr<Transport> transport_;
    std::unique_ptr<FrameTrace> trace_;
    LinkReport *report_ = nullptr;
    int quietDepth_ = 0;
    long exchangesAsked_ = 0;
    int openingDepth_ = 0;
    double lastTalkTime_ = 0;
    bool talkErrorOpen_ = false;  // the exit question of a failed exchange is on screen
    bool closedByPeer_ = false;
    bool peerCloseToTell_ = false;
    unsigned lineNumber_ = 0;  // counts the lines attached, so a new one is told apart
    std::string openProblem_;
    ProtoMessage message_{};
    std::string server_;
    unsigned serverPort_ = 0;
    std::atomic<bool> cancelled_{false};
};

// Keeps a link quiet for its lifetime: failed exchanges and the error box stay
// silent. Guards nest; the link is loud again when the last one ends.
class QuietMode {
public:
    explicit QuietMode(Link &link);
    ~QuietMode();
    QuietMode(const QuietMode &) = delete;
    QuietMode &operator=(const QuietMode &) = delete;

private:
    Link &link_;
};

// Marks the exchanges on a link as the probes of its opening for its lifetime.
class OpeningLink {
public:
    explicit OpeningLink(Link &link);
    ~OpeningLink();
    OpeningLink(const OpeningLink &) = delete;
    OpeningLink &operator=(const OpeningLink &) = delete;

private:
    Link &link_;
};
