// Controllers that join the service by themselves: trm440-mqtt searching a test
// network of its own (a bridge with five simulators, each in a namespace of its
// own), a real mosquitto beside it.
#include "mqtt/fleet_discovery.h"
#include "support/child_process.h"
#include "support/mqtt_parts.h"
#include "support/netns.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {
constexpr int kWait = 20000;  // ms; every wait is bounded
// macOf() and macName() append the index as one digit, so this must stay at 10 or below.
constexpr int kSims = 5;

// The index becomes the low digit of the last octet: macOf(4) ends in "14", while an index of 10
// would give the malformed octet "110".
std::string macOf(int i) { return "02:54:52:4A:00:1" + std::to_string(i); }
// The same octets as macOf() without the colons, so the two must change together: macName(4) is
// "trm-0254524A0014".
std::string macName(int i) { return "trm-0254524A001" + std::to_string(i); }

// Appends the new output to told and returns all of it so far, so a text printed during an earlier
// call is still found. Each call lasts until the process has been quiet for 300 ms or has ended;
// steady output prolongs it.
std::string readAll(QProcess &process, std::string &told)
{
    while (process.waitForReadyRead(300)) {
    }
    told += process.readAll().toStdString();
    return told;
}
}

TEST(FleetDiscovery, SearchesOnlyFromTheAddressesAndNetworksNamed)
{
    const std::vector<std::string> local = {"127.0.0.1", "10.44.0.1", "192.168.7.20", "192.168.8.1"};
    const struct {
        std::vector<std::string> networks;
        std::vector<std::string> chosen;
    } cases[] = {
        {{"10.44.0.0/24"}, {"10.44.0.1"}},
        {{"10.44.0.1"}, {"10.44.0.1"}},
        {{"10.44.0.2"}, {}},
        {{"192.168.0.0/16"}, {"192.168.7.20", "192.168.8.1"}},
        {{"192.168.7.0/24", "10.0.0.0/8"}, {"10.44.0.1", "192.168.7.20"}},
        {{"0.0.0.0/0"}, local},
        {{"192.168.7.21/32"}, {}},
    };
    // The failure label is the first network of the row, so each row needs at least one.
    for (const auto &c : cases)
        EXPECT_EQ(searchableAddresses(local, c.networks), c.chosen) << c.networks.front();
}

TEST(FleetDiscovery, ANameFromTheMacOrWhileItIsUnsetFromTheAddress)
{
    EXPECT_EQ(discoveredName("02:54:52:4A:00:1F", "10.44.0.9"), "trm-0254524A001F");
    // A low digit of 1 in the fourth octet is enough for the MAC to count as set, even with zeros
    // after it.
    EXPECT_EQ(discoveredName("02:54:52:41:00:00", "10.44.0.9"), "trm-025452410000");
    // Unset: everything from the low digit of the fourth octet on reads 0:00:00.
    EXPECT_EQ(discoveredName("02:54:52:40:00:00", "10.44.0.9"), "trm-10.44.0.9");
    // The first three octets play no part in the unset check: zeros there too still lead to the
    // address.
    EXPECT_EQ(discoveredName("00:00:00:00:00:00", "10.44.0.9"), "trm-10.44.0.9");
    EXPECT_EQ(discoveredName("", "10.44.0.9"), "trm-10.44.0.9");
}

