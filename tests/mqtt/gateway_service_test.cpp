// trm440-mqtt's gateway port as labs use it: the service polls a trm440-sim and
// publishes to a real mosquitto while other clients (trmctl, raw frame clients)
// reach the same controller through the gateway.
#include "gateway_fixture.h"

#include <QThread>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Three raw clients, three trmctl runs and the poller on one controller: each
// reply reaches the client that asked, none is lost, and the state keeps coming.
TEST_F(MqttGateway, ClientsAndThePollerEachGetTheirOwnReplies)
{
    startService();
    subscriber->collect(100);
    const size_t from = subscriber->lines().size();

    const uint16_t commands[] = {0x0001, 0x0003, 0x0302};  // identity, software version, setpoint
    constexpr int kExchanges = 60;
    std::atomic<int> answered[3] = {0, 0, 0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 3; ++c)
        clients.emplace_back([&, c] {
            FrameClient client;
            if (!client.connect(gateway))
                return;
            std::optional<std::string> first;
            for (int i = 0; i < kExchanges; ++i) {
                const std::optional<ProtoMessage> reply = client.exchange(commands[c]);
                if (!reply)
                    continue;
                if (reply->cmd != commands[c] || (first && frameText(*reply) != *first))
                    ++wrong;
                first = frameText(*reply);
                ++answered[c];
            }
        });
    std::vector<std::unique_ptr<ChildProcess>> runs;
    for (const QStringList &arguments :
         {QStringList{"pressure", "--interval", "0.05", "--count", "30"}, QStringList{"info"},
          QStringList{"logs", "list"}}) {
        runs.push_back(std::make_unique<ChildProcess>());
        runs.back()->start(QCoreApplication::applicationDirPath() + "/trmctl", trmctl(arguments));
    }
    for (auto &run : runs) {
        ASSERT_TRUE(run->waitForFinished(kWait * 2));
        EXPECT_EQ(run->exitCode(), 0) << run->arguments().join(' ').toStdString() << "\n"
                                      << run->readAllStandardError().toStdString();
    }
    EXPECT_GE(runs[0]->readAllStandardOutput().count('\n'), 30);
    for (std::thread &client : clients)
        client.join();
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(answered[c], kExchanges) << "client " << c;
    EXPECT_EQ(wrong, 0);

    // The service polled on beside the clients.
    EXPECT_TRUE(subscriber->waitForCount("trm440/pump/state", 3, kWait, from));
    size_t states = 0;
    for (size_t i = from; i < subscriber->lines().size(); ++i) {
        const Subscriber::Line &line = subscriber->lines()[i];
        EXPECT_NE(line.topic, "trm440/pump/availability") << line.payload;
        if (!isState(line))
            continue;
        ++states;
        EXPECT_FALSE(json(line.payload)["in_service"].toBool()) << line.payload;
        EXPECT_TRUE(json(line.payload).contains("in_service"));
    }
    EXPECT_GE(states, 3u);
}

// Garbage, a half frame and a flood on the gateway port: the garbage client is
// closed, the flood is answered at its own pace, and the others keep working.
TEST_F(MqttGateway, GarbageHalfFramesAndFloodsLeaveTheOthersServed)
{
    startService();
    FrameClient garbage, half, flood, steady;
    ASSERT_TRUE(garbage.connect(gateway) && half.connect(gateway) && flood.connect(gateway) &&
                steady.connect(gateway));
    subscriber->collect(100);
    const size_t from = subscriber->lines().size();

    garbage.send(std::vector<uint8_t>(6000, 'x'));
    const std::vector<uint8_t> settingsWrite = gatewayRequest(0x0100, std::vector<uint8_t>(232, 0));
    half.send(std::vector<uint8_t>(settingsWrite.begin(), settingsWrite.begin() + 20));
    constexpr int kFlood = 2000;
    std::vector<uint8_t> many;
    for (int i = 0; i < kFlood; ++i) {
        const std::vector<uint8_t> one = gatewayRequest(0x0200);
        many.insert(many.end(), one.begin(), one.end());
    }
    flood.send(many);

    for (int i = 0; i < 20; ++i) {
        const std::optional<ProtoMessage> reply = steady.exchange(0x0001);
        ASSERT_TRUE(reply) << "exchange " << i;
        EXPECT_EQ(reply->cmd, 0x0001);
    }
    EXPECT_TRUE(garbage.closedByPeer(kReplyWait));
    EXPECT_TRUE(serviceTold("bytes without a valid frame", kWait));

    // Every flooded request is answered, in order, at the pace of the line.
    int floodAnswered = 0;
    while (floodAnswered < kFlood) {
        const std::optional<ProtoMessage> reply = flood.reply(kWait);
        if (!reply)
            break;
        EXPECT_EQ(reply->cmd, 0x0200);
        ++floodAnswered;
    }
    EXPECT_EQ(floodAnswered, kFlood);

    // The half frame is given up once its client paused in it (half a second);
    // the client's next request is answered.
    QThread::msleep(600);
    const std::optional<ProtoMessage> late = half.exchange(0x0003);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->cmd, 0x0003);

    // The service polled on through all of it, online throughout.
    EXPECT_TRUE(subscriber->waitForCount("trm440/pump/state", 3, kWait, from));
    EXPECT_EQ(subscriber->count("trm440/pump/availability", from), 0u);
}

