// trm440-mqtt as a lab runs it: a separate process between trm440-sim
// controllers (TCP and a pseudo-terminal) and a real mosquitto broker on
// loopback, watched through mosquitto_sub.
#include "support/child_process.h"
#include "support/mqtt_parts.h"

#include "simulator.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {
// An upper limit, not a sleep: a wait whose condition is met returns earlier. It also sets the
// range allowed for the simulator's operating time in the first test, so raising it loosens that
// check.
constexpr int kWait = 15000;  // ms; every wait is bounded

bool toolsPresent()
{
    return !QStandardPaths::findExecutable("mosquitto").isEmpty() &&
           !QStandardPaths::findExecutable("mosquitto_sub").isEmpty();
}

// topic("pump-1", "state") gives "trm440/pump-1/state".
std::string topic(const std::string &name, const char *leaf) { return "trm440/" + name + "/" + leaf; }

// A payload that is not a JSON object gives an empty object rather than a failure, and a missing
// key then reads as "", 0 or false. Tests that expect such a value must check that the key is
// there as well.
QJsonObject json(const std::string &payload)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(payload)).object();
}

class MqttService : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping here keeps the test body from running, but TearDown still runs; stopService
        // then returns at once because nothing was started.
        if (!toolsPresent())
            GTEST_SKIP() << "mosquitto is not installed (scripts/install-deps.sh installs it)";
        ASSERT_TRUE(dir.isValid());
    }

    void TearDown() override { stopService(); }

    // Writes the configuration for the broker and the controllers given as
    // (name, section lines) and starts the service on it.
    void startService(Broker &broker, const std::vector<std::pair<std::string, std::string>> &controllers,
                      const std::string &brokerExtra = {}, QStringList launcher = {})
    {
        std::string text = "[broker]\nhost=127.0.0.1\nport=" + std::to_string(broker.port()) +
                           "\nclient_id=test\n" + brokerExtra;
        for (const auto &[name, lines] : controllers)
            text += "\n[controller " + name + "]\n" + lines + "interval=0.3\n";
        const QString path = dir.path() + "/trm440-mqtt.ini";
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(text));
        file.close();
        service.setProcessChannelMode(QProcess::MergedChannels);
        const QString program = QCoreApplication::applicationDirPath() + "/trm440-mqtt";
        if (launcher.isEmpty())
            service.start(program, {"--config", path});
        else {
            const QString shell = launcher.takeFirst();
            service.start(shell, launcher + QStringList{program, "--config", path});
        }
        ASSERT_TRUE(service.waitForStarted(kWait));
    }

    // May be called more than once: a service that has already ended, or was never started, is
    // left alone. The TLS test uses this to stop the service between two runs, and TearDown calls
    // it again.
    void stopService()
    {
        if (service.state() == QProcess::NotRunning)
            return;
        service.terminate();
        if (!service.waitForFinished(kWait)) {
            ADD_FAILURE() << "trm440-mqtt did not end on SIGTERM";
            // Without this the process would still be running, and the same QProcess could not be
            // started again.
            service.kill();
            service.waitForFinished(kWait);
        }
    }

    // Has no interval line, because startService adds one to every section.
    std::string tcpLines(const SimProcess &sim) const
    {
        return "host=127.0.0.1\ntcp_port=" + std::to_string(sim.port()) + "\n";
    }

    // n simulators on loopback, as the controllers c0, c1, …
    void startFleet(int n)
    {
        for (int i = 0; i < n; ++i) {
            fleetSims.push_back(SimProcess::tcp());
            ASSERT_TRUE(fleetSims.back()->start());
            fleet.push_back({"c" + std::to_string(i), tcpLines(*fleetSims.back())});
        }
    }

    // What the service told on stderr so far.
    std::string serviceErrors()
    {
        // Reads until the service has been silent for 300 ms or has ended. A service that kept
        // writing at shorter gaps would hold this loop, so it suits a service that tells only
        // events.
        while (service.waitForReadyRead(300)) {
        }
        // The text is kept across calls and across restarts within a test, so a later search also
        // sees what an earlier run told.
        told += service.readAll().toStdString();
        return told;
    }

    // Waits (bounded) until the service told a line holding text.
    bool waitForTold(const std::string &text)
    {
        QDeadlineTimer deadline(kWait);
        while (serviceErrors().find(text) == std::string::npos && !deadline.hasExpired()) {
        }
        return told.find(text) != std::string::npos;
    }

    QTemporaryDir dir;
    ChildProcess service;
    std::string told;
    std::vector<std::unique_ptr<SimProcess>> fleetSims;
    std::vector<std::pair<std::string, std::string>> fleet;  // of startFleet
};
}

