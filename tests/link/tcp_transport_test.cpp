// The frame protocol over a real TCP connection to the simulator on loopback.
#include "link/link.h"
#include "link/proto.h"
#include "link/tcp_transport.h"
#include "platform/clock.h"
#include "platform/popup.h"
#include "platform/profile.h"
#include "platform/tcp.h"
#include "support/event_loop.h"
#include "support/popup_script.h"
#include "support/proto_records.h"
#include "support/sim_faults.h"
#include "support/tcp_sim.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {
constexpr uint16_t kCmdIdentity = 1;

// Start byte and 3 header bytes behind 5 bytes of noise: enough bytes arrive to
// start reading, but fewer than 6 follow the start byte.
SimFaults shortHeaderAfterNoise()
{
    // Together that is 5 + 1 + 3 = 9 bytes, as many as a frame without payload has.
    SimFaults faults = replyFault(ReplyFault::ShortHeader);
    faults.noiseBeforeReply = "12345";
    return faults;
}

// Lets notifications of link run until pred holds, at most 2 s.
template <typename Pred>
bool processUntil(Link &link, Pred pred)
{
    const double start = Timer();
    // The time limit keeps a condition that is not met from hanging the test.
    while (!pred() && Timer() - start < 2.0)
        link.processEvents();
    // The condition is asked once more, so one that came true in the last round of events still
    // counts. It should therefore have no side effects.
    return pred();
}

class ProtoTcpTest : public TcpSimTest {
protected:
    void SetUp() override
    {
        // The base sets up first, because the link connects to its simulator.
        TcpSimTest::SetUp();
        connectLink();
    }
};

TEST_F(ProtoTcpTest, IdentityExchange)
{
    ProtoMessage msg = identityRequest();
    EXPECT_EQ(protoTalk(link, msg), 0);
    EXPECT_EQ(msg.dest, kNodePc);
    EXPECT_EQ(msg.source, kNodeController);
    EXPECT_EQ(msg.cmd, kCmdIdentity);
    EXPECT_EQ(payloadText(msg), "TR441");
    EXPECT_GT(link.lastTalkTime(), 0);
    ASSERT_EQ(sim->requestCount(), 1);
    // These are the same nine bytes as on the serial line: the frame does not depend on the
    // transport.
    EXPECT_EQ(sim->requests()[0],
              (std::vector<uint8_t>{0x02, 0x10, 0x00, 0x01, 0x00, 0x00, 0x00, 0x7B, 0x56}));
}

TEST_F(ProtoTcpTest, ReplyContainingTheStartByteAfterNoise)
{
    const std::string identity("A\x02\x02" "B", 4);
    sim->setIdentity(identity);
    SimFaults faults;
    // The bytes before the frame contain no 0x02, whereas the identity does, so the receiver must
    // skip the former and trust the length for the latter.
    faults.noiseBeforeReply = "boot: ok\r\n\x01\xff";
    sim->setFaults(faults);
    ProtoMessage msg = identityRequest();
    EXPECT_EQ(protoTalk(link, msg), 0);
    EXPECT_EQ(payloadText(msg), identity);
    EXPECT_EQ(sim->requestCount(), 1);
}

struct TalkCase {
    const char *name;
    SimFaults faults;
    int result;
};

void PrintTo(const TalkCase &c, std::ostream *os) { *os << c.name; }

// Compared with the serial table, the short header is the case that differs: over TCP it counts as
// no start found, not as kProtoShortHeader.
const TalkCase kTalkCases[] = {
    {"crc", replyFault(ReplyFault::BadCrc), kProtoCrcMismatch},
    {"dest", replyFault(ReplyFault::WrongDest), kProtoNotForPc},
    {"source", replyFault(ReplyFault::WrongSource), kProtoWrongNode},
    {"command", replyFault(ReplyFault::WrongCommand), kProtoWrongCommand},
    {"shortHeader", shortHeaderAfterNoise(), kProtoNoLinkOrNoStart},
    {"shortPayload", replyFault(ReplyFault::ShortPayload), kProtoShortPayload},
    {"oversizeLen", replyFault(ReplyFault::OversizeLen), kProtoShortPayload},
    {"errorReply5", errorReply(5), 5},
    {"errorReply0", errorReply(0), kProtoOk},
    // A refusal too short to hold its code is no answer, never a success.
    {"errorReplyWithoutCode", errorReply(0, 0), kProtoShortPayload},
    {"errorReplyThreeCodeBytes", errorReply(0, 3), kProtoShortPayload},
    {"silent", silence(), kProtoNoLinkOrNoStart},
};

