#include "framing.h"
#include "simulator.h"

#include "raw_peer.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace simtest;

// The controller is node 0x10 and the program node 0; reply() has the two the other way round.
// Without a payload a frame is 9 bytes long.
Bytes request(uint16_t cmd, Bytes payload = {})
{
    return encodeSimFrame({0x10, 0, cmd, std::move(payload)});
}

Bytes reply(uint16_t cmd, Bytes payload)
{
    return encodeSimFrame({0, 0x10, cmd, std::move(payload)});
}

Bytes floatBytes(float value)
{
    Bytes bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

// An error comes under command 0xFFFF with a signed code, low byte first. Code -3 is sent as FD FF
// FF FF.
Bytes errorReply(int32_t code)
{
    const auto bits = uint32_t(code);
    return reply(0xFFFF, {uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)});
}

constexpr size_t kGoodSize = 12;   // the identity reply "abc"

Bytes concat(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

SimOptions tcpOptions()
{
    SimOptions options;
    options.tcpPort = 0;
    options.identity = "abc";
    return options;
}

class SimTcp : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim.start()) << sim.error();
        ASSERT_GT(sim.tcpPort(), 0);
        peer = std::make_unique<RawTcpPeer>(sim.tcpPort());
        ASSERT_TRUE(peer->connected());
        // The connect may succeed before the simulator has accepted it. Waiting here lets the
        // tests close or count this connection from a known state.
        ASSERT_TRUE(waitUntil([&] { return sim.tcpConnectionCount() == 1; }));
    }

    // Sends a request and waits until the simulator has taken it in.
    void sendAndWait(const Bytes &frame)
    {
        // The count is taken before sending, or a quickly handled request could already be in it
        // and the wait would time out.
        const int before = sim.requestCount();
        peer->send(frame);
        ASSERT_TRUE(waitUntil([&] { return sim.requestCount() > before; }));
    }

    // Declared before the peer and so destroyed after it: the connection closes while the
    // simulator still exists.
    Simulator sim{tcpOptions()};
    std::unique_ptr<RawTcpPeer> peer;
};

TEST_F(SimTcp, IdentityReplyBytesAreExact)
{
    const Bytes expected = hexBytes("02 00 10 01 00 03 00 61 62 63 90 CF");
    peer->send(hexBytes("02 10 00 01 00 00 00 7B 56"));
    EXPECT_EQ(peer->read(expected.size()), expected);
    EXPECT_EQ(sim.requests(), std::vector<Bytes>{hexBytes("02 10 00 01 00 00 00 7B 56")});
}

struct CommandCase {
    uint16_t cmd;
    Bytes payload;
};

TEST_F(SimTcp, AnswersTheIdentityAndVersionTexts)
{
    // The expected texts come from default options, because tcpOptions changes only the identity.
    // The last case is not a text but the setpoint, 100.0 as four float bytes.
    const SimOptions defaults;
    const std::vector<CommandCase> cases{
        {0x0000, bytesOf(defaults.notice)},
        {0x0001, bytesOf("abc")},
        {0x0002, bytesOf(defaults.hardwareVersion)},
        {0x0003, bytesOf(defaults.softwareVersion)},
        {0x0004, bytesOf(defaults.bootVersion)},
        {0x0302, floatBytes(100.0f)},
    };
    for (const auto &[cmd, payload] : cases) {
        const Bytes expected = reply(cmd, payload);
        peer->send(request(cmd));
        EXPECT_EQ(peer->read(expected.size()), expected) << "command " << cmd;
    }
}

TEST_F(SimTcp, OverriddenRepliesUntilCleared)
{
    // The loop asks twice to show that an override is not used up by its first reply. An empty
    // override is not the same as none: it gives a reply of 9 bytes with length 0.
    sim.setReplyOverride(0x0101, {1, 2, 3});
    sim.setReplyOverride(0x0001, {});
    for (int i = 0; i < 2; ++i) {
        peer->send(request(0x0101));
        EXPECT_EQ(peer->read(12), reply(0x0101, {1, 2, 3}));
    }
    peer->send(request(0x0001));
    EXPECT_EQ(peer->read(9), reply(0x0001, {}));
    sim.clearReplyOverrides();
    peer->send(request(0x0001));
    EXPECT_EQ(peer->read(kGoodSize), reply(1, bytesOf("abc")));
}

TEST_F(SimTcp, UnknownCommandGetsAnErrorReply)
{
    const Bytes expected = errorReply(1);
    peer->send(request(0x0777));
    EXPECT_EQ(peer->read(expected.size()), expected);
}

