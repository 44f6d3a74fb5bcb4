// Clients of trm440-mqtt's gateway port that do not behave: a burst of frames
// for another node, a client that leaves with requests queued, a client that
// borrows another's access level or breaks into its firmware update, and more
// clients than slots. The controller is a simulator in this process, so that
// what reached it can be counted.
#include "gateway_fixture.h"

#include "firmware/hex_records.h"
#include "link/crc16.h"

#include "platform/site_config.h"
#include "simulator.h"

#include <QThread>

#include <atomic>
#include <thread>

namespace {
constexpr uint16_t kReadIdentity = 0x0001;
constexpr uint16_t kWriteSettings = 0x0100;
constexpr uint16_t kReadSettings = 0x0101;
constexpr uint16_t kReadPressure = 0x0200;
constexpr uint16_t kReadAdc = 0x0201;
constexpr uint16_t kSetMode = 0x0400;
constexpr uint16_t kReadLevel = 0x0408;
constexpr uint16_t kPassword = 0x0409;
constexpr uint16_t kSetToFactory = 0x040C;
constexpr uint16_t kReadClock = 0x0406;
constexpr uint16_t kReadFactory = 0x0600;
constexpr uint16_t kWriteFactory = 0x0601;
constexpr uint16_t kDeletePasswords = 0x0602;
constexpr uint16_t kFactoryUnlock = 0x060F;
constexpr uint16_t kFlashErase = 0xFF01;
constexpr uint16_t kExitBoot = 0xFF06;
constexpr int32_t kLevelTooLow = 4;  // the controller's own codes
constexpr int32_t kNotUnlocked = 5;

uint16_t commandOf(const std::vector<uint8_t> &frame) { return uint16_t(frame[3] | frame[4] << 8); }

// The payload of a password request: the code as the program transforms it, and the level asked.
std::vector<uint8_t> password(const std::string &code, uint8_t level)
{
    const uint32_t value = uint32_t(std::stoul(code)) * uint32_t(*SiteConfigNumber("password/TransformMultiplier")) +
                           uint32_t(*SiteConfigNumber("password/TransformAddend"));
    return {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24), level};
}

int levelIn(const std::optional<ProtoMessage> &reply, uint16_t cmd)
{
    return reply && reply->cmd == cmd && reply->len == 1 ? reply->data[0] : -1;
}

int32_t refusalIn(const std::optional<ProtoMessage> &reply) { return reply ? errorCode(*reply).value_or(0) : 0; }
int commandIn(const std::optional<ProtoMessage> &reply) { return reply ? reply->cmd : -1; }
}

class MqttGatewayClients : public MqttGateway {
protected:
    void startController() override
    {
        SimOptions options;
        options.tcpPort = 0;
        options.earlierLogs = false;
        controller = std::make_unique<Simulator>(options);
        ASSERT_TRUE(controller->start()) << controller->error();
        controllerPort = unsigned(controller->tcpPort());
    }

    // The requests of command cmd that reached the controller.
    int reached(uint16_t cmd) const
    {
        int count = 0;
        for (const std::vector<uint8_t> &frame : controller->requests())
            count += commandOf(frame) == cmd;
        return count;
    }

    std::unique_ptr<Simulator> controller;
};

