// trm440-mqtt left to run for months: a comma locale, a quick end on SIGTERM with
// controllers that never answer, a flood of the controller's own text, Home
// Assistant discovery, and errors that name what is at fault.
#include "mqtt/readings.h"
#include "simulator.h"
#include "support/child_process.h"
#include "support/comma_locale.h"
#include "support/mqtt_parts.h"
#include "support/netns.h"
#include "support/silent_peers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {
constexpr int kWait = 15000;  // ms; every wait is bounded

bool toolsPresent()
{
    return !QStandardPaths::findExecutable("mosquitto").isEmpty() &&
           !QStandardPaths::findExecutable("mosquitto_sub").isEmpty();
}

long residentKb(qint64 pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

class MqttUnattended : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!toolsPresent())
            GTEST_SKIP() << "mosquitto is not installed (scripts/install-deps.sh installs it)";
        ASSERT_TRUE(dir.isValid());
    }

    void TearDown() override
    {
        if (service.state() != QProcess::NotRunning) {
            service.kill();
            service.waitForFinished(kWait);
        }
    }

    QString writeConfig(const std::string &text)
    {
        const QString path = dir.path() + "/trm440-mqtt.ini";
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(text));
        return path;
    }

    std::string brokerSection(const Broker &broker, const std::string &extra = {}) const
    {
        return "[broker]\nhost=127.0.0.1\nport=" + std::to_string(broker.port()) + "\nclient_id=test\n" + extra;
    }

    void start(const std::string &config, const std::string &locale = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!locale.empty()) {
            environment.insert("LC_ALL", QString::fromStdString(locale));
            environment.insert("LANG", QString::fromStdString(locale));
        }
        service.setProcessEnvironment(environment);
        service.setProcessChannelMode(QProcess::MergedChannels);
        service.start(QCoreApplication::applicationDirPath() + "/trm440-mqtt", {"--config", writeConfig(config)});
        ASSERT_TRUE(service.waitForStarted(kWait));
    }

    std::string output()
    {
        while (service.waitForReadyRead(300)) {
        }
        told += service.readAll().toStdString();
        return told;
    }

    QTemporaryDir dir;
    ChildProcess service;
    std::string told;
};
}

// Under a comma locale the configuration's "0.5" is still half a second, and the
// state's numbers are JSON numbers.
TEST_F(MqttUnattended, CommaLocaleKeepsTheDecimalPoint)
{
    ASSERT_TRUE(commaLocalePresent()) << kCommaLocale << " is missing: scripts/install-deps.sh makes it";
    Broker broker(dir.path());
    ASSERT_TRUE(broker.start());
    auto sim = SimProcess::tcp();
    ASSERT_TRUE(sim->start());
    Subscriber subscriber(broker.port());
    start(brokerSection(broker) + "[controller a]\nhost=127.0.0.1\ntcp_port=" + std::to_string(sim->port()) +
              "\ninterval=0.5\n",
          kCommaLocale);
    const int first = subscriber.waitFor(
        [](const std::string &topic, const std::string &) { return topic == "trm440/a/state"; }, kWait);
    ASSERT_GE(first, 0) << output();
    const QJsonObject state =
        QJsonDocument::fromJson(QByteArray::fromStdString(subscriber.lines()[size_t(first)].payload)).object();
    EXPECT_TRUE(state["pressure"].isDouble());
    EXPECT_TRUE(state["setpoint"].isDouble());
}