// A client that goes away in the middle of a firmware update: the poller stays
// away (in_service, still online) until the time-out, then polls again; the
// controller answers its polls once it runs its application again.
TEST_F(MqttGateway, ClientGoneMidFirmwareUpdate)
{
    startService("service_timeout=2\n");
    subscriber->collect(100);
    const size_t from = subscriber->lines().size();
    {
        FrameClient program;
        ASSERT_TRUE(program.connect(gateway));
        const std::optional<ProtoMessage> restarting = program.exchange(0xFF00);
        ASSERT_TRUE(restarting);
        EXPECT_EQ(restarting->data[0], 0);
    }
    // Connected again after the restart, as the program does.
    QThread::msleep(1000);
    FrameClient again;
    ASSERT_TRUE(again.connect(gateway));
    std::optional<ProtoMessage> inBootLoader;
    for (int attempt = 0; attempt < 3 && !inBootLoader; ++attempt)
        inBootLoader = again.exchange(0xFF00);
    ASSERT_TRUE(inBootLoader);
    EXPECT_EQ(inBootLoader->data[0], 1);
    const std::vector<uint8_t> erase{0x00, 0x00, 0x02, 0x08, 0x00, 0x40, 0x00, 0x00};
    const std::optional<ProtoMessage> erased = again.exchange(0xFF01, erase);
    ASSERT_TRUE(erased);
    EXPECT_EQ(erased->cmd, 0xFF01);
    const int paused = subscriber->waitFor(
        [](const std::string &t, const std::string &payload) {
            return t == "trm440/pump/state" && json(payload)["in_service"].toBool();
        },
        kWait, from);
    ASSERT_GE(paused, 0);
    again.close();

    ASSERT_TRUE(serviceTold("a firmware update of gateway client", kWait));
    ASSERT_TRUE(serviceTold("timed out after its client left: polling resumes", kWait));
    // Until then the controller stayed online; its held samples said in_service.
    subscriber->collect(100);
    const size_t released = subscriber->lines().size();
    EXPECT_EQ(subscriber->count("trm440/pump/availability", from), 0u);
    for (size_t i = size_t(paused); i < released; ++i) {
        if (isState(subscriber->lines()[i]))
            EXPECT_TRUE(json(subscriber->lines()[i].payload)["in_service"].toBool());
    }

    // The boot loader does not answer the poll: offline, until someone brings
    // the controller back into its application.
    const int offline = subscriber->waitFor("trm440/pump/availability", "offline", kWait, from);
    ASSERT_GE(offline, 0);
    FrameClient rescuer;
    ASSERT_TRUE(rescuer.connect(gateway));
    std::optional<ProtoMessage> leaving;
    for (int attempt = 0; attempt < 5 && !leaving; ++attempt)
        leaving = rescuer.exchange(0xFF06);
    ASSERT_TRUE(leaving);
    const int online = subscriber->waitFor("trm440/pump/availability", "online", kWait * 2, size_t(offline));
    ASSERT_GE(online, 0);
    const int polled = subscriber->waitFor(
        [](const std::string &t, const std::string &payload) {
            return t == "trm440/pump/state" && json(payload).contains("in_service") &&
                   !json(payload)["in_service"].toBool();
        },
        kWait, size_t(online));
    EXPECT_GE(polled, 0);
}