// 100 good frames for another node in one write, and gone: none holds the line.
// Another client is answered at once, in order, and the poller keeps publishing.
TEST_F(MqttGatewayClients, ABurstForAnotherNodeHoldsNothing)
{
    startService();
    FrameClient burst, other;
    ASSERT_TRUE(burst.connect(gateway) && other.connect(gateway));
    std::vector<uint8_t> frames;
    for (int i = 0; i < 100; ++i) {
        // Another controller's node, or another PC's: the controller answers neither.
        const std::vector<uint8_t> one =
            i % 2 ? gatewayRequest(kReadAdc, {}, kNodeController + 1) : gatewayRequest(kReadAdc, {}, kNodeController, 1);
        frames.insert(frames.end(), one.begin(), one.end());
    }
    const std::vector<uint8_t> mine = gatewayRequest(kReadIdentity);
    frames.insert(frames.end(), mine.begin(), mine.end());
    burst.send(frames);
    // The one frame for the controller among them is answered, and nothing else.
    const std::optional<ProtoMessage> answered = burst.reply();
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->cmd, kReadIdentity);
    burst.close();

    subscriber->collect(100);
    const size_t from = subscriber->lines().size();
    const int pollsBefore = reached(kReadPressure);
    for (int i = 0; i < 20; ++i) {
        const std::optional<ProtoMessage> reply = other.exchange(kReadIdentity);
        ASSERT_TRUE(reply) << "exchange " << i;
        EXPECT_EQ(reply->cmd, kReadIdentity);
    }
    ASSERT_TRUE(subscriber->waitForCount("trm440/pump/state", 3, kWait, from));
    EXPECT_EQ(reached(kReadAdc), 0);
    // Each poll is published: the polls made meanwhile and the state messages agree.
    const size_t states = subscriber->count("trm440/pump/state", from);
    const int polls = reached(kReadPressure) - pollsBefore;
    EXPECT_GE(polls, 3);
    EXPECT_LE(std::abs(int(states) - polls), 2) << states << " state messages, " << polls << " polls";
    EXPECT_EQ(subscriber->count("trm440/pump/availability", from), 0u);
}

// A client that closes with requests queued is gone at once: at most the one on
// the line reaches the controller, and the next client is answered after it.
TEST_F(MqttGatewayClients, AClientThatClosesWithRequestsQueuedIsGone)
{
    startService();
    SimFaults slow;
    slow.replyDelay = 0.05;
    controller->setFaults(slow);
    FrameClient leaving, next;
    ASSERT_TRUE(leaving.connect(gateway) && next.connect(gateway));
    std::vector<uint8_t> frames;
    for (int i = 0; i < 100; ++i) {
        const std::vector<uint8_t> one = gatewayRequest(kReadAdc);
        frames.insert(frames.end(), one.begin(), one.end());
    }
    leaving.send(frames);
    leaving.close();
    const std::optional<ProtoMessage> reply = next.exchange(kReadIdentity);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->cmd, kReadIdentity);
    EXPECT_LE(reached(kReadAdc), 1);
    // Nothing of the leaver's was left behind to come later.
    ASSERT_TRUE(next.exchange(kReadIdentity));
    EXPECT_LE(reached(kReadAdc), 1);
}

// A flood served slower than a client may pause inside a frame: between two reads
// of the client the gateway serves what it read before (about 115 requests at 6
// ms each), which is no pause of the client's. Every request reaches the
// controller and is answered, in order.
TEST_F(MqttGatewayClients, AFloodServedSlowerThanAPauseInAFrameLosesNothing)
{
    startService();
    SimFaults slow;
    slow.replyDelay = 0.006;
    controller->setFaults(slow);
    FrameClient flood;
    ASSERT_TRUE(flood.connect(gateway));
    constexpr int kFlood = 400;  // four reads of the gateway, three of them ending inside a frame
    std::vector<uint8_t> frames;
    for (int i = 0; i < kFlood; ++i) {
        const std::vector<uint8_t> one = gatewayRequest(kReadAdc);
        frames.insert(frames.end(), one.begin(), one.end());
    }
    flood.send(frames);
    int answered = 0;
    for (std::optional<ProtoMessage> reply; answered < kFlood && (reply = flood.reply(kWait)); ++answered)
        EXPECT_EQ(reply->cmd, kReadAdc);
    EXPECT_EQ(answered, kFlood);
    EXPECT_EQ(reached(kReadAdc), kFlood);
}

