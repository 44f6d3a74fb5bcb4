// The frame protocol over a real serial line: the simulator on a pseudo-terminal.
#include "link/link.h"
#include "link/proto.h"
#include "platform/clock.h"
#include "platform/profile.h"
#include "link/serial_transport.h"
#include "support/popup_script.h"
#include "support/proto_records.h"
#include "support/sim_faults.h"
#include "support/serial_sim.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <functional>
#include <optional>
#include <utility>
#include <string>

namespace {
constexpr int kPort = 7;
// Cases with a silent or cut-off reply have to wait for the time-out, and a talk does so up to
// three times, so it is kept short.
constexpr double kShortTimeout = 0.2;
constexpr uint16_t kCmdIdentity = 1;

class ProtoSerialTest : public SerialSimTest {
protected:
    void SetUp() override
    {
        SerialSimTest::SetUp();
        openLink(kPort, kShortTimeout);
    }
};

TEST_F(ProtoSerialTest, IdentityExchange)
{
    PopupScript noPopups;
    ProtoMessage msg = identityRequest();
    EXPECT_EQ(protoTalk(link, msg), 0);
    // The reply lands in the record that held the request, so destination and source are now
    // exchanged.
    EXPECT_EQ(msg.dest, kNodePc);
    EXPECT_EQ(msg.source, kNodeController);
    EXPECT_EQ(msg.cmd, kCmdIdentity);
    EXPECT_EQ(payloadText(msg), "TR441");
    EXPECT_GT(link.lastTalkTime(), 0);
    ASSERT_EQ(sim->requestCount(), 1);
    // The request has no payload: start byte 0x02, six header bytes with command 1 low byte first
    // and length 0, then the CRC 0x567B, also low byte first.
    EXPECT_EQ(sim->requests()[0],
              (std::vector<uint8_t>{0x02, 0x10, 0x00, 0x01, 0x00, 0x00, 0x00, 0x7B, 0x56}));
}

TEST_F(ProtoSerialTest, ReplyContainingTheStartByteAfterNoise)
{
    PopupScript noPopups;
    // The literal is split because "\x02B" would be read as one longer hex escape. The payload
    // itself holds the start byte twice, so a receiver that restarts at each 0x02 would lose the
    // frame.
    const std::string identity("A\x02\x02" "B", 4);
    sim->setIdentity(identity);
    SimFaults faults;
    // The noise holds no 0x02, so the first start byte on the line is that of the real frame.
    faults.noiseBeforeReply = "boot: ok\r\n\x01\xff";
    sim->setFaults(faults);
    ProtoMessage msg = identityRequest();
    EXPECT_EQ(protoTalk(link, msg), 0);
    EXPECT_EQ(payloadText(msg), identity);
    // A retry could hide a frame lost to the noise, so the single request proves that the first
    // reply was understood.
    EXPECT_EQ(sim->requestCount(), 1);
}

struct ReceiveCase {
    const char *name;
    SimFaults faults;
    int result;
};

// Both the single receive and the full talk run over this table. The code in an error reply
// becomes the result as it stands, negative ones included, so code 0 ends as kProtoOk. A length
// too large for the record gives the same result as a payload that stops early.
const ReceiveCase kReceiveCases[] = {
    {"crc", replyFault(ReplyFault::BadCrc), kProtoCrcMismatch},
    {"dest", replyFault(ReplyFault::WrongDest), kProtoNotForPc},
    {"source", replyFault(ReplyFault::WrongSource), kProtoWrongNode},
    {"command", replyFault(ReplyFault::WrongCommand), kProtoWrongCommand},
    {"shortHeader", replyFault(ReplyFault::ShortHeader), kProtoShortHeader},
    {"shortPayload", replyFault(ReplyFault::ShortPayload), kProtoShortPayload},
    {"oversizeLen", replyFault(ReplyFault::OversizeLen), kProtoShortPayload},
    {"errorReply5", errorReply(5), 5},
    {"errorReplyNegative", errorReply(-4711), -4711},
    {"errorReply0", errorReply(0), kProtoOk},
    // A refusal too short to hold its code is no answer, never a success.
    {"errorReplyWithoutCode", errorReply(0, 0), kProtoShortPayload},
    {"errorReplyThreeCodeBytes", errorReply(0, 3), kProtoShortPayload},
    {"silent", silence(), kProtoNoLinkOrNoStart},
};

class ProtoSerialReceiveTest : public ProtoSerialTest,
                               public ::testing::WithParamInterface<ReceiveCase> {};

TEST_P(ProtoSerialReceiveTest, OneReceiveGivesItsCode)
{
    sim->setFaults(GetParam().faults);
    // Guard bytes behind the record show any write past its payload.
    struct {
        ProtoMessage msg;
        uint8_t guard[2048];
    } guarded;
    guarded.msg = identityRequest();
    std::memset(guarded.guard, 0xA5, sizeof guarded.guard);

    // Sending and receiving are called separately here, so the result is that of one receive,
    // without the repeats of protoTalk.
    ASSERT_EQ(protoSend(link, guarded.msg), 0);
    EXPECT_EQ(protoEmpfRS232(link, guarded.msg), GetParam().result);
    // ASSERT stops at the first changed byte instead of reporting up to 2048 of them.
    for (uint8_t b : guarded.guard)
        ASSERT_EQ(b, 0xA5);
}

TEST_P(ProtoSerialReceiveTest, TalkTriesThreeTimesAndRestoresTheRequest)
{
    expectTalkOutcome(link, *sim, GetParam().faults, GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(Faults, ProtoSerialReceiveTest, ::testing::ValuesIn(kReceiveCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The answer matters where the question is shown; quiet cases leave answerYes at false.
struct ConfirmCase {
    const char *name;
    Profile profile;
    bool silent;
    bool shown;
    bool answerYes;
};

// Yes and no lead to the same checks below: the answer changes neither the result nor the number
// of requests. Quiet mode suppresses the question under both profiles.
const ConfirmCase kConfirmCases[] = {
    {"answeredNo", Profile::V1_22, false, true, false},
    {"answeredYes", Profile::V1_22, false, true, true},
    {"silent", Profile::V1_22, true, false, false},
    {"silentProfile115", Profile::V1_15, true, false, false},
};

class ProtoSerialConfirmTest : public ProtoSerialTest,
                               public ::testing::WithParamInterface<ConfirmCase> {};

TEST_P(ProtoSerialConfirmTest, ExitQuestionAfterTheThirdFailure)
{
    const ConfirmCase &c = GetParam();
    setProfile(c.profile);
    // The optional lets quiet mode start conditionally and still last until the end of the test. A
    // local inside the if would end before the exchange runs.
    std::optional<QuietMode> quiet;
    if (c.silent)
        quiet.emplace(link);
    sim->setFaults(errorReply(9));
    PopupScript popups;
    if (c.shown)
        popups.expectConfirm("Error", "Communication error - EXIT program?", c.answerYes);

    ProtoMessage msg = identityRequest();
    EXPECT_EQ(protoTalk(link, msg), 9);
    // The question comes after the three attempts and does not start another one.
    EXPECT_EQ(sim->requestCount(), 3);
}

// While the exit question is open, a timer callback's exchange fails too: profile
// 1.22 asks no second time, 1.15 asks again.
class QuestionOpen : public LinkReport {
public:
    explicit QuestionOpen(std::function<void()> callback) : callback_(std::move(callback)) {}
    void exchangeFailed(const ExchangeFailure &) override
    {
        // Counting comes before the callback, so the outer failure is already counted when the
        // callback's own exchange fails and reports here again.
        ++asked;
        // The callback is emptied before it is called. A second report from inside it then finds
        // nothing to run, which ends the recursion after one level.
        if (callback_)
            std::exchange(callback_, nullptr)();
    }
    void message(const std::string &, const std::string &) override {}
    void peerClosed() override {}
    int asked = 0;

private:
    std::function<void()> callback_;
};

TEST_F(ProtoSerialTest, FailureWhileTheExitQuestionIsOpen)
{
    for (Profile profile : {Profile::V1_22, Profile::V1_15}) {
        setProfile(profile);
        sim->clearRequests();
        sim->setFaults(errorReply(9));
        ProtoMessage inner = identityRequest();
        int innerResult = 0;
        // The inner exchange runs on the same link while the outer protoTalk is still inside its
        // failure report, with its own record so that both results can be checked.
        QuestionOpen report([&] { innerResult = protoTalk(link, inner); });
        link.setReport(&report);
        ProtoMessage msg = identityRequest();
        EXPECT_EQ(protoTalk(link, msg), 9);
        // The report is a local of this round, so the link must let go of it before the round
        // ends.
        link.setReport(nullptr);
        EXPECT_EQ(innerResult, 9);
        // Under 1.15 the outer and the inner failure both ask, which makes 2; under 1.22 the inner
        // one stays quiet, which leaves 1.
        EXPECT_EQ(report.asked, profile == Profile::V1_15 ? 2 : 1);
        // Both profiles send the same: three outer attempts and three inner ones.
        EXPECT_EQ(sim->requestCount(), 6);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ProtoSerialConfirmTest, ::testing::ValuesIn(kConfirmCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ProtoSerialTest, OnlyProfile115ListensWhenNothingWasSent)
{
    struct Case {
        Profile profile;
        int lastSerialError;
    };
    // Both profiles return the same result, so the port's last error tells them apart: a time-out
    // shows that 1.15 went on to listen, no error that 1.22 did not.
    for (const Case &c : {Case{Profile::V1_22, kRs232NoError}, Case{Profile::V1_15, kRs232Timeout}}) {
        setProfile(c.profile);
        const QuietMode quiet(link);
        ProtoMessage msg = identityRequest();
        msg.len = kProtoMaxData + 1;  // refused by the sender
        EXPECT_EQ(protoTalk(link, msg), kProtoNoLinkOrNoStart);
        EXPECT_EQ(serialPortOf(link)->GetRs232Err(), c.lastSerialError);
        EXPECT_EQ(sim->requestCount(), 0);
    }
}

// A line that refuses the request (its device went away) ends the exchange at
// once with its own result, without waiting for a reply that cannot come.
TEST(ProtoSerialWrite, RefusedWriteFailsTheExchangeAtOnce)
{
    Link link;
    int master = -1;
    int slave = -1;
    char name[128] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    SerialPort line;
    ASSERT_EQ(line.OpenComConfig(1, name, 38400, kParityNone, 8, 1, 128, 128), 0);
    ASSERT_EQ(line.SetComTime(600), 0);
    link.attach(std::make_unique<SerialTransport>(std::move(line)));
    // The port has opened the terminal by its name, so these two descriptors can go. Closing the
    // master hangs up the line, and later writes on it are refused.
    close(slave);
    close(master);
    for (Profile profile : {Profile::V1_22, Profile::V1_15}) {
        setProfile(profile);
        const QuietMode quiet(link);
        ProtoMessage msg = identityRequest();
        EXPECT_EQ(protoSend(link, msg), kProtoOk) << "protoSend only says whether a frame went to an open line";
        msg = identityRequest();
        // No reply is waited for: a wait of the line's 600 s would hold the test past ctest's time-out.
        EXPECT_EQ(protoTalk(link, msg), kProtoWriteFailed);
    }
    // This test has no fixture to clean up, and the profile is shared by the whole process, so it
    // is set back here for the tests that follow.
    link.reset();
    setProfile(Profile::V1_22);
}
}