// Every controller's availability and info are retained, its state streams as JSON.
TEST_F(MqttService, RetainedInfoAndAvailabilityAndAStreamOfState)
{
    Broker broker(dir.path());
    ASSERT_TRUE(broker.start()) << broker.log().toStdString();
    auto first = SimProcess::tcp({"--mac", "02:54:52:4A:00:1F", "--errors", "17,0xFF8B0001", "--clock-stopped"});
    auto second = SimProcess::tcp();
    const QString link = dir.path() + "/ttyTRM";
    auto serial = SimProcess::serial(link);
    const QString numberedLink = dir.path() + "/ttyCOM7";
    auto numbered = SimProcess::serial(numberedLink);
    ASSERT_TRUE(first->start() && second->start() && serial->start() && numbered->start());
    Subscriber subscriber(broker.port());
    ASSERT_TRUE(subscriber.started());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TRM440_COM7", numberedLink);
    service.setProcessEnvironment(environment);
    startService(broker, {{"pump-1", tcpLines(*first)},
                          {"pump-2", tcpLines(*second)},
                          {"line", "serial=" + link.toStdString() + "\n"},
                          {"com7", "serial=7\n"}});

    for (const std::string name : {"pump-1", "pump-2", "line", "com7"}) {
        EXPECT_GE(subscriber.waitFor(topic(name, "availability"), "online", kWait), 0) << name;
        EXPECT_TRUE(subscriber.waitForCount(topic(name, "state"), 3, kWait)) << name;
    }
    const int state = subscriber.waitFor(
        [](const std::string &t, const std::string &) { return t == "trm440/pump-1/state"; }, kWait);
    const QJsonObject sample = json(subscriber.lines()[size_t(state)].payload);
    for (const char *key : {"timestamp", "pressure", "setpoint", "mode", "state"})
        EXPECT_TRUE(sample.contains(key)) << key;
    EXPECT_EQ(sample["mode"].toString(), "idle");
    EXPECT_EQ(sample["state"].toInt(), 0);
    EXPECT_GT(sample["pressure"].toDouble(), 0);

    // A subscriber that comes later finds availability and info kept by the broker.
    const std::vector<std::string> retained = retainedMessages(broker.port());
    const auto has = [&](const std::string &prefix) {
        return std::any_of(retained.begin(), retained.end(),
                           [&](const std::string &line) { return line.rfind(prefix, 0) == 0; });
    };
    for (const std::string name : {"pump-1", "pump-2", "line", "com7"}) {
        EXPECT_TRUE(has(topic(name, "availability") + " online")) << name;
        EXPECT_TRUE(has(topic(name, "info") + " {")) << name;
        EXPECT_FALSE(has(topic(name, "state"))) << name;
    }
    const auto info = std::find_if(retained.begin(), retained.end(), [](const std::string &line) {
        return line.rfind("trm440/pump-1/info ", 0) == 0;
    });
    ASSERT_NE(info, retained.end());
    const QJsonObject infoObject = json(info->substr(info->find(' ') + 1));
    EXPECT_EQ(infoObject["mac"].toString(), "02:54:52:4A:00:1F");
    EXPECT_EQ(infoObject["version"].toString(), "TR441 SVV1.22 HVHW2.0 BVBL1.3");
    // The controller's clock stands still: its operating time is the one it started with.
    EXPECT_EQ(infoObject["operating_time_s"].toInt(), 4521600);
    EXPECT_EQ(infoObject["errors"].toVariant().toStringList(), QStringList({"0x00000011", "0xFF8B0001"}));

    // SIGTERM ends the service cleanly and leaves every controller offline.
    subscriber.collect(100);
    const size_t beforeEnd = subscriber.lines().size();
    service.terminate();
    ASSERT_TRUE(service.waitForFinished(kWait));
    EXPECT_EQ(service.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(service.exitCode(), 0);
    for (const std::string name : {"pump-1", "pump-2", "line", "com7"})
        EXPECT_GE(subscriber.waitFor(topic(name, "availability"), "offline", kWait, beforeEnd), 0) << name;
}

// Descriptors the service inherits push its own sockets above 1023, where select()
// cannot watch them: every controller still publishes.
TEST_F(MqttService, SessionsPublishWithTheirSocketsAbove1023)
{
    Broker broker(dir.path());
    ASSERT_TRUE(broker.start()) << broker.log().toStdString();
    ASSERT_NO_FATAL_FAILURE(startFleet(4));
    Subscriber subscriber(broker.port());
    ASSERT_TRUE(subscriber.started());

    // A shell fills every free descriptor up to kHeld with /dev/null, then becomes the service.
    constexpr int kHeld = 1100;
    const std::string filler = "ulimit -Sn $(ulimit -Hn); [ $(ulimit -Sn) -gt " + std::to_string(kHeld + 200) +
                               " ] || exit 9; n=3; while [ $n -le " + std::to_string(kHeld) +
                               " ]; do eval \"exec $n</dev/null\" 2>/dev/null; n=$((n + 1)); done; exec \"$0\" \"$@\"";
    startService(broker, fleet, {}, {"/bin/bash", "-c", QString::fromStdString(filler)});

    for (const auto &[name, lines] : fleet) {
        EXPECT_GE(subscriber.waitFor(topic(name, "availability"), "online", kWait), 0) << name;
        EXPECT_TRUE(subscriber.waitForCount(topic(name, "state"), 3, kWait)) << name;
    }
    const QDir descriptors(QString("/proc/%1/fd").arg(service.processId()));
    EXPECT_GT(descriptors.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size(), kHeld)
        << serviceErrors();
    stopService();
    const std::string errors = serviceErrors();
    for (const auto &[name, lines] : fleet)
        EXPECT_NE(errors.find(name + ": online ("), std::string::npos) << errors;
    EXPECT_EQ(errors.find("cannot reach the broker"), std::string::npos) << errors;
}

// A broker that takes fewer sessions than the fleet has: the journal names every
// controller it refused, and calls online exactly those the broker has online.
TEST_F(MqttService, ABrokerRefusingSomeSessionsNamesEachRefusedController)
{
    // The subscriber is one of the connections.
    Broker broker(dir.path(), {"max_connections 4"});
    ASSERT_TRUE(broker.start()) << broker.log().toStdString();
    Subscriber subscriber(broker.port());
    ASSERT_TRUE(subscriber.started());
    ASSERT_NO_FATAL_FAILURE(startFleet(5));
    startService(broker, fleet);
    // Three sessions of six (the bridge's and five controllers') get in: wait for
    // the streams of those that did, then a while for the others' lines.
    subscriber.collect(4000);
    stopService();
    const std::string errors = serviceErrors();
    const std::string unreachable = ": cannot reach the broker 127.0.0.1:" + std::to_string(broker.port()) + ": ";
    int refused = 0;
    for (const auto &[name, lines] : fleet) {
        const bool online = subscriber.waitFor(topic(name, "availability"), "online", 0) >= 0;
        const bool toldOnline = errors.find(name + ": online (") != std::string::npos;
        EXPECT_EQ(toldOnline, online) << name << "\n" << errors;
        if (!online) {
            ++refused;
            EXPECT_NE(errors.find(name + unreachable), std::string::npos) << name << " is not named\n" << errors;
        }
    }
    EXPECT_GE(refused, 2) << errors;
}

// A controller that stops goes offline and comes back by itself; the other keeps streaming.
TEST_F(MqttService, ControllerStoppedAndStartedAgain)
{
    Broker broker(dir.path());
    ASSERT_TRUE(broker.start());
    auto stopped = SimProcess::tcp();
    auto steady = SimProcess::tcp();
    ASSERT_TRUE(stopped->start() && steady->start());
    Subscriber subscriber(broker.port());
    startService(broker, {{"a", tcpLines(*stopped)}, {"b", tcpLines(*steady)}});
    const int aOnline = subscriber.waitFor("trm440/a/availability", "online", kWait);
    const int bOnline = subscriber.waitFor("trm440/b/availability", "online", kWait);
    ASSERT_GE(aOnline, 0);
    ASSERT_GE(bOnline, 0);
    subscriber.collect(300);

    stopped->stop();
    const int offline = subscriber.waitFor("trm440/a/availability", "offline", kWait, size_t(aOnline));
    ASSERT_GE(offline, 0);
    // b goes on streaming (0.3 s interval), a publishes no sample meanwhile.
    EXPECT_TRUE(subscriber.waitForCount("trm440/b/state", 4, kWait, size_t(offline)));
    EXPECT_EQ(subscriber.count("trm440/a/state", size_t(offline) + 1), 0u);
    EXPECT_EQ(subscriber.count("trm440/b/availability", size_t(offline)), 0u);

    ASSERT_TRUE(stopped->start());
    const int online = subscriber.waitFor("trm440/a/availability", "online", kWait, size_t(offline));
    ASSERT_GE(online, 0);
    EXPECT_GE(subscriber.waitFor([](const std::string &t, const std::string &) { return t == "trm440/a/state"; },
                                 kWait, size_t(online)),
              0);
    EXPECT_NE(serviceErrors().find("a: offline (127.0.0.1:" + std::to_string(stopped->port()) + ")"),
              std::string::npos);
}

// A controller that closes the connection and one that stops answering on it are
// told apart in the service's log.
TEST_F(MqttService, AClosedConnectionIsToldApartFromASilentController)
{
    Broker broker(dir.path());
    ASSERT_TRUE(broker.start()) << broker.log().toStdString();
    auto closing = SimProcess::tcp({"--close-after", "20"});
    auto silent = SimProcess::tcp();
    ASSERT_TRUE(closing->start() && silent->start());
    Subscriber subscriber(broker.port());
    startService(broker, {{"a", tcpLines(*closing)}, {"b", tcpLines(*silent)}});
    ASSERT_GE(subscriber.waitFor("trm440/b/availability", "online", kWait), 0);
    silent->freeze(true);
    const std::string where = "(127.0.0.1:" + std::to_string(closing->port()) + ")";
    const std::string silentWhere = "(127.0.0.1:" + std::to_string(silent->port()) + ")";
    EXPECT_TRUE(waitForTold("a: offline " + where + ": closed by the controller\n")) << told;
    EXPECT_TRUE(waitForTold("b: offline " + silentWhere + ": command 0x0200 not answered (code 1)\n")) << told;
    silent->freeze(false);
    EXPECT_EQ(told.find("b: offline " + silentWhere + ": closed"), std::string::npos) << told;
}

// The broker goes away and comes back: the service reconnects and publishes again,
// first the newest samples it kept meanwhile (queue=3), oldest first, older ones
// dropped. A subscriber with a lasting session on the broker sees all that
// arrives. The controller's pressure tells the samples of each stretch apart: 1
// mbar early in the outage, 2 mbar from three polls before the broker is back
// until the service tells it is connected again, 3 mbar after that. (The
// subscriber's first "online" may be the one the broker kept from before.)
TEST_F(MqttService, BrokerStoppedAndStartedAgain)
{
    Broker broker(dir.path(), {"persistence true", "persistence_location " + dir.path() + "/", "queue_qos0_messages true"});
    ASSERT_TRUE(broker.start());
    SimOptions options;
    options.tcpPort = 0;
    Simulator controller(options);
    ASSERT_TRUE(controller.start()) << controller.error();
    constexpr uint16_t kReadPressure = 0x0200;
    const auto pressureFrom = [&](float mbar) {
        std::vector<uint8_t> bytes(sizeof mbar);
        std::memcpy(bytes.data(), &mbar, sizeof mbar);
        controller.setReplyOverride(kReadPressure, bytes);
        controller.clearRequests();
    };
    // Once n pressure requests came after the last change, n - 1 samples of it were taken.
    const auto polled = [&](int n) {
        QDeadlineTimer deadline(kWait);
        const auto reached = [&] {
            const auto requests = controller.requests();
            return std::count_if(requests.begin(), requests.end(), [&](const std::vector<uint8_t> &frame) {
                       return frame.size() > 4 && (frame[3] | frame[4] << 8) == kReadPressure;
                   }) >= n;
        };
        while (!reached() && !deadline.hasExpired())
            QThread::msleep(20);
        return reached();
    };
    const QStringList lasting = {"-c", "-i", "watcher", "-q", "1"};
    startService(broker, {{"a", "host=127.0.0.1\ntcp_port=" + std::to_string(controller.tcpPort()) + "\n"}},
                 "queue=3\n");
    {
        Subscriber subscriber(broker.port(), lasting);
        ASSERT_GE(subscriber.waitFor("trm440/a/availability", "online", kWait), 0);
    }
    broker.stop();
    ASSERT_TRUE(waitForTold("lost the broker 127.0.0.1:" + std::to_string(broker.port()))) << told;
    pressureFrom(1);
    ASSERT_TRUE(polled(2));
    pressureFrom(2);
    ASSERT_TRUE(polled(4));
    const auto returning = std::chrono::system_clock::now();
    ASSERT_TRUE(broker.start());

    Subscriber subscriber(broker.port(), lasting);
    // Read as it comes: the kept samples go out right after the service tells it.
    const auto connectedAgain = [&] {
        const std::string connected = "a: connected to the broker";
        const size_t first = told.find(connected);
        return first != std::string::npos && told.find(connected, first + 1) != std::string::npos;
    };
    QDeadlineTimer deadline(kWait);
    while (!connectedAgain() && !deadline.hasExpired()) {
        service.waitForReadyRead(20);
        told += service.readAll().toStdString();
    }
    ASSERT_TRUE(connectedAgain()) << told;
    pressureFrom(3);
    const int online = subscriber.waitFor("trm440/a/availability", "online", kWait);
    ASSERT_GE(online, 0);
    ASSERT_TRUE(subscriber.waitForCount("trm440/a/state", 8, kWait, size_t(online)));
    std::map<double, int> arrived;  // samples of each stretch
    int keptBeforeTheBrokerWasBack = 0;
    QDateTime last;
    for (size_t i = size_t(online); i < subscriber.lines().size(); ++i) {
        const Subscriber::Line &line = subscriber.lines()[i];
        if (line.topic != "trm440/a/state")
            continue;
        const QJsonObject sample = json(line.payload);
        ++arrived[sample["pressure"].toDouble()];
        const QDateTime stamp = QDateTime::fromString(sample["timestamp"].toString(), Qt::ISODateWithMs);
        EXPECT_TRUE(!last.isValid() || stamp > last) << "out of the order polled: " << line.payload;
        last = stamp;
        keptBeforeTheBrokerWasBack += stamp.toMSecsSinceEpoch() <
                                      std::chrono::duration_cast<std::chrono::milliseconds>(returning.time_since_epoch()).count();
    }
    EXPECT_EQ(arrived[1], 0) << "the oldest samples of the outage are dropped";
    EXPECT_GE(arrived[2], 3) << "the three kept are published";
    EXPECT_LE(keptBeforeTheBrokerWasBack, 3) << "no more than the queue holds";
    EXPECT_GT(arrived[3], 0) << "and then the live ones";
}

// Killed outright, the service leaves its last will: every controller offline.
TEST_F(MqttService, KilledServiceLeavesItsLastWill)
{
    Broker broker(dir.path());
    ASSERT_TRUE(broker.start());
    auto first = SimProcess::tcp();
    auto second = SimProcess::tcp();
    ASSERT_TRUE(first->start() && second->start());
    Subscriber subscriber(broker.port());
    startService(broker, {{"a", tcpLines(*first)}, {"b", tcpLines(*second)}});
    ASSERT_GE(subscriber.waitFor("trm440/a/availability", "online", kWait), 0);
    ASSERT_GE(subscriber.waitFor("trm440/b/availability", "online", kWait), 0);
    // SIGKILL cannot be handled, so an offline message after this index comes from the broker, not
    // from the service. An MQTT connection carries one will on one topic, hence the check on two
    // controllers.
    const size_t before = subscriber.lines().size();

    ::kill(pid_t(service.processId()), SIGKILL);
    // Lets QProcess notice the end, so that stopService in TearDown finds nothing left to stop.
    service.waitForFinished(kWait);
    EXPECT_GE(subscriber.waitFor("trm440/a/availability", "offline", kWait, before), 0);
    EXPECT_GE(subscriber.waitFor("trm440/b/availability", "offline", kWait, before), 0);
    const std::vector<std::string> retained = retainedMessages(broker.port());
    // The will has to be retained too, or later subscribers would still be given the old "online".
    EXPECT_NE(std::find(retained.begin(), retained.end(), "trm440/a/availability offline"), retained.end());
    EXPECT_NE(std::find(retained.begin(), retained.end(), "trm440/b/availability offline"), retained.end());
}

namespace {
bool run(const QString &program, const QStringList &arguments, const QString &folder)
{
    ChildProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool ok = process.waitForFinished(kWait) && process.exitCode() == 0;
    if (!ok)
        ADD_FAILURE() << program.toStdString() << ": " << process.readAll().toStdString();
    return ok;
}

// A CA, and a broker certificate for 127.0.0.1 signed by it.
bool makeTestCa(const QString &folder)
{
    const QString config = folder + "/san.cnf";
    QFile san(config);
    if (!san.open(QIODevice::WriteOnly))
        return false;
    // TLS clients compare an IP address with the certificate's subjectAltName; the common name
    // alone would not do for 127.0.0.1.
    san.write("subjectAltName=IP:127.0.0.1\n");
    san.close();
    // The order matters: signing needs the CA's key and the server's request. -nodes leaves the
    // keys without a passphrase, so the broker can start unattended.
    return run("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.crt",
                           "-days", "2", "-subj", "/CN=trm440 test CA"},
               folder) &&
           run("openssl", {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr",
                           "-subj", "/CN=127.0.0.1"},
               folder) &&
           run("openssl", {"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key",
                           "-CAcreateserial", "-out", "server.crt", "-days", "2", "-extfile", config},
               folder);
}

// The service refuses a credentials file that other users may read, hence mode 0600. The text is
// the user name on the first line and the password on the second.
void writeOwnerOnly(const QString &path, const QByteArray &text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    ASSERT_EQ(chmod(path.toLocal8Bit().constData(), 0600), 0);
}
}