// Two controllers that never answer hold their pollers in the probes (about 17 s
// each); SIGTERM cancels them: nothing more is asked of the silent controllers
// after it, the service ends by itself, every controller offline.
TEST_F(MqttUnattended, SigtermEndsTheProbesOfSilentSerialControllers)
{
    Broker broker(dir.path());
    ASSERT_TRUE(broker.start());
    SilentPty silent1, silent2;
    ASSERT_FALSE(silent1.device().empty());
    ASSERT_FALSE(silent2.device().empty());
    auto a = SimProcess::tcp();
    auto b = SimProcess::tcp();
    ASSERT_TRUE(a->start() && b->start());
    Subscriber subscriber(broker.port());
    start(brokerSection(broker) + "[controller s1]\nserial=" + silent1.device() + "\n[controller s2]\nserial=" +
          silent2.device() + "\n[controller a]\nhost=127.0.0.1\ntcp_port=" + std::to_string(a->port()) +
          "\ninterval=0.3\n[controller b]\nhost=127.0.0.1\ntcp_port=" + std::to_string(b->port()) +
          "\ninterval=0.3\n");
    ASSERT_GE(subscriber.waitFor("trm440/a/availability", "online", kWait), 0) << output();
    ASSERT_GE(subscriber.waitFor("trm440/b/availability", "online", kWait), 0);
    ASSERT_TRUE(subscriber.waitForCount("trm440/a/state", 3, kWait));
    // The serial pollers are in their probes: each has asked its controller.
    for (SilentPty *silent : {&silent1, &silent2}) {
        std::string sent;
        while (requestsIn(sent) == 0)
            sent += silent->takeSent();
    }
    for (SilentPty *silent : {&silent1, &silent2})
        silent->takeSent();  // what came before the signal

    service.terminate();
    ASSERT_TRUE(service.waitForFinished(kWait)) << "a probe of 17 s outlasts this wait";
    // At most the request on its way when the signal came, and no attempt after it.
    EXPECT_LE(requestsIn(silent1.takeSent()), 2u) << output();
    EXPECT_LE(requestsIn(silent2.takeSent()), 2u);
    EXPECT_EQ(service.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(service.exitCode(), 0);
    const std::vector<std::string> retained = retainedMessages(broker.port());
    for (const char *name : {"s1", "s2", "a", "b"}) {
        const std::string line = std::string("trm440/") + name + "/availability offline";
        EXPECT_NE(std::find(retained.begin(), retained.end(), line), retained.end()) << name;
    }
}

// 10 MB of the controller's own text: the service's memory stays flat, and the
// lines it reads arrive whole on trm440/<name>/messages.
TEST_F(MqttUnattended, TextFloodStaysBoundedAndArrivesOnMessages)
{
    Broker broker(dir.path());
    ASSERT_TRUE(broker.start());
    SimOptions options;
    options.tcpPort = -1;
    options.serial = true;
    Simulator sim(options);
    ASSERT_TRUE(sim.start()) << sim.error();
    Subscriber subscriber(broker.port());
    start(brokerSection(broker) + "[controller flood]\nserial=" + sim.serialDevice() + "\ninterval=0.1\n");
    ASSERT_GE(subscriber.waitFor("trm440/flood/availability", "online", kWait), 0) << output();

    constexpr int kLineLength = 100;
    constexpr int kLinesPerChunk = 1000;
    constexpr int kChunks = 100;  // 10 MB
    const auto chunk = [&](int number) {
        std::string text;
        for (int i = 0; i < kLinesPerChunk; ++i) {
            std::string line = "line " + std::to_string(number * kLinesPerChunk + i) + " ";
            line.resize(kLineLength - 2, 'x');
            text += line + "\r\n";
        }
        return text;
    };
    // Resident memory once the first half went through (buffers at their working size).
    long warm = 0;
    for (int n = 0; n < kChunks; ++n) {
        sim.sendSerialText(chunk(n));
        if (n == kChunks / 2) {
            ASSERT_TRUE(subscriber.waitForCount("trm440/flood/messages", 1, kWait));
            warm = residentKb(service.processId());
        }
        QThread::msleep(20);
    }
    // The end marker comes after the whole flood on the line.
    int end = -1;
    for (int tries = 0; tries < 60 && end < 0; ++tries) {
        sim.sendSerialText("flood end\r\n");
        end = subscriber.waitFor("trm440/flood/messages", "flood end", 500);
    }
    ASSERT_GE(end, 0) << output();
    const long after = residentKb(service.processId());
#ifndef __SANITIZE_ADDRESS__
    // AddressSanitizer keeps freed memory in quarantine: there resident memory tells nothing.
    EXPECT_LT(after - warm, 2 * 1024) << "resident " << warm << " kB, then " << after << " kB";
#endif
    std::printf("resident after 5 MB: %ld kB, after 10 MB: %ld kB\n", warm, after);

    const QRegularExpression whole("^line \\d+ x+$");
    size_t lines = 0;
    for (const Subscriber::Line &line : subscriber.lines()) {
        if (line.topic != "trm440/flood/messages" || line.payload == "flood end")
            continue;
        ++lines;
        EXPECT_TRUE(whole.match(QString::fromStdString(line.payload)).hasMatch()) << line.payload;
        EXPECT_EQ(line.payload.size(), size_t(kLineLength - 2));
    }
    EXPECT_GT(lines, size_t(kLinesPerChunk)) << "the lines arrive";
}

// Home Assistant discovery: a retained config message per entity, on the topics
// and with the fields its MQTT discovery schema names, pointing at the
// controller's own state and availability topics.
TEST_F(MqttUnattended, HomeAssistantDiscoveryMessagesFollowTheSchema)
{
    Broker broker(dir.path());
    ASSERT_TRUE(broker.start());
    auto sim = SimProcess::tcp();
    ASSERT_TRUE(sim->start());
    Subscriber subscriber(broker.port());
    start(brokerSection(broker, "discovery=homeassistant\n") + "[controller pump.1]\nhost=127.0.0.1\ntcp_port=" +
          std::to_string(sim->port()) + "\ninterval=0.3\n");
    ASSERT_GE(subscriber.waitFor("trm440/pump.1/availability", "online", kWait), 0) << output();
    const int stateLine = subscriber.waitFor(
        [](const std::string &topic, const std::string &) { return topic == "trm440/pump.1/state"; }, kWait);
    ASSERT_GE(stateLine, 0);
    const QJsonObject state =
        QJsonDocument::fromJson(QByteArray::fromStdString(subscriber.lines()[size_t(stateLine)].payload)).object();

    // <prefix>/<component>/<node_id>/<object_id>/config, ids of [a-zA-Z0-9_-].
    const QRegularExpression topicForm("^homeassistant/sensor/[a-zA-Z0-9_-]+/[a-zA-Z0-9_-]+/config$");
    const QRegularExpression template_("^\\{\\{ value_json\\.([a-z_]+) \\}\\}$");
    std::map<std::string, QJsonObject> configs;
    for (const std::string &line : retainedMessages(broker.port(), {"-t", "homeassistant/#"})) {
        const size_t blank = line.find(' ');
        const std::string topic = line.substr(0, blank);
        if (topic.rfind("homeassistant/", 0) != 0)
            continue;
        EXPECT_TRUE(topicForm.match(QString::fromStdString(topic)).hasMatch()) << topic;
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line.substr(blank + 1)), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << line;
        configs[topic] = document.object();
    }
    const std::string node = "homeassistant/sensor/trm440_pump_1/";
    for (const char *entity : {"pressure", "setpoint", "mode", "state"})
        EXPECT_EQ(configs.count(node + entity + "/config"), 1u) << entity;
    EXPECT_EQ(configs.size(), 4u);

    std::vector<QString> uniqueIds;
    for (const auto &[topic, config] : configs) {
        for (const char *key : {"name", "unique_id", "state_topic", "value_template", "availability",
                                "availability_mode", "device"})
            EXPECT_TRUE(config.contains(key)) << topic << " lacks " << key;
        EXPECT_FALSE(config.contains("availability_topic")) << topic << ": the list or the topic, not both";
        EXPECT_EQ(config["state_topic"].toString(), "trm440/pump.1/state");
        // Available while both the service and the controller are.
        EXPECT_EQ(config["availability_mode"].toString(), "all");
        QStringList availability;
        for (const QJsonValue &entry : config["availability"].toArray()) {
            availability << entry["topic"].toString();
            EXPECT_EQ(entry["payload_available"].toString(), "online");
            EXPECT_EQ(entry["payload_not_available"].toString(), "offline");
        }
        EXPECT_EQ(availability, QStringList({"trm440/bridge/state", "trm440/pump.1/availability"})) << topic;
        const QJsonObject device = config["device"].toObject();
        EXPECT_TRUE(device["identifiers"].isArray() && !device["identifiers"].toArray().isEmpty()) << topic;
        EXPECT_FALSE(device["name"].toString().isEmpty());
        EXPECT_EQ(device["sw_version"].toString(), "V1.22") << topic;
        EXPECT_EQ(device["via_device"].toString(), "trm440_bridge_test") << topic;
        // The template reads a field the state message has.
        const QRegularExpressionMatch field = template_.match(config["value_template"].toString());
        ASSERT_TRUE(field.hasMatch()) << topic;
        EXPECT_TRUE(state.contains(field.captured(1))) << topic;
        uniqueIds.push_back(config["unique_id"].toString());
        if (config["device_class"].toString() == "pressure") {
            EXPECT_EQ(config["unit_of_measurement"].toString(), "mbar") << topic;
            EXPECT_EQ(config["state_class"].toString(), "measurement") << topic;
        }
    }
    std::sort(uniqueIds.begin(), uniqueIds.end());
    EXPECT_EQ(std::unique(uniqueIds.begin(), uniqueIds.end()), uniqueIds.end()) << "unique ids differ";
    EXPECT_EQ(configs[node + "pressure/config"]["device_class"].toString(), "pressure");
    const std::vector<std::string> retained = retainedMessages(broker.port());
    EXPECT_NE(std::find(retained.begin(), retained.end(), "trm440/bridge/state online"), retained.end());

    // The service gone, the bridge is offline: its will, or its own goodbye.
    service.terminate();
    ASSERT_TRUE(service.waitForFinished(kWait));
    const std::vector<std::string> after = retainedMessages(broker.port());
    EXPECT_NE(std::find(after.begin(), after.end(), "trm440/bridge/state offline"), after.end());
}

