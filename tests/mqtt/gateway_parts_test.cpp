// The gateway's parts on their own: the reader of client requests, the service
// session that holds the poller off, the access levels per client, and the
// gateway= key.
#include "mqtt/fleet_config.h"
#include "mqtt/gateway.h"
#include "mqtt/gateway_access.h"
#include "mqtt/gateway_frames.h"
#include "mqtt/gateway_session.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <string>
#include <vector>

namespace {
// Checks the gateway's parts without sockets or waiting: RequestFramer, which cuts frames out of a
// byte stream, ServiceSession, which decides whether polling is paused, and the gateway keys of
// the configuration. Streams are put together from frames built here, then cut, damaged or mixed
// with other bytes before they are fed in. The session gets the time as an argument with its
// calls, so minutes of an update pass in an instant, and a test has to hand in times that do not
// run backwards.
std::vector<uint8_t> frame(uint16_t cmd, std::vector<uint8_t> payload = {})
{
    ProtoMessage msg{};
    msg.dest = kNodeController;
    msg.source = kNodePc;
    msg.cmd = cmd;
    msg.len = uint16_t(payload.size());
    std::copy(payload.begin(), payload.end(), msg.data);
    return frameBytes(msg);
}

// The left side is taken by value and extended, so the frames a stream is joined from stay
// unchanged.
std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<uint8_t> bytes(const std::string &text) { return {text.begin(), text.end()}; }

// The commands of the frames read from stream fed in pieces of the given size.
std::vector<int> commandsRead(const std::vector<uint8_t> &stream, size_t piece, RequestFramer &framer)
{
    std::vector<ProtoMessage> frames;
    // The piece size must not be 0, or the loop would not move on. The last piece is cut to what
    // is left of the stream.
    for (size_t at = 0; at < stream.size(); at += piece)
        framer.feed(stream.data() + at, std::min(piece, stream.size() - at), frames);
    std::vector<int> commands;
    for (const ProtoMessage &msg : frames)
        commands.push_back(msg.cmd);
    return commands;
}

// The count must not be larger than the frame, since the iterator would run past its end.
std::vector<uint8_t> prefix(const std::vector<uint8_t> &frame, size_t count)
{
    return {frame.begin(), frame.begin() + long(count)};
}

// The last byte belongs to the CRC, so one flipped bit makes the check fail while the header and
// the payload stay as they were.
std::vector<uint8_t> corruptLast(std::vector<uint8_t> frame)
{
    frame.back() ^= 0x01;
    return frame;
}

struct FramerCase {
    const char *name;
    std::vector<uint8_t> stream;
    std::vector<int> commands;
    size_t dropped;  // since the last good frame
    // Bytes kept because they may be the beginning of a frame.
    size_t held;
};
}

TEST(GatewayFrames, OnlyCompleteFramesWithTheirCrcRightPass)
{
    const std::vector<uint8_t> settings(232, 0x02);  // start bytes inside a payload are payload
    const std::vector<uint8_t> oversize{0x02, 0x10, 0x00, 0x01, 0x00, 0x01, 0x04};  // len 1025
    // A good frame sets dropped back to 0, which is why "text before" expects 0 and "text after"
    // 3. The corrupted frame(0x200) is 02 10 00 00 02 00 00 and two CRC bytes: 4 bytes go, and the
    // 5 from the second 0x02 on are held. The cut-off frame announces 232 bytes of payload, so it
    // waits for 241 and holds the 20 + 9 bytes it has.
    const std::vector<FramerCase> cases = {
        {"one frame", frame(1), {1}, 0, 0},
        {"two frames", frame(0x200) + frame(0x302), {0x200, 0x302}, 0, 0},
        {"text before", bytes("hello\r\n") + frame(0x200), {0x200}, 0, 0},
        {"text after", frame(0x200) + bytes("xyz"), {0x200}, 3, 0},
        {"payload full of start bytes", frame(0x100, settings), {0x100}, 0, 0},
        {"wrong CRC dropped, the next read", corruptLast(frame(0x200)) + frame(0x302), {0x302}, 0, 0},
        // The command's high byte 0x02 may start a frame: held until more comes.
        {"wrong CRC alone", corruptLast(frame(0x200)), {}, 4, 5},
        {"wrong CRC of a frame without 0x02 inside", corruptLast(frame(0x0101)), {}, 9, 0},
        {"len above 1024", oversize + frame(3), {3}, 0, 0},
        {"half a frame is held", prefix(frame(0x100, settings), 100), {}, 0, 100},
        // Read as the rest of the first frame's payload until its length is there.
        {"a frame cut off by a new one", prefix(frame(0x100, settings), 20) + frame(1), {}, 0, 29},
    };
    // The result must not depend on how the stream is split, so the cases run byte by byte, in
    // pieces of 7 and in one go. An empty stream would give a piece size of 0, so 1 is used for
    // it.
    for (const FramerCase &c : cases)
        for (const size_t piece : {size_t(1), size_t(7), c.stream.size() ? c.stream.size() : 1}) {
            RequestFramer framer;
            EXPECT_EQ(commandsRead(c.stream, piece, framer), c.commands) << c.name << ", pieces of " << piece;
            EXPECT_EQ(framer.dropped(), c.dropped) << c.name << ", pieces of " << piece;
            EXPECT_EQ(framer.held(), c.held) << c.name << ", pieces of " << piece;
        }
}

