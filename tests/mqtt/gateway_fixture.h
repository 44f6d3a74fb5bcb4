/*
 * Sets up a private MQTT broker, a controller and a subscriber for each test, then runs the
 * service between them as a child process. SetUp leaves the service unstarted, so a test calls
 * startService itself once the ports are known. Ports flow from the broker, controller and gateway
 * members into a configuration file in the temporary directory. Tests then watch two outputs: the
 * messages the subscriber receives and the console text gathered in told.
 */
#pragma once

// What the tests of trm440-mqtt's gateway port share.
#include "mqtt/gateway_frames.h"
#include "support/child_process.h"
#include "support/frame_client.h"
#include "support/mqtt_parts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace gateway_test {
inline constexpr int kWait = 15000;  // ms; every wait is bounded
inline constexpr int kReplyWait = 3000;

inline bool toolsPresent()
{
    return !QStandardPaths::findExecutable("mosquitto").isEmpty() &&
           !QStandardPaths::findExecutable("mosquitto_sub").isEmpty();
}

// Text that does not parse gives an empty object, so a lookup in it finds no value instead of
// crashing.
inline QJsonObject json(const std::string &payload)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(payload)).object();
}

inline bool isState(const Subscriber::Line &line) { return line.topic == "trm440/pump/state"; }
} // namespace gateway_test

using namespace gateway_test;

// The service with one controller, "pump", polled every 0.3 s and offered on a
// gateway port of loopback, and a subscriber to everything it publishes. The
// controller is a trm440-sim process unless startController says otherwise.
class MqttGateway : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!toolsPresent())
            GTEST_SKIP() << "mosquitto is not installed (scripts/install-deps.sh installs it)";
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(broker.start()) << broker.log().toStdString();
        // An override has to set controllerPort, because startService writes it into the
        // configuration.
        startController();
        subscriber = std::make_unique<Subscriber>(broker.port());
        ASSERT_TRUE(subscriber->started());
        gateway = freeLoopbackPort();
    }

    virtual void startController()
    {
        ASSERT_TRUE(sim->start());
        controllerPort = sim->port();
    }

    void TearDown() override
    {
        // TearDown also runs after a skipped or failed SetUp, when no service was ever started.
        if (service.state() == QProcess::NotRunning)
            return;
        service.terminate();
        if (!service.waitForFinished(kWait)) {
            ADD_FAILURE() << "trm440-mqtt did not end on SIGTERM";
            service.kill();
            service.waitForFinished(kWait);
        }
    }

    // The text in extra follows the gateway line, so its keys belong to the pump section unless it
    // opens one of its own.
    void startService(const std::string &extra = {})
    {
        const std::string text = "[broker]\nhost=127.0.0.1\nport=" + std::to_string(broker.port()) +
                                 "\nclient_id=test\n\n[controller pump]\nhost=127.0.0.1\ntcp_port=" +
                                 std::to_string(controllerPort) + "\ninterval=0.3\ngateway=127.0.0.1:" +
                                 std::to_string(gateway) + "\n" + extra;
        const QString path = dir.path() + "/trm440-mqtt.ini";
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(text));
        // Closing flushes the text to disk before the service reads it.
        file.close();
        service.setProcessChannelMode(QProcess::MergedChannels);
        service.start(QCoreApplication::applicationDirPath() + "/trm440-mqtt", {"--config", path});
        ASSERT_TRUE(service.waitForStarted(kWait));
        ASSERT_GE(subscriber->waitFor("trm440/pump/availability", "online", kWait), 0);
    }

    // Waits until the service has told a line containing part; false after timeoutMs.
    bool serviceTold(const std::string &part, int timeoutMs)
    {
        // The search covers everything told since the start, so a line from an earlier step
        // matches at once. Output is read in slices of at most 100 ms until the time is up.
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
    // Needs dir declared above it: members are built in order and destroyed in reverse, so the
    // directory outlives the broker.
    Broker broker{dir.path()};
    std::unique_ptr<SimProcess> sim = SimProcess::tcp();
    std::unique_ptr<Subscriber> subscriber;
    ChildProcess service;
    unsigned controllerPort = 0;
    unsigned gateway = 0;
    std::string told;
};