// A controller that leaves the configuration leaves Home Assistant: the service
// clears the configs it announced for it. Another service's (another client id)
// stay, and so do those of the controllers still served.
TEST_F(MqttUnattended, DiscoveryOfAControllerThatLeftIsCleared)
{
    Broker broker(dir.path());
    ASSERT_TRUE(broker.start());
    auto sim = SimProcess::tcp();
    ASSERT_TRUE(sim->start());
    const std::string lines = "host=127.0.0.1\ntcp_port=" + std::to_string(sim->port()) + "\ninterval=0.3\n";
    const auto runOnce = [&](const std::string &clientId, const std::vector<std::string> &names) {
        std::string config = "[broker]\nhost=127.0.0.1\nport=" + std::to_string(broker.port()) +
                             "\nclient_id=" + clientId + "\ndiscovery=homeassistant\n";
        for (const std::string &name : names)
            config += "[controller " + name + "]\n" + lines;
        Subscriber subscriber(broker.port());
        start(config);
        for (const std::string &name : names)
            EXPECT_GE(subscriber.waitFor("trm440/" + name + "/availability", "online", kWait), 0) << output();
        service.terminate();
        EXPECT_TRUE(service.waitForFinished(kWait));
    };
    // One simulator takes one client at a time: the services take turns.
    runOnce("other", {"foreign"});
    runOnce("test", {"kept", "left"});
    const auto configs = [&] {
        std::set<std::string> nodes;
        for (const std::string &line : retainedMessages(broker.port(), {"-t", "homeassistant/#"}))
            if (line.rfind("homeassistant/sensor/", 0) == 0 && line.find(' ') != std::string::npos)
                nodes.insert(line.substr(0, line.find(' ')));
        return nodes;
    };
    const std::set<std::string> before = configs();
    for (const char *node : {"trm440_foreign", "trm440_kept", "trm440_left"})
        EXPECT_EQ(before.count(std::string("homeassistant/sensor/") + node + "/pressure/config"), 1u) << node;
    EXPECT_EQ(before.size(), 12u);

    Subscriber subscriber(broker.port());
    start(brokerSection(broker, "discovery=homeassistant\n") + "[controller kept]\n" + lines);
    ASSERT_GE(subscriber.waitFor("trm440/kept/availability", "online", kWait), 0) << output();
    EXPECT_NE(output().find("the Home Assistant entities of trm440_left, a controller no longer served, are removed"),
              std::string::npos)
        << output();
    std::set<std::string> expected;
    for (const std::string node : {"trm440_foreign", "trm440_kept"})
        for (const char *entity : {"pressure", "setpoint", "mode", "state"})
            expected.insert("homeassistant/sensor/" + node + "/" + entity + "/config");
    EXPECT_EQ(configs(), expected);
}