TEST(GatewayFrames, AFrameReadIsTheFrameSentByteForByte)
{
    std::vector<uint8_t> payload(256);
    // The 256 values count down from 255 to 0, so each byte value occurs once, the start byte
    // among them, and the length needs its high byte too.
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = uint8_t(255 - i);
    const std::vector<uint8_t> sent = frame(0xFF02, payload);
    RequestFramer framer;
    std::vector<ProtoMessage> frames;
    framer.feed(sent.data(), sent.size(), frames);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frameBytes(frames[0]), sent);
}

// A client that falls silent in the middle of a frame: the gateway gives the
// frame up, and what followed it is read again on its own.
TEST(GatewayFrames, AFrameGivenUpFreesWhatFollowed)
{
    const std::vector<uint8_t> settings(232, 0x55);
    const std::vector<uint8_t> stream = prefix(frame(0x100, settings), 20) + frame(1) + frame(3);
    RequestFramer framer;
    std::vector<ProtoMessage> frames;
    framer.feed(stream.data(), stream.size(), frames);
    EXPECT_TRUE(frames.empty());
    framer.giveUpHeld();
    while (const std::optional<ProtoMessage> next = framer.next())
        frames.push_back(*next);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].cmd, 1);
    EXPECT_EQ(frames[1].cmd, 3);
    EXPECT_EQ(framer.held(), 0u);
}

// Garbage of any amount is held to nothing: the reader keeps at most the
// beginning of one longest frame.
TEST(GatewayFrames, GarbageIsCountedNotKept)
{
    RequestFramer framer;
    std::vector<ProtoMessage> frames;
    std::vector<uint8_t> garbage(100000);
    // The pattern runs through the values 0 to 250 again and again, so start bytes turn up all
    // through the garbage and the reader keeps having to try them.
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = uint8_t(i * 7919 % 251);
    framer.feed(garbage.data(), garbage.size(), frames);
    EXPECT_TRUE(frames.empty());
    // One byte less than the longest frame: with the last byte there, the frame can be decided and
    // need not be held.
    EXPECT_LE(framer.held(), size_t(kProtoMaxData + kProtoFrameOverhead - 1));
    // No frame passed and set the count back, so each byte fed in must be either dropped or still
    // held.
    EXPECT_EQ(framer.dropped() + framer.held(), garbage.size());
}