// A's password is A's: B, which gave none, is refused with the controller's own
// error reply and nothing reaches the controller; a wrong password earns B
// nothing although the controller, raised by A, answers it with its level; B's
// own right password lets it through, for as long as B stays connected.
TEST_F(MqttGatewayClients, AccessLevelsArePerClient)
{
    startService();
    FrameClient a, b;
    ASSERT_TRUE(a.connect(gateway) && b.connect(gateway));
    const std::optional<ProtoMessage> settingsBefore = a.exchange(kReadSettings);
    ASSERT_TRUE(settingsBefore && settingsBefore->len == 232);
    const std::vector<uint8_t> settings(settingsBefore->data, settingsBefore->data + 232);

    EXPECT_EQ(levelIn(a.exchange(kPassword, password("5678", 2)), kPassword), 2);
    EXPECT_EQ(levelIn(a.exchange(kReadLevel), kReadLevel), 2);
    EXPECT_EQ(levelIn(b.exchange(kReadLevel), kReadLevel), 0);

    const auto bRefused = [&](const char *when) {
        EXPECT_EQ(refusalIn(b.exchange(kSetToFactory)), kLevelTooLow) << when;
        EXPECT_EQ(refusalIn(b.exchange(kSetMode, {6})), kLevelTooLow) << when;
        EXPECT_EQ(refusalIn(b.exchange(kSetMode, {2})), kLevelTooLow) << when;
        EXPECT_EQ(refusalIn(b.exchange(kWriteSettings, settings)), kLevelTooLow) << when;
    };
    bRefused("without a password");
    // The wrong code: the controller says 2, B holds 0.
    EXPECT_EQ(levelIn(b.exchange(kPassword, password("1111", 2)), kPassword), 0);
    EXPECT_EQ(levelIn(b.exchange(kReadLevel), kReadLevel), 0);
    bRefused("after a wrong password");
    for (const uint16_t cmd : {kSetToFactory, kWriteSettings, kSetMode})
        EXPECT_EQ(reached(cmd), 0) << std::hex << cmd;
    const std::optional<ProtoMessage> settingsAfter = a.exchange(kReadSettings);
    ASSERT_TRUE(settingsAfter);
    EXPECT_EQ(std::vector<uint8_t>(settingsAfter->data, settingsAfter->data + settingsAfter->len), settings);
    // What needs no level passes: stopping, and the manual mode the live view's Pmin starts.
    EXPECT_EQ(commandIn(b.exchange(kSetMode, {1})), kSetMode);
    EXPECT_EQ(commandIn(b.exchange(kSetMode, {0})), kSetMode);

    EXPECT_EQ(levelIn(b.exchange(kPassword, password("5678", 2)), kPassword), 2);
    EXPECT_EQ(levelIn(b.exchange(kReadLevel), kReadLevel), 2);
    EXPECT_EQ(commandIn(b.exchange(kSetToFactory)), kSetToFactory);
    EXPECT_EQ(reached(kSetToFactory), 1);

    // A level lasts for the connection it was earned on.
    b.close();
    FrameClient again;
    ASSERT_TRUE(again.connect(gateway));
    EXPECT_EQ(levelIn(again.exchange(kReadLevel), kReadLevel), 0);
    EXPECT_EQ(refusalIn(again.exchange(kSetToFactory)), kLevelTooLow);
    EXPECT_EQ(reached(kSetToFactory), 1);
}

// A's factory unlock is A's: after A's write, B's factory writes are refused with
// the controller's own "no factory unlock" and none reaches the controller.
TEST_F(MqttGatewayClients, TheFactoryUnlockIsTheClientsOwn)
{
    startService();
    FrameClient a, b;
    ASSERT_TRUE(a.connect(gateway) && b.connect(gateway));
    const std::optional<ProtoMessage> clock = a.exchange(kReadClock);
    ASSERT_TRUE(clock && clock->len == 6);
    const std::string salt = *SiteConfigText("factory/UnlockSalt");
    uint16_t code = 0xFFFF;
    for (size_t i = 0; i < 6; ++i)
        code = crc16Step(code, clock->data[i]);
    for (const char c : salt)
        code = crc16Step(code, uint8_t(c));
    EXPECT_EQ(levelIn(a.exchange(kFactoryUnlock, {uint8_t(code), uint8_t(code >> 8)}), kFactoryUnlock), 1);
    const std::optional<ProtoMessage> record = a.exchange(kReadFactory);
    ASSERT_TRUE(record && record->len == 40);
    const std::vector<uint8_t> factory(record->data, record->data + 40);
    EXPECT_EQ(commandIn(a.exchange(kWriteFactory, factory)), kWriteFactory);
    EXPECT_EQ(refusalIn(b.exchange(kWriteFactory, factory)), kNotUnlocked);
    EXPECT_EQ(refusalIn(b.exchange(kDeletePasswords)), kNotUnlocked);
    EXPECT_EQ(reached(kWriteFactory), 1);
    EXPECT_EQ(reached(kDeletePasswords), 0);
}