// Without the setting nothing is announced.
TEST_F(MqttUnattended, NoDiscoveryUnlessAskedFor)
{
    Broker broker(dir.path());
    ASSERT_TRUE(broker.start());
    auto sim = SimProcess::tcp();
    ASSERT_TRUE(sim->start());
    Subscriber subscriber(broker.port());
    start(brokerSection(broker) + "[controller a]\nhost=127.0.0.1\ntcp_port=" + std::to_string(sim->port()) + "\n");
    ASSERT_GE(subscriber.waitFor("trm440/a/availability", "online", kWait), 0) << output();
    for (const std::string &line : retainedMessages(broker.port(), {"-t", "homeassistant/#"}))
        EXPECT_NE(line.rfind("homeassistant/", 0), 0u) << line;
}

// Faults of the configuration are told in one line naming the file or the value,
// without the usage text; a FIFO at a file's place does not hang the start.
TEST_F(MqttUnattended, ConfigurationFaultsNameTheFileInOneLine)
{
    Broker broker(dir.path());
    const std::string folder = dir.path().toStdString();
    ASSERT_EQ(mkfifo((folder + "/fifo").c_str(), 0600), 0);
    {
        std::ofstream big(folder + "/big");
        big << "user\n" << std::string(5000, 'p') << "\n";
    }
    ASSERT_EQ(chmod((folder + "/big").c_str(), 0600), 0);
    {
        std::ofstream key(folder + "/open.key");
        key << "-----BEGIN PRIVATE KEY-----\n";
    }
    ASSERT_EQ(chmod((folder + "/open.key").c_str(), 0644), 0);
    {
        std::ofstream cert(folder + "/c.crt");
        cert << "x\n";
    }
    const std::string controller = "[controller a]\nhost=127.0.0.1\n";
    const struct {
        std::string extra;
        std::string told;
    } cases[] = {
        {"ca_file=missing.crt\n", folder + "/missing.crt: cannot be read (No such file or directory)"},
        {"credentials=fifo\n", folder + "/fifo: is not a regular file"},
        {"credentials=big\n", folder + "/big: is larger than 4096 bytes"},
        {"ca_file=c.crt\ncert_file=c.crt\nkey_file=open.key\n",
         folder + "/open.key: other users may read or change it; allow only its owner (chmod 600)"},
        {"discovery=hass\n", "\"hass\" is not a valid discovery"},
    };
    for (const auto &c : cases) {
        told.clear();
        start(brokerSection(broker, c.extra) + controller);
        ASSERT_TRUE(service.waitForFinished(kWait)) << c.extra;
        EXPECT_EQ(service.exitCode(), 2) << c.extra;
        const std::string text = output();
        EXPECT_NE(text.find(c.told), std::string::npos) << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << "one line: " << text;
        EXPECT_EQ(text.find("Usage"), std::string::npos) << text;
    }
}