class ProtoTcpTalkTest : public ProtoTcpTest, public ::testing::WithParamInterface<TalkCase> {};

TEST_P(ProtoTcpTalkTest, ThreeAttemptsThenTheRequestIsRestored)
{
    expectTalkOutcome(link, *sim, GetParam().faults, GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(Faults, ProtoTcpTalkTest, ::testing::ValuesIn(kTalkCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ProtoTcpTest, OversizeLengthLeavesTheMemoryBehindTheRecordAlone)
{
    sim->setFaults(replyFault(ReplyFault::OversizeLen));
    // The guard lies directly behind the record, so a receive that believed the reply's length
    // would overwrite it.
    struct {
        ProtoMessage msg;
        uint8_t guard[2048];
    } guarded;
    guarded.msg = identityRequest();
    std::memset(guarded.guard, 0xA5, sizeof guarded.guard);
    ASSERT_EQ(protoSend(link, guarded.msg), 0);
    EXPECT_EQ(protoEmpfTCP(link, guarded.msg), kProtoShortPayload);
    for (uint8_t b : guarded.guard)
        ASSERT_EQ(b, 0xA5);
}

TEST_F(ProtoTcpTest, ExitQuestionOnceAfterTheThirdFailureUnlessSilent)
{
    for (int silent : {0, 1}) {
        // The counter is cleared in each round, so the 3 below belongs to this round alone.
        sim->clearRequests();
        sim->setFaults(errorReply(9));
        // It is declared inside the loop so that quiet mode ends with its round.
        std::optional<QuietMode> quiet;
        if (silent)
            quiet.emplace(link);
        PopupScript popups;
        if (!silent)
            popups.expectConfirm("Error", "Communication error - EXIT program?", false);
        ProtoMessage msg = identityRequest();
        EXPECT_EQ(protoTalk(link, msg), 9);
        EXPECT_EQ(sim->requestCount(), 3);
        // The count also catches a question asked once per attempt, which would give 3 instead of
        // 1.
        EXPECT_EQ(popups.shown().size(), silent ? 0u : 1u);
    }
}

// Told from the event loop while the link is idle. Profile 1.22 marks the link
// down before telling the user; 1.15 only after.
TEST_F(ProtoTcpTest, ServerClosingTheConnection)
{
    for (Profile profile : {Profile::V1_22, Profile::V1_15}) {
        setProfile(profile);
        std::vector<int> linkUpWhileShown;
        std::vector<std::string> shown;
        // The handler refers to locals of this round, so the previous one must be back in place
        // before the round ends.
        const PopupHandler previous = SetPopupHandler([&](const PopupRequest &request) {
            shown.push_back(request.title + "|" + request.text);
            // The link is sampled inside the handler, because the profiles differ at the moment
            // the user is told; afterwards both have the link down.
            linkUpWhileShown.push_back((link.kind() == LinkKind::Tcp));
            return PopupAnswer{};
        });
        sim->closeTcpConnection();
        EXPECT_TRUE(RunEventLoopUntil([&] { return !shown.empty(); }, 5));
        // The condition is never true, so events run for the full 0.2 s and a second box for the
        // same close would be caught.
        RunEventLoopUntil([] { return false; }, 0.2);
        SetPopupHandler(previous);
        EXPECT_EQ(shown, std::vector<std::string>{"TCP Client|Server has closed connection!"});
        // 1.15 still shows the link as up while the box is open and gives 1; 1.22 gives 0.
        EXPECT_EQ(linkUpWhileShown, std::vector<int>{profile == Profile::V1_15 ? 1 : 0});
        EXPECT_EQ((link.kind() == LinkKind::Tcp), 0);
        // The connection is gone, so the next profile needs a new one.
        connectLink();
    }
}

// The controller closes the connection while the program shows a box; the close
// is told from the event loop of that box (never inside the socket's
// notification), and while that second box is open the main timer opens the link
// again. The old line's close touches nothing of the new one.
TEST_F(ProtoTcpTest, ControllerClosingWhileABoxIsShownLeavesTheNewLinkAlive)
{
    const unsigned port = unsigned(sim->tcpPort());
    for (Profile profile : {Profile::V1_22, Profile::V1_15}) {
        setProfile(profile);
        std::vector<std::string> shown;
        const PopupHandler previous = SetPopupHandler([&](const PopupRequest &request) {
            shown.push_back(request.title + "|" + request.text);
            // The first box closes the connection and then runs events until the second box is
            // recorded. The handler is thus entered again from inside itself: shown grows from 1
            // to 2, which ends the loop.
            if (request.text == "Note") {
                sim->closeTcpConnection();
                const double start = Timer();
                // The box's event loop, and in it the main timer looking at the link.
                while (shown.size() < 2 && Timer() - start < 2.0) {
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                    link.processEvents();
                }
            } else {
                // This branch runs while the old line's close is still being reported. Attaching
                // here replaces that line in the middle of its own report, which is the situation
                // under test.
                auto line = std::make_unique<TcpTransport>();
                EXPECT_EQ(line->connect("127.0.0.1", port, 1000), 0);
                link.attach(std::move(line));
            }
            return PopupAnswer{};
        });
        // This call returns after both boxes have been answered, the second nested in the first.
        link.report().message("Message", "Note");
        // Late events of the old line get a chance to run while the handler is still installed, so
        // a third box would show up in the list.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        SetPopupHandler(previous);
        EXPECT_EQ(shown, (std::vector<std::string>{"Message|Note", "TCP Client|Server has closed connection!"}));
        EXPECT_EQ((link.kind() == LinkKind::Tcp), 1);
        // A link that merely looks open is not enough; a full exchange proves that the new line
        // works.
        ProtoMessage msg = identityRequest();
        EXPECT_EQ(protoTalk(link, msg), 0);
    }
}

TEST_F(ProtoTcpTest, ReplyLaterThanTwoSecondsFailsAndTheNextAttemptFlushesIt)
{
    SimFaults late;
    // The reply comes after 3 s while the receive gives up after 2 s. A wait between 2.0 and 2.9 s
    // therefore shows that it ended by its own limit.
    late.replyDelay = 3.0;
    sim->setFaults(late);
    ProtoMessage msg = identityRequest();
    ASSERT_EQ(protoSend(link, msg), 0);
    const double start = Timer();
    EXPECT_EQ(protoEmpfTCP(link, msg), kProtoNoLinkOrNoStart);
    const double waited = Timer() - start;
    EXPECT_GE(waited, 2.0);
    EXPECT_LT(waited, 2.9) << "gave up only when the reply came";

    // The late reply must have arrived in full before the next talk, or there would be nothing to
    // flush.
    ASSERT_TRUE(processUntil(link, [this] { return Dive_RxNumTCP(link) >= kProtoFrameOverhead; }));
    sim->setFaults({});
    msg = identityRequest();
    EXPECT_EQ(protoTalk(link, msg), 0);
    EXPECT_EQ(payloadText(msg), "TR441");
    // One request came from protoSend and one from protoTalk, so the talk succeeded at its first
    // attempt.
    EXPECT_EQ(sim->requestCount(), 2);
    // Had the late frame stayed in front, one of the two replies would still be in the buffer.
    EXPECT_EQ(Dive_RxNumTCP(link), 0);
}

TEST_F(ProtoTcpTest, ReadTakesOnlyWhatIsThere)
{
    TcpTransport &tcp = *tcpOf(link);
    // The bytes go straight into the receive buffer, so the test controls exactly how many are
    // there.
    tcp.receiveBytes(reinterpret_cast<const uint8_t *>("\x02\x00\x10\x01"), 4);
    uint8_t out[8] = {};
    int want = 6;
    const double start = Timer();
    // Six bytes are wanted and four are there: the read fails after its short wait, and it takes
    // nothing, so a later read can still have the four.
    EXPECT_EQ(Dive_ReadTCP(link, out, want), 5);
    const double waited = Timer() - start;
    EXPECT_GE(waited, 0.1) << "waits 0.1 s for the missing bytes";
    EXPECT_LT(waited, 1.0);
    EXPECT_EQ(want, 6);
    EXPECT_EQ(tcp.rxCount(), 4);
    EXPECT_EQ(std::memcmp(tcp.rxBuf(), "\x02\x00\x10\x01", 4), 0);

    want = 3;
    // Three of the four bytes are taken at once, and the one left over moves to the front of the
    // buffer.
    EXPECT_EQ(Dive_ReadTCP(link, out, want), 0);
    EXPECT_EQ(std::memcmp(out, "\x02\x00\x10", 3), 0);
    EXPECT_EQ(tcp.rxCount(), 1);
    EXPECT_EQ(tcp.rxBuf()[0], 0x01);

    // A request larger than the whole buffer could never be met, so it is refused with -1.
    int tooMany = kTcpRxBufSize + 1;
    EXPECT_EQ(Dive_ReadTCP(link, out, tooMany), -1);
}

TEST_F(ProtoTcpTest, PendingReadErrorIsPassedOnOnce)
{
    TcpTransport &tcp = *tcpOf(link);
    tcp.failRead(kTCP_ReadFailed);
    const uint8_t two[2] = {1, 2};
    tcp.receiveBytes(two, 2);
    uint8_t out[2];
    int want = 2;
    // The error comes first although both wanted bytes are there. Reporting it clears it and
    // leaves the bytes, which the next read delivers.
    EXPECT_EQ(Dive_ReadTCP(link, out, want), kTCP_ReadFailed);
    EXPECT_EQ(tcp.rxError(), 0);
    EXPECT_EQ(Dive_ReadTCP(link, out, want), 0);
}

// A full buffer takes nothing more; the bytes wait in the connection until there is room.
TEST_F(ProtoTcpTest, FullBufferLeavesArrivingBytesInTheConnection)
{
    TcpTransport &tcp = *tcpOf(link);
    // The buffer counts as full at one byte below its size.
    const std::vector<uint8_t> full(kTcpRxBufSize - 1, 0);
    tcp.receiveBytes(full.data(), int(full.size()));
    ProtoMessage msg = identityRequest();
    uint8_t frame[16];
    const int frameLength = protoBuildFrame(msg, frame);
    // The frame is sent directly, because protoTalk would flush the buffer that has to stay full.
    ASSERT_EQ(Dive_SendTCP(link, frame, frameLength), 0);
    ASSERT_TRUE(processUntil(link, [&] { return sim->requestCount() == 1; }));
    const double start = Timer();
    // That nothing arrives cannot be waited for, so events run for a fixed 0.2 s in which the
    // reply would have come in.
    while (Timer() - start < 0.2)
        link.processEvents();
    EXPECT_EQ(tcp.rxCount(), kTcpRxBufSize - 1);
    EXPECT_EQ(tcp.rxError(), 0);

    // Flushing empties the receive buffer but not the connection, so the waiting reply can now
    // move in.
    Dive_FlushTCP(link);
    const int replyLength = kProtoFrameOverhead + 5;  // "TR441"
    // The reply is 9 + 5 = 14 bytes. The exact count and the start byte in front show that no part
    // of it was lost while the buffer was full.
    EXPECT_TRUE(processUntil(link, [&] { return tcp.rxCount() == replyLength; }));
    EXPECT_EQ(tcp.rxBuf()[0], kProtoStartByte);
}
}