// What does not reach the controller intact gets no answer; only the good
// request behind it is answered, and everything is kept as received.
TEST_F(SimTcp, IgnoresGarbageBadCrcAndOtherNodes)
{
    // Only the last CRC byte differs from the good request, 57 instead of 56.
    const Bytes badCrc = hexBytes("02 10 00 01 00 00 00 7B 57");
    const Bytes otherNode = encodeSimFrame({0x11, 0, 1, {}});
    const Bytes good = request(1);
    peer->send(concat(concat(concat(bytesOf("\xFF\x10 noise"), badCrc), otherNode), good));
    const Bytes expected = reply(1, bytesOf("abc"));
    // One byte more than expected is asked for, so the read waits out its 300 ms and would catch a
    // second reply.
    EXPECT_EQ(peer->read(expected.size() + 1, 300), expected);
    // The noise is not recorded because it never forms a frame. The other two are recorded and
    // counted although they get no answer.
    EXPECT_EQ(sim.requests(), (std::vector<Bytes>{badCrc, otherNode, good}));
    EXPECT_EQ(sim.requestCount(), 3);
    sim.clearRequests();
    EXPECT_EQ(sim.requestCount(), 0);
}

struct FaultCase {
    const char *name;
    SimFaults faults;
    int requests;      // identity requests sent while the fault is set
    Bytes expected;    // everything the peer receives for them
};

SimFaults with(ReplyFault fault)
{
    SimFaults faults;
    faults.fault = fault;
    return faults;
}

// The command is an int because 65536, one past the largest 16-bit command, selects every command
// and cannot clash with a real one.
SimFaults errorFor(int cmd, int32_t code)
{
    SimFaults faults;
    faults.errorReplyCmd = cmd;
    faults.errorCode = code;
    return faults;
}

SimFaults silent()
{
    SimFaults faults;
    faults.silent = true;
    return faults;
}

SimFaults dropEvery(int n)
{
    SimFaults faults;
    faults.dropEveryNth = n;
    return faults;
}

SimFaults noise(const std::string &text)
{
    SimFaults faults;
    faults.noiseBeforeReply = text;
    return faults;
}

// The reply fault on every nth request only, or only for requests of cmd.
SimFaults narrowed(SimFaults faults, int nth, int cmd = -1)
{
    faults.faultEveryNth = nth;
    faults.faultCmd = cmd;
    return faults;
}

const Bytes kGood = reply(1, bytesOf("abc"));
const Bytes kBadCrc = hexBytes("02 00 10 01 00 03 00 61 62 63 90 30");

// Takes the running simulator and the connected peer from SimTcp and adds the table row, so each
// row starts with a fresh simulator.
class SimTcpFaults : public SimTcp, public ::testing::WithParamInterface<FaultCase> {};

