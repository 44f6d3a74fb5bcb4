// trm440-mqtt's gateway port as labs use it: the service polls a trm440-sim and
// publishes to a real mosquitto while other clients (trmctl, raw frame clients)
// reach the same controller through the gateway.
#include "mqtt/gateway_frames.h"
#include "support/child_process.h"
#include "support/mqtt_parts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {
constexpr int kWait = 15000;  // ms; every wait is bounded
constexpr int kReplyWait = 3000;

bool toolsPresent()
{
    return !QStandardPaths::findExecutable("mosquitto").isEmpty() &&
           !QStandardPaths::findExecutable("mosquitto_sub").isEmpty();
}

QJsonObject json(const std::string &payload)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(payload)).object();
}

std::vector<uint8_t> request(uint16_t cmd, const std::vector<uint8_t> &payload = {})
{
    ProtoMessage msg{};
    msg.dest = kNodeController;
    msg.cmd = cmd;
    msg.len = uint16_t(payload.size());
    std::copy(payload.begin(), payload.end(), msg.data);
    return frameBytes(msg);
}

// A client that speaks frames to the gateway, as the program does.
class FrameClient {
public:
    bool connect(unsigned port)
    {
        socket_.connectToHost("127.0.0.1", quint16(port));
        return socket_.waitForConnected(kWait);
    }
    void send(const std::vector<uint8_t> &bytes)
    {
        socket_.write(reinterpret_cast<const char *>(bytes.data()), qint64(bytes.size()));
        socket_.waitForBytesWritten(kWait);
    }
    // The next reply frame, or nothing within timeoutMs.
    std::optional<ProtoMessage> reply(int timeoutMs = kReplyWait)
    {
        QElapsedTimer timer;
        timer.start();
        while (got_.empty() && timer.elapsed() < timeoutMs) {
            if (socket_.bytesAvailable() == 0 && !socket_.waitForReadyRead(int(timeoutMs - timer.elapsed())))
                break;
            const QByteArray bytes = socket_.readAll();
            std::vector<ProtoMessage> frames;
            framer_.feed(reinterpret_cast<const uint8_t *>(bytes.data()), size_t(bytes.size()), frames);
            got_.insert(got_.end(), frames.begin(), frames.end());
        }
        if (got_.empty())
            return std::nullopt;
        const ProtoMessage first = got_.front();
        got_.pop_front();
        return first;
    }
    std::optional<ProtoMessage> exchange(uint16_t cmd, const std::vector<uint8_t> &payload = {})
    {
        send(request(cmd, payload));
        return reply();
    }
    // Whether the gateway closed the connection within timeoutMs.
    bool closedByPeer(int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (socket_.state() == QAbstractSocket::ConnectedState && timer.elapsed() < timeoutMs) {
            socket_.waitForReadyRead(100);
            socket_.readAll();
        }
        return socket_.state() != QAbstractSocket::ConnectedState;
    }
    void close() { socket_.abort(); }

private:
    QTcpSocket socket_;
    RequestFramer framer_;  // replies are frames like any other
    std::deque<ProtoMessage> got_;
};

std::string text(const ProtoMessage &msg) { return std::string(reinterpret_cast<const char *>(msg.data), msg.len); }

class MqttGateway : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!toolsPresent())
            GTEST_SKIP() << "mosquitto is not installed (scripts/install-deps.sh installs it)";
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(broker.start()) << broker.log().toStdString();
        ASSERT_TRUE(sim->start());
        subscriber = std::make_unique<Subscriber>(broker.port());
        ASSERT_TRUE(subscriber->started());
        gateway = freeLoopbackPort();
    }

    void TearDown() override
    {
        if (service.state() == QProcess::NotRunning)
            return;
        service.terminate();
        if (!service.waitForFinished(kWait)) {
            ADD_FAILURE() << "trm440-mqtt did not end on SIGTERM";
            service.kill();
            service.waitForFinished(kWait);
        }
    }

    void startService(const std::string &extra = {})
    {
        const std::string text = "[broker]\nhost=127.0.0.1\nport=" + std::to_string(broker.port()) +
                                 "\nclient_id=test\n\n[controller pump]\nhost=127.0.0.1\ntcp_port=" +
                                 std::to_string(sim->port()) + "\ninterval=0.3\ngateway=127.0.0.1:" +
                                 std::to_string(gateway) + "\n" + extra;
        const QString path = dir.path() + "/trm440-mqtt.ini";
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(text));
        file.close();
        service.setProcessChannelMode(QProcess::MergedChannels);
        service.start(QCoreApplication::applicationDirPath() + "/trm440-mqtt", {"--config", path});
        ASSERT_TRUE(service.waitForStarted(kWait));
        ASSERT_GE(subscriber->waitFor("trm440/pump/availability", "online", kWait), 0);
    }

    // Waits until the service has told a line containing part; false after timeoutMs.
    bool serviceTold(const std::string &part, int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (told.find(part) == std::string::npos && timer.elapsed() < timeoutMs) {
            service.waitForReadyRead(100);
            told += service.readAll().toStdString();
        }
        return told.find(part) != std::string::npos;
    }

    QStringList trmctl(const QStringList &arguments) const
    {
        return arguments + QStringList{"--host", "127.0.0.1", "--tcp-port", QString::number(gateway)};
    }

    QTemporaryDir dir;
    Broker broker{dir.path()};
    std::unique_ptr<SimProcess> sim = SimProcess::tcp();
    std::unique_ptr<Subscriber> subscriber;
    ChildProcess service;
    unsigned gateway = 0;
    std::string told;
};

bool isState(const Subscriber::Line &line) { return line.topic == "trm440/pump/state"; }
}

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
                if (reply->cmd != commands[c] || (first && text(*reply) != *first))
                    ++wrong;
                first = text(*reply);
                ++answered[c];
            }
        });
    std::vector<std::unique_ptr<QProcess>> runs;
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

    subscriber->collect(700);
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
    const std::vector<uint8_t> settingsWrite = request(0x0100, std::vector<uint8_t>(232, 0));
    half.send(std::vector<uint8_t>(settingsWrite.begin(), settingsWrite.begin() + 20));
    constexpr int kFlood = 2000;
    std::vector<uint8_t> many;
    for (int i = 0; i < kFlood; ++i) {
        const std::vector<uint8_t> one = request(0x0200);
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