// Five controllers on one network, two of them configured by hand: all five are
// served once, three under their MAC names with the Home Assistant announcements
// tied to the bridge; one taken away goes offline and, after forget_after, its
// retained topics are gone.
TEST(MqttDiscover, ControllersOnTheNetworkJoinOnceAndOneTakenAwayIsForgotten)
{
    if (QStandardPaths::findExecutable("mosquitto").isEmpty())
        GTEST_SKIP() << "mosquitto is not installed (scripts/install-deps.sh installs it)";
    // Declared before everything that runs in it, so it is destroyed last.
    TestNetwork net(TestNetwork::Bridged{kSims});
    if (!net.ok())
        GTEST_SKIP() << net.error();
    std::vector<std::unique_ptr<SimProcess>> sims;
    for (int i = 0; i < kSims; ++i) {
        // A child process inherits the network namespace of the thread that starts it, so the
        // simulator has to be started while this guard lives. The guard ends with each pass,
        // before the next device's turn.
        InNamespace in(net.device(i));
        ASSERT_TRUE(in.ok());
        sims.push_back(SimProcess::network(QString::fromStdString(TestNetwork::deviceAddress(i)),
                                           {"--mac", QString::fromStdString(macOf(i))}));
        ASSERT_TRUE(sims.back()->start()) << i;
    }

    InNamespace pc(net.pc());
    ASSERT_TRUE(pc.ok());
    QTemporaryDir dir;
    Broker broker(dir.path());
    ASSERT_TRUE(broker.start()) << broker.log().toStdString();
    Subscriber subscriber(broker.port(), {"-t", "homeassistant/#"});
    ASSERT_TRUE(subscriber.started());
    // forget_after counts hours: 0.002 h * 3600 = 7.2 s. The two controller sections name the
    // addresses of simulators 0 and 1, so a search that finds those must not add them a second
    // time.
    const std::string config = "[broker]\nhost=127.0.0.1\nport=" + std::to_string(broker.port()) +
                               "\nclient_id=test\ndiscovery=homeassistant\n"
                               "[discover]\ninterval=1\naddresses=10.44.0.0/24\nforget_after=0.002\n"
                               "[defaults]\ninterval=0.3\n"
                               "[controller hand-a]\nhost=" + TestNetwork::deviceAddress(0) + "\ninterval=0.3\n"
                               "[controller hand-b]\nhost=" + TestNetwork::deviceAddress(1) + "\ninterval=0.3\n";
    const QString path = dir.path() + "/trm440-mqtt.ini";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(config));
    file.close();
    ChildProcess service;
    // The journal checks below read one stream, so stderr has to be merged into it.
    service.setProcessChannelMode(QProcess::MergedChannels);
    service.start(QCoreApplication::applicationDirPath() + "/trm440-mqtt", {"--config", path});
    ASSERT_TRUE(service.waitForStarted(kWait));
    std::string told;

    const std::vector<std::string> served = {"hand-a", "hand-b", macName(2), macName(3), macName(4)};
    for (const std::string &name : served) {
        // The message after an expectation is evaluated only when it fails, so on a good run the
        // service's output stays buffered until the wait for "forgotten".
        EXPECT_GE(subscriber.waitFor("trm440/" + name + "/availability", "online", kWait), 0)
            << name << "\n" << readAll(service, told);
        EXPECT_TRUE(subscriber.waitForCount("trm440/" + name + "/state", 3, kWait)) << name;
    }
    // Once each: the two configured ones under no other name, on no other topic.
    subscriber.collect(2500);
    std::set<std::string> names;
    // Cuts out the part between the first two slashes; "trm440/" is 7 characters long. In
    // "trm440/hand-a/state" the next slash is at 13, so 13 - 7 = 6 characters give "hand-a".
    for (const Subscriber::Line &line : subscriber.lines())
        if (line.topic.rfind("trm440/", 0) == 0)
            names.insert(line.topic.substr(7, line.topic.find('/', 7) - 7));
    std::set<std::string> expected(served.begin(), served.end());
    // The service's own trm440/bridge/state yields this name beside those of the controllers.
    expected.insert("bridge");
    EXPECT_EQ(names, expected);

    // The announcements of those that joined: available with the bridge and themselves.
    for (int i = 2; i < kSims; ++i) {
        const std::string topic = "homeassistant/sensor/trm440_" + macName(i) + "/pressure/config";
        const int line = subscriber.waitFor(
            [&](const std::string &t, const std::string &payload) { return t == topic && !payload.empty() && payload[0] == '{'; },
            kWait);
        // Must end the test on failure, since a negative line would be used as an index next.
        ASSERT_GE(line, 0) << topic;
        const QJsonObject announcement =
            QJsonDocument::fromJson(QByteArray::fromStdString(subscriber.lines()[size_t(line)].payload)).object();
        QStringList availability;
        for (const QJsonValue &entry : announcement["availability"].toArray())
            availability << entry["topic"].toString();
        EXPECT_EQ(availability,
                  QStringList({"trm440/bridge/state", QString::fromStdString("trm440/" + macName(i) + "/availability")}));
        // With "all", Home Assistant shows the entity as available only while both topics say so.
        EXPECT_EQ(announcement["availability_mode"].toString(), "all");
    }

    // Taken away: offline at once, forgotten after forget_after (7.2 s) without an answer.
    const size_t before = subscriber.lines().size();
    // The line count is taken before the stop, so the wait for "offline" looks only at what
    // arrives afterwards.
    sims[4]->stop();
    EXPECT_GE(subscriber.waitFor("trm440/" + macName(4) + "/availability", "offline", kWait, before), 0);
    const std::string forgotten = macName(4) + ": forgotten";
    // The condition does the work: each pass reads until 300 ms of silence, which is what waited
    // adds. With a quiet service that bounds the loop to about 20 s; output that keeps coming
    // makes a pass longer than it is counted.
    for (int waited = 0; readAll(service, told).find(forgotten) == std::string::npos && waited < kWait; waited += 300) {
    }
    ASSERT_NE(told.find(forgotten), std::string::npos) << told;
    // The stopped controller is looked for too, as told reaches back to the start of the service.
    for (const std::string &name : served)
        EXPECT_NE(told.find(name + ": online ("), std::string::npos) << name << "\n" << told;
    // The closing bracket is left out of the text, so the line may go on after the MAC.
    for (int i = 2; i < kSims; ++i)
        EXPECT_NE(told.find(macName(i) + ": joined (" + TestNetwork::deviceAddress(i) + ", MAC " + macOf(i)),
                  std::string::npos)
            << told;

    // Asked on topics without live messages, which would end the asking early.
    const auto retained = [&](const std::string &name) {
        const std::string node = "homeassistant/sensor/trm440_" + name + "/";
        std::string lines;
        // Keeps only the topic of each "topic payload" line, in the order received.
        for (const std::string &line :
             retainedOn(broker.port(), {"trm440/" + name + "/availability", "trm440/" + name + "/info", node + "#"}))
            lines += line.substr(0, line.find(' ')) + "\n";
        return lines;
    };
    EXPECT_EQ(retained(macName(4)), "") << "retained topics of the forgotten one are left";
    // The explicit std::string gives all three elements one type, without which the braced list
    // cannot be deduced.
    for (const std::string &name : {macName(2), macName(3), std::string("hand-a")}) {
        const std::string node = "homeassistant/sensor/trm440_" + name + "/";
        // Compared as one string, so a missing topic, an extra one or another order fails. hand-a
        // shows that configured controllers are announced like those that joined.
        EXPECT_EQ(retained(name), "trm440/" + name + "/availability\ntrm440/" + name + "/info\n" + node +
                                      "pressure/config\n" + node + "setpoint/config\n" + node + "mode/config\n" +
                                      node + "state/config\n");
    }
    service.terminate();
    EXPECT_TRUE(service.waitForFinished(kWait));
}