// Each fault is followed by a request with the fault cleared, so a fault
// that sends too much or too little shows up in the stream without idle waits.
TEST_P(SimTcpFaults, ShapesTheReply)
{
    const FaultCase &fault = GetParam();
    sim.setFaults(fault.faults);
    for (int i = 0; i < fault.requests; ++i)
        sendAndWait(request(1));
    sim.setFaults({});
    peer->send(request(1));
    const Bytes expected = concat(fault.expected, kGood);
    // The extra byte makes the read wait up to 500 ms for anything sent beyond the expected
    // stream.
    EXPECT_EQ(peer->read(expected.size() + 1, 500), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SimTcpFaults,
    ::testing::Values(
        FaultCase{"BadCrc", with(ReplyFault::BadCrc), 1, kBadCrc},
        FaultCase{"BadCrcEveryThird", narrowed(with(ReplyFault::BadCrc), 3), 4, concat(concat(kGood, kGood), concat(kBadCrc, kGood))},
        FaultCase{"BadCrcForThatCommand", narrowed(with(ReplyFault::BadCrc), 0, 1), 1, kBadCrc},
        FaultCase{"BadCrcForAnotherCommand", narrowed(with(ReplyFault::BadCrc), 0, 0x0200), 1, kGood},
        FaultCase{"SilentForAnotherCommand", narrowed(silent(), 0, 0x0200), 1, kGood},
        FaultCase{"DropsCountedForThatCommandOnly", narrowed(dropEvery(2), 0, 0x0200), 2, concat(kGood, kGood)},
        FaultCase{"WrongSource", with(ReplyFault::WrongSource), 1, encodeSimFrame({0, 0x11, 1, bytesOf("abc")})},
        FaultCase{"WrongDest", with(ReplyFault::WrongDest), 1, encodeSimFrame({1, 0x10, 1, bytesOf("abc")})},
        FaultCase{"WrongCommand", with(ReplyFault::WrongCommand), 1, encodeSimFrame({0, 0x10, 2, bytesOf("abc")})},
        FaultCase{"ShortHeader", with(ReplyFault::ShortHeader), 1, hexBytes("02 00 10 01")},
        FaultCase{"ShortPayload", with(ReplyFault::ShortPayload), 1, hexBytes("02 00 10 01 00 07 00 61 62 63")},
        FaultCase{"OversizeLen", with(ReplyFault::OversizeLen), 1,
                  concat(hexBytes("02 00 10 01 00 D0 07"), Bytes(16, 0xAA))},
        FaultCase{"ErrorForThatCommand", errorFor(1, 5), 1, errorReply(5)},
        FaultCase{"ErrorForEveryCommand", errorFor(65536, -3), 1, errorReply(-3)},
        FaultCase{"ErrorForAnotherCommand", errorFor(0x0200, 5), 1, kGood},
        FaultCase{"Silent", silent(), 2, {}},
        FaultCase{"DropEverySecond", dropEvery(2), 4, concat(kGood, kGood)},
        FaultCase{"NoiseBeforeReply", noise("Trace line\r\n"), 1, concat(bytesOf("Trace line\r\n"), kGood)}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SimTcp, DelayedReplyComesAfterTheDelay)
{
    SimFaults faults;
    // The clock starts before the request is sent, so the measured time covers the whole delay of
    // 300 ms; 5 ms are left for timer rounding.
    faults.replyDelay = 0.3;
    sim.setFaults(faults);
    QElapsedTimer clock;
    clock.start();
    peer->send(request(1));
    EXPECT_EQ(peer->read(kGood.size(), 3000), kGood);
    EXPECT_GE(clock.elapsed(), 295);
}

TEST_F(SimTcp, ClosesAfterTheGivenNumberOfReplies)
{
    SimFaults faults;
    // The second reply must arrive whole before the connection closes.
    faults.closeTcpAfter = 2;
    sim.setFaults(faults);
    peer->send(request(1));
    EXPECT_EQ(peer->read(kGood.size()), kGood);
    peer->send(request(1));
    EXPECT_EQ(peer->read(kGood.size()), kGood);
    EXPECT_TRUE(peer->closedByPeer());
}

TEST_F(SimTcp, ClosesAtTheGivenRequestWithoutAnsweringIt)
{
    SimFaults faults;
    faults.closeTcpAt = 2;
    sim.setFaults(faults);
    peer->send(request(1));
    EXPECT_EQ(peer->read(kGood.size()), kGood);
    const int before = sim.requestCount();
    peer->send(request(1));
    EXPECT_EQ(peer->read(kGood.size()), Bytes{});
    EXPECT_TRUE(peer->closedByPeer());
    EXPECT_EQ(sim.requestCount(), before + 1);
}

TEST_F(SimTcp, ClosesTheConnectionOnRequestAndAcceptsTheNext)
{
    sim.closeTcpConnection();
    EXPECT_TRUE(peer->closedByPeer());
    RawTcpPeer next(sim.tcpPort());
    ASSERT_TRUE(next.connected());
    next.send(request(1));
    EXPECT_EQ(next.read(kGood.size()), kGood);
    // Connections are counted as they are accepted, and closing one does not lower the count. The
    // reply above proves that the second was accepted, so no wait is needed.
    EXPECT_EQ(sim.tcpConnectionCount(), 2);
}

TEST_F(SimTcp, NewClientReplacesTheOld)
{
    RawTcpPeer next(sim.tcpPort());
    ASSERT_TRUE(next.connected());
    // The first peer has sent nothing and is dropped just because another one connects.
    EXPECT_TRUE(peer->closedByPeer());
    next.send(request(1));
    EXPECT_EQ(next.read(kGood.size()), kGood);
}

// The identity may hold the start byte; it is sent unchanged.
TEST_F(SimTcp, IdentityWithStartByte)
{
    // The hex escape ends at z, which is not a hex digit; a letter from a to f there would become
    // part of the escape. The length field of 3 marks the 02 as payload.
    sim.setIdentity("a\x02z");
    const Bytes expected = reply(1, bytesOf("a\x02z"));
    peer->send(request(1));
    EXPECT_EQ(peer->read(expected.size()), expected);
}

TEST(SimLifecycle, StopsWithAClientConnectedAndRestarts)
{
    Simulator sim(tcpOptions());
    ASSERT_TRUE(sim.start());
    RawTcpPeer peer(sim.tcpPort());
    ASSERT_TRUE(peer.connected());
    peer.send(request(1));
    EXPECT_EQ(peer.read(kGood.size()), kGood);
    sim.stop();
    EXPECT_TRUE(peer.closedByPeer());
    ASSERT_TRUE(sim.start());
    // The port is asked for again because the options leave the choice to the system, which may
    // pick another one at the second start.
    RawTcpPeer again(sim.tcpPort());
    again.send(request(1));
    EXPECT_EQ(again.read(kGood.size()), kGood);
}

TEST(SimLifecycle, ReportsAPortInUse)
{
    Simulator first(tcpOptions());
    ASSERT_TRUE(first.start());
    SimOptions options = tcpOptions();
    // The first simulator is still running and holds this port. The second must report a failed
    // start and name the port in its error.
    options.tcpPort = first.tcpPort();
    Simulator second(options);
    EXPECT_FALSE(second.start());
    EXPECT_NE(second.error().find(std::to_string(first.tcpPort())), std::string::npos) << second.error();
}

} // namespace