// Faults found before serving end the service with status 2 and one line naming
// the address or the file: a gateway port that cannot be had (in use, or an
// address not of this host), a configuration that is no regular file, or one
// with no controller (the packaged example). Nothing hangs, and no controller
// is polled meanwhile.
TEST_F(MqttUnattended, StartUpFaultsEndTheServiceWithStatusTwo)
{
    Broker broker(dir.path());
    ASSERT_TRUE(broker.start()) << broker.log().toStdString();
    std::unique_ptr<SimProcess> sim = SimProcess::tcp();
    ASSERT_TRUE(sim->start());
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    const std::string inUse = "127.0.0.1:" + std::to_string(taken.serverPort());
    const std::string healthy = "[controller a]\nhost=127.0.0.1\ntcp_port=" + std::to_string(sim->port()) + "\n";
    const std::string folder = dir.path().toStdString();
    ASSERT_EQ(mkfifo((folder + "/fifo.ini").c_str(), 0600), 0);
    const QString packaged = QStringLiteral(TRM_SOURCE_DIR "/packaging/trm440-mqtt.ini");
    const struct {
        std::string text;  // written to the configuration file, else config is taken as it is
        QString config;
        std::string told;
    } cases[] = {
        {brokerSection(broker) + healthy + "[controller b]\nhost=127.0.0.1\ngateway=" + inUse + "\n", {},
         "b: gateway " + inUse + ": Address already in use"},
        // An address of the documentation range, on no interface here: nothing is sent to it.
        {brokerSection(broker) + healthy + "gateway=192.0.2.1:4100\n", {},
         "a: gateway 192.0.2.1:4100: Cannot assign requested address"},
        {{}, QString::fromStdString(folder + "/fifo.ini"), folder + "/fifo.ini: is not a regular file"},
        {{}, dir.path(), folder + ": is not a regular file"},
        {{}, packaged, packaged.toStdString() + ": no [controller NAME] section (nor [discover])"},
    };
    for (const auto &c : cases) {
        told.clear();
        service.setProcessChannelMode(QProcess::MergedChannels);
        const QString config = c.text.empty() ? c.config : writeConfig(c.text);
        service.start(QCoreApplication::applicationDirPath() + "/trm440-mqtt", {"--config", config});
        ASSERT_TRUE(service.waitForStarted(kWait));
        ASSERT_TRUE(service.waitForFinished(kWait)) << c.told;
        EXPECT_EQ(service.exitStatus(), QProcess::NormalExit) << c.told;
        EXPECT_EQ(service.exitCode(), 2) << c.told;
        const std::string text = output();
        EXPECT_EQ(text, "trm440-mqtt: " + c.told + "\n");
    }
    EXPECT_TRUE(retainedMessages(broker.port()).empty());
}

