// The program through trm440-mqtt's gateway port while the service polls the same
// controller and publishes it to a real mosquitto: live view, settings read and
// send, a log download and a firmware update, all byte for byte at the controller,
// and never "Server has closed connection!" (the pop-up script fails on any box
// it does not expect).
#include "app/current_link.h"
#include "app/panels.h"
#include "app/uir.h"
#include "device/commands.h"
#include "device_records.h"
#include "link/link.h"
#include "online_program.h"
#include "settings_fixture.h"
#include "support/app_harness.h"
#include "support/child_process.h"
#include "support/log_samples.h"
#include "support/mqtt_parts.h"
#include "ui/ui.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {
constexpr int kWait = 15000;

// A state message that says whether the controller was held for a service session.
bool isState(const std::string &topic, const std::string &payload, bool inService)
{
    return topic == "trm440/pump/state" &&
           QJsonDocument::fromJson(QByteArray::fromStdString(payload)).object()["in_service"].toBool() == inService;
}

std::string fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}
}

TEST(ProgramThroughGateway, LiveViewSettingsLogAndFirmwareWhileTheServicePublishes)
{
    if (QStandardPaths::findExecutable("mosquitto").isEmpty() || QStandardPaths::findExecutable("mosquitto_sub").isEmpty())
        GTEST_SKIP() << "mosquitto is not installed (scripts/install-deps.sh installs it)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Broker broker(dir.path());
    ASSERT_TRUE(broker.start()) << broker.log().toStdString();

    AppHarness app;
    app.writeSiteConfig(kSettingsSiteConfig);
    const std::string controllerFile = dir.filePath("controller.trm").toStdString();
    const SettingsRecord settings = sampleSettings();
    writeBytes(controllerFile, &settings, sizeof settings);
    SimOptions options;
    options.settingsFile = controllerFile;
    options.restartSeconds = 0.3;
    const std::string controller = app.tcpController(options);
    Simulator &sim = app.controller();

    const unsigned gateway = freeLoopbackPort();
    const QString config = dir.filePath("trm440-mqtt.ini");
    {
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString("[broker]\nhost=127.0.0.1\nport=" + std::to_string(broker.port()) +
                                             "\nclient_id=test\n\n[controller pump]\nhost=" + controller +
                                             "\ninterval=1\ngateway=127.0.0.1:" + std::to_string(gateway) + "\n"));
    }
    Subscriber subscriber(broker.port());
    ChildProcess service;
    service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    service.start(QCoreApplication::applicationDirPath() + "/trm440-mqtt", {"--config", config});
    ASSERT_TRUE(service.waitForStarted(kWait));
    ASSERT_GE(subscriber.waitFor("trm440/pump/availability", "online", kWait), 0);
    ASSERT_TRUE(waitForListener(gateway, kWait));
    const size_t from = subscriber.lines().size();

    // The program takes HOST:PORT on its command line and keeps it as the server name.
    const std::string server = "127.0.0.1:" + std::to_string(gateway);
    app.setRegistryNumber("ComMode", 0);
    app.setRegistryNumber("ComPort", 1);
    app.setRegistryText("ServerName", controller);
    ASSERT_EQ(app.start({server}), 0);
    ASSERT_EQ(tcpConnected(), 1);
    EXPECT_EQ(app.registryText("ServerName"), server);

    // Live view: the measurement timer's polls are answered.
    const int pressureReads = requestsOf(sim, kCmdReadPressure);
    app.tick(panels.meas, MEAS_TIMER, 25);
    EXPECT_GE(requestsOf(sim, kCmdReadPressure) - pressureReads, 5);

    // Settings read and sent back untouched: the controller gets every byte it gave.
    app.chooseMenu(MENUBAR_EINST);
    app.commit(panels.panel, PANEL_Lesen);
    app.popups.expect(PopupKind::Prompt, "Authentication required", "Admin password:", 1, kAdminPassword);
    app.commit(panels.panel, PANEL_Senden);
    app.popups.verify();
    EXPECT_EQ(lastPayloadOf(sim, kCmdWriteSettings), recordBytes(settings));
    EXPECT_EQ(fileBytes(controllerFile), recordBytes(settings));

    // A log download, as written by hand.
    SimLogFile log;
    log.mode = 3;
    log.interval = 2;
    log.year = 26, log.month = 12, log.day = 14, log.hour = 13, log.minute = 30, log.second = 5;
    log.data = joined({logSample(10, 9995, 0, 100), logSample(0, 10130, 1000, 0), logSample(0xFF, 5, 65535, 255)});
    sim.addLogFile(log);
    app.chooseMenu(MENUBAR_LOGFILES);
    int rows = 0;
    GetNumTableRows(panels.logfiles, LOGFILES_TABLE, &rows);
    ASSERT_GT(rows, 0);
    SetActiveTableCell(panels.logfiles, LOGFILES_TABLE, MakePoint(1, rows));
    const QString logPath = dir.filePath("through-gateway.trl");
    app.popups.expect(PopupKind::FileSelect, "Save log file", "*.trl", 1, logPath.toStdString());
    app.commit(panels.logfiles, LOGFILES_Lesen);
    app.popups.verify();
    EXPECT_EQ(fileText(logPath), "TR441 log file from 2026-12-14 - 13:30:05\nMode 3\nIntervall: 2 sec\nSamples: 3\n"
                                 "Pressure [mbar]\tSetpoint [mbar]\tSpeed [%]\tIO-State\n"
                                 "999.5\t0.0\t100\t0x0A\n1013.0\t100.0\t0\t0x00\n0.5\t6553.5\t255\t0xFF\n");

    // A firmware update: the controller restarts twice, the program reconnects to
    // the gateway each time, and the flash holds the image.
    std::vector<uint8_t> block(256);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = uint8_t(i * 13 + 7);
    std::string hex = ":020000040802F0\n";
    for (size_t line = 0; line < block.size(); line += 16) {
        char record[64];
        unsigned sum = 16 + unsigned(line);
        int at = std::snprintf(record, sizeof record, ":10%04X00", unsigned(line));
        for (size_t i = 0; i < 16; ++i) {
            at += std::snprintf(record + at, sizeof record - size_t(at), "%02X", block[line + i]);
            sum += block[line + i];
        }
        std::snprintf(record + at, sizeof record - size_t(at), "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
        hex += record;
    }
    hex += ":00000001FF\n";
    const QString hexPath = dir.filePath("firmware.hex");
    {
        QFile file(hexPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(hex));
    }
    const size_t beforeUpdate = subscriber.lines().size();
    app.chooseMenu(MENUBAR_FILE_UPDATE);
    app.popups.expect(PopupKind::FileSelect, "Firmware file", "*.hex", 1, hexPath.toStdString());
    app.commit(panels.update, UPDATE_select);
    app.commit(panels.update, UPDATE_write);
    app.popups.verify();
    EXPECT_EQ(textBoxLines(panels.update, UPDATE_state).back(), "Firmware update successful!");
    const std::vector<uint8_t> flash = sim.flashImage();
    ASSERT_GE(flash.size(), block.size() + 1);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), flash.begin()));
    EXPECT_EQ(flash[block.size()], 0xFF);
    EXPECT_FALSE(sim.inBootLoader());
    app.commit(panels.update, UPDATE_exit);
    app.tick(panels.meas, MEAS_TIMER, 10);
    ASSERT_EQ(tcpConnected(), 1);

    // The service kept publishing: the samples held during the update said so,
    // and polling resumed after it, two fresh samples in order after the held
    // ones. The controller stayed online throughout.
    const auto isHeld = [](const std::string &topic, const std::string &payload) {
        return isState(topic, payload, true);
    };
    const auto isFresh = [](const std::string &topic, const std::string &payload) {
        return isState(topic, payload, false);
    };
    const int held = subscriber.waitFor(isHeld, kWait, beforeUpdate);
    ASSERT_GE(held, 0);
    const int fresh = subscriber.waitFor(isFresh, kWait, size_t(held));
    ASSERT_GE(fresh, 0);
    EXPECT_GE(subscriber.waitFor(isFresh, kWait, size_t(fresh) + 1), 0);
    const std::vector<Subscriber::Line> &lines = subscriber.lines();
    for (size_t i = from; i < lines.size(); ++i)
        EXPECT_NE(lines[i].topic, "trm440/pump/availability") << lines[i].payload;
    // The program never touched the controller's own port: one connection (the
    // service's) plus one per restart.
    EXPECT_EQ(sim.tcpConnectionCount(), 3);

    service.terminate();
    EXPECT_TRUE(service.waitForFinished(kWait));
}