// TLS against a test CA, with user name and password: the right password is let
// in, a wrong one is refused and the refusal told in plain words.
TEST_F(MqttService, TlsWithPasswordAndAWrongPasswordRefused)
{
    ASSERT_TRUE(makeTestCa(dir.path()));
    ASSERT_TRUE(run("mosquitto_passwd", {"-b", "-c", "passwords", "lab", "right-secret"}, dir.path()));
    Broker broker(dir.path(), {"cafile " + dir.path() + "/ca.crt", "certfile " + dir.path() + "/server.crt",
                               "keyfile " + dir.path() + "/server.key", "allow_anonymous false",
                               "password_file " + dir.path() + "/passwords"});
    ASSERT_TRUE(broker.start()) << broker.log().toStdString();
    auto sim = SimProcess::tcp();
    ASSERT_TRUE(sim->start());
    const QStringList tls = {"--cafile", dir.path() + "/ca.crt", "-u", "lab", "-P", "right-secret"};
    Subscriber subscriber(broker.port(), tls);

    writeOwnerOnly(dir.path() + "/wrong", "lab\nwrong-secret\n");
    startService(broker, {{"a", tcpLines(*sim)}}, "ca_file=ca.crt\ncredentials=wrong\n");
    // Time to be refused and to say so. No topic can be waited for here, because nothing should be
    // published.
    QThread::msleep(1500);
    // Ends the first run, so that its output is complete and the same QProcess can be started with
    // the other credentials.
    stopService();
    const std::string refused = serviceErrors();
    EXPECT_NE(refused.find("the broker 127.0.0.1:" + std::to_string(broker.port()) +
                           " refused the connection: not authorised: check the user name and password in the "
                           "credentials file"),
              std::string::npos)
        << refused;
    // Not even "offline" is expected: a broker keeps a will only for a connection it has accepted.
    EXPECT_EQ(subscriber.count("trm440/a/availability"), 0u);

    writeOwnerOnly(dir.path() + "/right", "lab\nright-secret\n");
    startService(broker, {{"a", tcpLines(*sim)}}, "ca_file=ca.crt\ncredentials=right\n");
    EXPECT_GE(subscriber.waitFor("trm440/a/availability", "online", kWait), 0);
    EXPECT_TRUE(subscriber.waitForCount("trm440/a/state", 2, kWait));
    EXPECT_NE(serviceErrors().find("connected to the broker"), std::string::npos);
}

// A credentials file others may read is refused before any connection is tried.
TEST_F(MqttService, CredentialsOpenToOthersAreRefused)
{
    // Never started: the service has to give up over the file alone, without needing a broker.
    Broker broker(dir.path());
    const QString path = dir.path() + "/open";
    writeOwnerOnly(path, "lab\nsecret\n");
    ASSERT_EQ(chmod(path.toLocal8Bit().constData(), 0644), 0);
    startService(broker, {{"a", "host=127.0.0.1\n"}}, "credentials=open\n");
    // Nobody sends a signal here; the service must end by itself, with exit code 2 rather than the
    // 0 of a normal stop.
    ASSERT_TRUE(service.waitForFinished(kWait));
    EXPECT_EQ(service.exitCode(), 2);
    // The configuration says only "open", but the message is expected to name the full path in the
    // configuration's folder.
    EXPECT_NE(serviceErrors().find(path.toStdString() +
                                   ": other users may read or change it; allow only its owner (chmod 600)"),
              std::string::npos);
}