namespace {
using Clock = ServiceSession::Clock;
// A made-up starting point; the session compares only the times it is given.
const Clock::time_point t0{};
// The cast is needed because chrono does not turn floating-point seconds into whole clock ticks by
// itself.
Clock::time_point at(double seconds)
{
    return t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// A reply with one byte of payload, the byte by which the session tells whether a step has
// finished its work.
ProtoMessage replyWith(uint16_t cmd, uint8_t firstByte)
{
    ProtoMessage msg{};
    msg.source = kNodeController;
    msg.cmd = cmd;
    msg.len = 1;
    msg.data[0] = firstByte;
    return msg;
}
}

// The program's firmware update: boot loader, restart, the program connects
// again (a new client) and goes on; the session ends when the application runs.
TEST(ServiceSession, FirmwareUpdateOutlivesTheReconnectAndEndsInTheApplication)
{
    ServiceSession session(30);
    EXPECT_FALSE(session.active(t0));
    session.request(1, 0x0200, t0);
    EXPECT_FALSE(session.active(t0));
    session.request(1, 0xFF00, t0);
    const ProtoMessage restarting = replyWith(0xFF00, 0);
    session.reply(1, 0xFF00, &restarting, at(0.05));
    EXPECT_TRUE(session.active(at(0.1)));
    EXPECT_EQ(session.kind(), ServiceSession::Kind::FirmwareUpdate);
    session.clientGone(1, at(0.2), 2);
    // Another client's reads change nothing; the program's new connection takes over.
    session.request(7, 0x0200, at(1));
    session.request(2, 0x0001, at(1.5));
    EXPECT_EQ(session.owner(), 1u);
    session.request(2, 0xFF00, at(1.6));
    EXPECT_EQ(session.owner(), 2u);
    for (int block = 0; block < 10; ++block)
        session.request(2, 0xFF02, at(2 + 20 * block));  // each within the time-out of the last
    EXPECT_TRUE(session.active(at(200)));
    session.request(2, 0xFF06, at(201));
    const ProtoMessage restartingBack = replyWith(0xFF06, 0);
    session.reply(2, 0xFF06, &restartingBack, at(201));
    EXPECT_TRUE(session.active(at(201)));
    session.request(2, 0xFF06, at(203));
    const ProtoMessage inApplication = replyWith(0xFF06, 1);
    session.reply(7, 0xFF06, &inApplication, at(203));  // not the owner's
    EXPECT_TRUE(session.active(at(203)));
    session.reply(2, 0xFF06, &inApplication, at(203));
    EXPECT_FALSE(session.active(at(203)));
    const std::vector<std::string> news = session.takeNews();
    ASSERT_EQ(news.size(), 2u);
    EXPECT_EQ(news[0], "gateway client 1 runs a firmware update: polling paused");
    EXPECT_EQ(news[1], "a firmware update of gateway client 2 is done: polling resumes");
}

TEST(ServiceSession, ClientGoneMidUpdateReleasesAfterTheTimeOut)
{
    ServiceSession session(5);
    session.request(3, 0xFF00, t0);
    session.request(3, 0xFF01, at(1));
    session.clientGone(3, at(2), 4);
    EXPECT_TRUE(session.active(at(6.9)));
    EXPECT_FALSE(session.active(at(7.1)));
    EXPECT_EQ(session.takeNews().back(),
              "a firmware update of gateway client 3 timed out after its client left: polling resumes");
    // A silent owner that stays connected times out the same way.
    session.request(4, 0xFF00, at(10));
    EXPECT_TRUE(session.active(at(14)));
    EXPECT_FALSE(session.active(at(15.5)));
}

TEST(ServiceSession, LogDownloadAndFactoryUnlockEndWithTheirWork)
{
    ServiceSession session(30);
    session.request(1, 0x0500, t0);
    session.request(1, 0x0501, t0);
    EXPECT_FALSE(session.active(t0));
    session.request(1, 0x0502, t0);
    session.request(2, 0x0200, at(1));  // another client
    session.request(1, 0x0502, at(1));
    EXPECT_EQ(session.kind(), ServiceSession::Kind::LogDownload);
    session.request(1, 0x0200, at(2));  // the owner asks for anything else: done
    EXPECT_FALSE(session.active(at(2)));

    session.request(1, 0x0502, at(3));
    session.clientGone(1, at(4), 2);  // gone: done
    EXPECT_FALSE(session.active(at(4)));

    session.request(5, 0x0406, at(5));
    session.request(5, 0x060F, at(5));
    EXPECT_EQ(session.kind(), ServiceSession::Kind::FactoryUnlock);
    session.request(5, 0x0601, at(6));
    EXPECT_TRUE(session.active(at(6)));
    const ProtoMessage written = replyWith(0x0601, 0);
    session.reply(5, 0x0601, &written, at(6));
    EXPECT_FALSE(session.active(at(6)));
}

// A firmware update and a factory unlock are their owner's: another client's
// requests wait; while the owner of an update is gone, a client that connected
// since may probe the line and switch (the program, reconnected), no other.
TEST(ServiceSession, OnlyTheOwnerReachesTheController)
{
    ServiceSession session(30);
    EXPECT_TRUE(session.admits(2, 0xFF06));
    session.request(1, 0xFF00, t0);
    const struct {
        uint64_t client;
        uint16_t cmd;
        bool admitted;
    } whileConnected[] = {{1, 0xFF02, true}, {1, 0x0001, true}, {2, 0xFF06, false}, {2, 0xFF01, false},
                          {2, 0x0001, false}, {2, 0x0200, false}, {9, 0xFF00, false}};
    for (const auto &c : whileConnected)
        EXPECT_EQ(session.admits(c.client, c.cmd), c.admitted) << c.client << " " << std::hex << c.cmd;
    session.clientGone(1, at(1), 5);  // clients 5 and on connect after it left
    const struct {
        uint64_t client;
        uint16_t cmd;
        bool admitted;
    } whileGone[] = {{2, 0xFF06, false}, {2, 0x0001, false}, {4, 0xFF00, false}, {5, 0x0001, true},
                     {5, 0x0004, true},  {5, 0x010F, true},  {5, 0xFF01, false}, {5, 0x0200, false},
                     {6, 0xFF06, true}};
    for (const auto &c : whileGone)
        EXPECT_EQ(session.admits(c.client, c.cmd), c.admitted) << c.client << " " << std::hex << c.cmd;
    // An erase is no switch: it takes nothing over.
    session.request(5, 0xFF01, at(2));
    EXPECT_EQ(session.owner(), 1u);
    session.request(5, 0xFF00, at(2));
    EXPECT_EQ(session.owner(), 5u);
    EXPECT_FALSE(session.admits(6, 0xFF06));

    ServiceSession unlock(30);
    unlock.request(3, 0x060F, t0);
    EXPECT_FALSE(unlock.admits(4, 0x0601));
    EXPECT_TRUE(unlock.admits(3, 0x0601));
    const ProtoMessage refused = replyWith(0x060F, 0);
    unlock.reply(3, 0x060F, &refused, at(0.1));
    EXPECT_FALSE(unlock.active(at(0.1)));
    EXPECT_EQ(unlock.takeNews().back(), "a factory unlock of gateway client 3 ended: the unlock was refused: polling resumes");

    // A log download pauses the poller and keeps nobody out.
    ServiceSession download(30);
    download.request(3, 0x0502, t0);
    EXPECT_TRUE(download.active(t0));
    EXPECT_TRUE(download.admits(4, 0x0100));
}

namespace {
// The lines are added inside the section of controller a, so a test gives only the keys it is
// about. On failure the result is empty and error holds the reason.
std::optional<ControllerConfig> controllerWith(const std::string &lines, std::string &error)
{
    const std::optional<FleetConfig> config =
        parseFleetConfig("[controller a]\nhost=10.0.0.1\n" + lines, "test.ini", error);
    return config ? std::optional(config->controllers.front()) : std::nullopt;
}
}

TEST(GatewayConfig, AddressAndPortLoopbackByDefault)
{
    struct Case {
        const char *line;
        const char *address;
        unsigned port;
    };
    // A port alone listens on the loopback address, so reaching it from other machines takes an
    // explicit address. An IPv6 address stands in brackets, which are not part of the stored
    // address.
    for (const Case &c : {Case{"gateway=4100\n", "127.0.0.1", 4100}, Case{"gateway=0.0.0.0:4101\n", "0.0.0.0", 4101},
                          Case{"gateway=[::1]:4102\n", "::1", 4102}, Case{"gateway=lab-gw:4103\n", "lab-gw", 4103}}) {
        std::string error;
        const std::optional<ControllerConfig> controller = controllerWith(c.line, error);
        ASSERT_TRUE(controller) << c.line << error;
        EXPECT_EQ(controller->gatewayAddress, c.address) << c.line;
        EXPECT_EQ(controller->gatewayPort, c.port) << c.line;
        EXPECT_TRUE(controller->gateway());
    }
    std::string error;
    const std::optional<ControllerConfig> plain = controllerWith("", error);
    ASSERT_TRUE(plain);
    // No gateway key means no gateway, while the service time-out has its default of 30 even then.
    EXPECT_FALSE(plain->gateway());
    EXPECT_EQ(plain->serviceTimeout, 30);
    const std::optional<ControllerConfig> timed = controllerWith("gateway=4100\nservice_timeout=5\n", error);
    ASSERT_TRUE(timed);
    EXPECT_EQ(timed->serviceTimeout, 5);
    // Ports 0 and 65536 lie just outside the valid range. Without brackets, ::1 does not show
    // where the address ends and the port begins. A time-out has an upper limit as well, so 1.5e9
    // is refused.
    for (const char *bad : {"gateway=\n", "gateway=0\n", "gateway=65536\n", "gateway=::1\n", "gateway=host:\n",
                            "gateway=host:x\n", "service_timeout=0\n", "service_timeout=1.5e9\n"}) {
        error.clear();
        EXPECT_FALSE(controllerWith(bad, error)) << bad;
        // Only the fixed part of the message is looked for, as the value quoted in it differs from
        // case to case.
        EXPECT_NE(error.find("is not a valid"), std::string::npos) << bad << error;
    }
}

namespace {
ProtoMessage requestOf(uint16_t cmd, std::vector<uint8_t> payload = {})
{
    ProtoMessage msg{};
    msg.dest = kNodeController;
    msg.cmd = cmd;
    msg.len = uint16_t(payload.size());
    std::copy(payload.begin(), payload.end(), msg.data);
    return msg;
}
}

TEST(ClientAccess, TheLevelEachRequestNeeds)
{
    const struct {
        uint16_t cmd;
        std::vector<uint8_t> payload;
        int level;
        uint8_t refusedWith;  // for a client without a level or an unlock; 0: passed on
    } cases[] = {
        {0x0100, std::vector<uint8_t>(232), 2, 4}, {0x0407, {1, 2, 21, 3, 4, 5}, 2, 4}, {0x040C, {}, 2, 4},
        {0x0400, {6}, 2, 4}, {0x0400, {7}, 2, 4}, {0x0400, {2}, 1, 4}, {0x0400, {3}, 1, 4}, {0x0400, {5}, 1, 4},
        {0x0400, {255}, 1, 4}, {0x0400, {0}, 0, 0}, {0x0400, {1}, 0, 0}, {0x0400, {}, 0, 0},
        {0x0101, {}, 0, 0}, {0x0200, {}, 0, 0}, {0x0401, {31, 255}, 0, 0}, {0x0404, {250, 0}, 0, 0},
        {0x0409, {}, 0, 0}, {0x060F, {1, 2}, 0, 0}, {0x0600, {}, 0, 0}, {0x010E, std::vector<uint8_t>(6), 0, 0},
        {0x0601, std::vector<uint8_t>(40), 0, 5}, {0x0602, {}, 0, 5}, {0x0604, {0, 0, 0, 0}, 0, 5},
        {0xFF00, {}, 0, 0}, {0xFF01, std::vector<uint8_t>(8), 0, 0}, {0xFFFF, {}, 0, 0},
    };
    ClientAccess access;
    for (const auto &c : cases) {
        const ProtoMessage request = requestOf(c.cmd, c.payload);
        EXPECT_EQ(ClientAccess::levelNeeded(request), c.level) << std::hex << c.cmd;
        const std::optional<ProtoMessage> refusal = access.refusal(1, request);
        ASSERT_EQ(refusal.has_value(), c.refusedWith != 0) << std::hex << c.cmd;
        if (!refusal)
            continue;
        // The controller's own error reply, as the program reads it.
        EXPECT_EQ(refusal->dest, kNodePc);
        EXPECT_EQ(refusal->source, kNodeController);
        EXPECT_EQ(refusal->cmd, 0xFFFF);
        ASSERT_EQ(refusal->len, 4);
        EXPECT_EQ(std::vector<uint8_t>(refusal->data, refusal->data + 4),
                  (std::vector<uint8_t>{c.refusedWith, 0, 0, 0}))
            << std::hex << c.cmd;
    }
}

// A factory write goes on only for the client whose own unlock the controller confirmed.
TEST(ClientAccess, TheFactoryUnlockIsTheClientsOwn)
{
    ClientAccess access;
    const ProtoMessage write = requestOf(0x0601, std::vector<uint8_t>(40));
    const ProtoMessage granted = replyWith(0x060F, 1);
    const ProtoMessage refused = replyWith(0x060F, 0);
    access.unlockAnswered(1, &granted);
    EXPECT_FALSE(access.refusal(1, write));
    EXPECT_TRUE(access.refusal(2, write));
    access.unlockAnswered(2, nullptr);
    EXPECT_TRUE(access.refusal(2, write));
    access.unlockAnswered(1, &refused);
    EXPECT_TRUE(access.refusal(1, write));
    access.unlockAnswered(1, &granted);
    access.clientGone(1);
    EXPECT_TRUE(access.refusal(1, write));
}

// Each step: a client presents a code (or reads the level) with the controller
// at levelBefore, the controller answers; what the client is told, and holds.
TEST(ClientAccess, ALevelCountsForTheClientWhosePasswordRaisedTheController)
{
    const uint8_t user = 0x11, admin = 0x22, wrong = 0x33;
    const struct Step {
        const char *what;
        uint64_t client;
        uint8_t code;  // 0: a level read
        std::optional<int> levelBefore;
        int answer;  // the controller's; -1 no answer
        int told;    // -1: the reply as it came (or none)
        int holds;
    } steps[] = {
        {"2 reads the level of a controller at 0", 2, 0, {}, 0, 0, 0},
        {"1 raises it to 1", 1, user, 0, 1, 1, 1},
        {"1 raises it to 2", 1, admin, 1, 2, 2, 2},
        {"2 reads 2, holds 0", 2, 0, {}, 2, 0, 0},
        {"2, a wrong code: the raised controller answers 2", 2, wrong, 2, 2, 0, 0},
        {"2, no answer", 2, admin, 2, -1, -1, 0},
        {"2, the delay", 2, admin, 2, 255, 255, 0},
        {"2, the user code known to give 1", 2, user, 2, 2, 1, 1},
        {"2, its level before unknown: only a known code counts", 2, wrong, {}, 2, 1, 1},
        {"2, the admin code known to give 2", 2, admin, 2, 2, 2, 2},
        {"3 reads the level: what 2 earned is 2's", 3, 0, {}, 2, 0, 0},
        {"2 reads the level of a restarted controller: never above it", 2, 0, {}, 0, 0, 2},
    };
    ClientAccess access;
    for (const Step &s : steps) {
        const uint16_t cmd = s.code ? 0x0409 : 0x0408;
        ProtoMessage reply = replyWith(cmd, uint8_t(s.answer));
        ProtoMessage *answered = s.answer >= 0 ? &reply : nullptr;
        if (s.code)
            access.passwordAnswered(s.client, requestOf(cmd, {s.code, 0, 0, 0, 2}), s.levelBefore, answered);
        else
            access.levelAnswered(s.client, answered);
        if (answered)
            EXPECT_EQ(reply.data[0], s.told >= 0 ? s.told : s.answer) << s.what;
        EXPECT_EQ(access.earned(s.client), s.holds) << s.what;
    }
    // Gone is gone; deleted passwords are known no more.
    access.clientGone(2);
    EXPECT_EQ(access.earned(2), 0);
    access.passwordsDeleted();
    ProtoMessage reply = replyWith(0x0409, 2);
    access.passwordAnswered(4, requestOf(0x0409, {admin, 0, 0, 0, 2}), 2, &reply);
    EXPECT_EQ(access.earned(4), 0);
    EXPECT_EQ(reply.data[0], 0);
}

// Where a gateway is reachable from other hosts the service warns at its start.
TEST(GatewayConfig, LoopbackAddressesAreTold)
{
    const struct {
        const char *address;
        bool loopback;
    } cases[] = {{"127.0.0.1", true},     {"127.255.255.254", true}, {"::1", true},     {"::ffff:127.0.0.1", true},
                 {"0.0.0.0", false},      {"::", false},             {"10.0.0.1", false}, {"128.0.0.1", false},
                 {"126.255.255.255", false}, {"::ffff:10.0.0.1", false}, {"::2", false}, {"fe80::1", false}};
    for (const auto &c : cases) {
        sockaddr_storage address{};
        if (std::string(c.address).find(':') == std::string::npos) {
            auto &ip4 = reinterpret_cast<sockaddr_in &>(address);
            ip4.sin_family = AF_INET;
            ASSERT_EQ(inet_pton(AF_INET, c.address, &ip4.sin_addr), 1) << c.address;
        } else {
            auto &ip6 = reinterpret_cast<sockaddr_in6 &>(address);
            ip6.sin6_family = AF_INET6;
            ASSERT_EQ(inet_pton(AF_INET6, c.address, &ip6.sin6_addr), 1) << c.address;
        }
        EXPECT_EQ(isLoopback(reinterpret_cast<const sockaddr *>(&address)), c.loopback) << c.address;
    }
}