// B sends ExitBoot and erases the flash all through A's firmware update: B waits
// until A is done, and A's update and its verify succeed with the flash as A wrote it.
TEST_F(MqttGatewayClients, AnotherClientCannotBreakAFirmwareUpdate)
{
    startService();
    std::vector<uint8_t> image(8192);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = uint8_t(i * 13 + 7 + i / 256);
    std::string hex = hexrec::ihexLinear(0x0802);
    for (size_t line = 0; line < image.size(); line += 16)
        hex += hexrec::ihex(0, unsigned(line), {image.begin() + long(line), image.begin() + long(line) + 16});
    hex += hexrec::kIhexEnd;
    const QString hexPath = dir.path() + "/firmware.hex";
    {
        QFile file(hexPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(hex));
    }

    std::atomic<bool> done{false};
    std::atomic<int> sent{0};
    std::thread intruder([&] {
        FrameClient b;
        if (!b.connect(gateway))
            return;
        const std::vector<uint8_t> erase{0x00, 0x00, 0x02, 0x08, 0x00, 0x40, 0x00, 0x00};
        while (!done) {
            b.send(gatewayRequest(kExitBoot));
            b.send(gatewayRequest(kFlashErase, erase));
            sent += 2;
            QThread::msleep(20);
        }
    });
    // B is at it before A begins.
    while (sent < 10)
        QThread::msleep(10);
    for (const char *step : {"write", "verify"}) {
        ChildProcess a;
        a.start(QCoreApplication::applicationDirPath() + "/trmctl", trmctl({"flash", step, hexPath}));
        ASSERT_TRUE(a.waitForFinished(kWait * 4));
        EXPECT_EQ(a.exitCode(), 0) << step << ": " << a.readAllStandardError().toStdString();
        EXPECT_FALSE(controller->inBootLoader()) << step;
    }
    done = true;
    intruder.join();
    const std::vector<uint8_t> flash = controller->flashImage();
    ASSERT_GE(flash.size(), image.size() + 1);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));
    EXPECT_EQ(flash[image.size()], 0xFF);
    EXPECT_TRUE(serviceTold("runs a firmware update", kWait));
}

// 16 clients that connect and say nothing: a newcomer is refused (told once a
// minute with a count, however many come) until one of them has been silent for
// 10 s, then it takes the slot of the one silent longest.
TEST_F(MqttGateway, SixteenSilentClientsAndASeventeenthServed)
{
    startService();
    std::vector<std::unique_ptr<FrameClient>> silent;
    for (int i = 0; i < 16; ++i) {
        silent.push_back(std::make_unique<FrameClient>());
        ASSERT_TRUE(silent.back()->connect(gateway));
    }
    // Answered, so the gateway has taken all 16.
    ASSERT_TRUE(silent.back()->exchange(kReadIdentity));
    for (int i = 0; i < 3; ++i) {
        FrameClient early;
        ASSERT_TRUE(early.connect(gateway));
        EXPECT_TRUE(early.closedByPeer(kWait)) << i;
    }
    ASSERT_TRUE(serviceTold("gateway refused 1 client", kWait));

    QThread::msleep(10500);
    FrameClient late;
    ASSERT_TRUE(late.connect(gateway));
    const std::optional<ProtoMessage> reply = late.exchange(kReadIdentity);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->cmd, kReadIdentity);
    // The first connected had been silent longest; the last had spoken since.
    EXPECT_TRUE(silent.front()->closedByPeer(kWait));
    EXPECT_TRUE(serviceTold("its slot goes to", kWait));
    EXPECT_EQ(told.find("gateway refused", told.find("gateway refused") + 1), std::string::npos) << told;
    // On loopback, nothing to warn about.
    EXPECT_EQ(told.find("open beyond this host"), std::string::npos) << told;
    // The two refusals not yet told are told with their count once the minute is over.
    EXPECT_TRUE(serviceTold("gateway refused 2 clients", 75000)) << told;
}