// A gateway bound to an address other hosts reach is warned about at the start,
// once; one on loopback is not. In a network namespace of the test's own.
TEST_F(MqttUnattended, AGatewayOpenBeyondThisHostIsWarnedAbout)
{
    TestNetwork net;
    if (!net.ok())
        GTEST_SKIP() << net.error();
    const std::string open = std::string(TestNetwork::kPcAddress) + ":4100";
    const QString config = writeConfig("[broker]\nhost=127.0.0.1\nport=1\n[controller a]\nhost=" +
                                       std::string(TestNetwork::kDeviceAddress) + "\ngateway=" + open +
                                       "\n[controller b]\nhost=" + TestNetwork::kDeviceAddress +
                                       "\ngateway=127.0.0.1:4101\n");
    service.setProcessChannelMode(QProcess::MergedChannels);
    service.start("ip", {"netns", "exec", QString::fromStdString(net.pc()),
                         QCoreApplication::applicationDirPath() + "/trm440-mqtt", "--config", config});
    ASSERT_TRUE(service.waitForStarted(kWait));
    const std::string warning = "a: gateway " + open + " is open beyond this host: whoever reaches it reads the "
                                "controller and runs every command that needs no password";
    QElapsedTimer timer;
    timer.start();
    while (told.find("serving 2 controllers") == std::string::npos && timer.elapsed() < kWait) {
        service.waitForReadyRead(100);
        told += service.readAll().toStdString();
    }
    service.terminate();
    ASSERT_TRUE(service.waitForFinished(kWait));
    const std::string text = output();
    ASSERT_NE(text.find(warning), std::string::npos) << text;
    EXPECT_EQ(text.find(warning, text.find(warning) + 1), std::string::npos) << text;
    EXPECT_EQ(text.find("b: gateway"), std::string::npos) << text;
}

// The controller's texts are Latin-1, as the program shows them.
TEST(MqttReadings, InfoTextsAreLatin1)
{
    InfoSample info;
    info.version = "TR441 SV1.22 \xB5";
    info.notice = "(c) QW \xE9t\xE9";
    info.hardware = "HW\xB2";
    const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(infoJson(info))).object();
    EXPECT_EQ(object["version"].toString(), QString::fromUtf8("TR441 SV1.22 \u00B5"));
    EXPECT_EQ(object["notice"].toString(), QString::fromUtf8("(c) QW \u00E9t\u00E9"));
    EXPECT_EQ(object["hardware"].toString(), QString::fromUtf8("HW\u00B2"));
}
