// The editors show what the controller holds and give it back unchanged: texts as
// bytes, ring values outside their lists, calibration values outside their fields'
// ranges, and changed-field marks against the screen as last made equal.

#include "app/current_link.h"
#include "app/ring_values.h"
#include "app/settings_editor.h"
#include "device/commands.h"
#include "online_program.h"
#include "settings_fixture.h"

#include <QComboBox>

namespace {
std::vector<uint8_t> bytesOf(const FactoryRecord &record)
{
    const auto *bytes = reinterpret_cast<const uint8_t *>(&record);
    return {bytes, bytes + sizeof record};
}

std::string ringLabel(int panel, int control)
{
    auto *combo = qobject_cast<QComboBox *>(ControlWidget(panel, control));
    return combo ? combo->currentText().toStdString() : std::string();
}

class FactoryRoundTrip : public ::testing::TestWithParam<Profile> {
protected:
    // Starts in administrator mode on a controller holding record and opens the panel.
    Simulator &open(const FactoryRecord &record)
    {
        OnlineStart how;
        how.controller.factoryFile = writeFactoryFile(dir, record);
        app.useProfile(GetParam());
        Simulator &sim = startOnSerial(app, how);
        app.chooseMenu(MENUBAR_FACTORY);
        sim.clearRequests();
        return sim;
    }
    std::vector<uint8_t> send(Simulator &sim)
    {
        app.commit(panels.factory, FACTORY_Senden);
        return lastPayloadOf(sim, kCmdWriteFactory);
    }

    QTemporaryDir dir;
    AppHarness app;
};
}

// A blank record (interval 0, no motors) goes back as blank, not as "3000 h" and 4 motors.
TEST_P(FactoryRoundTrip, BlankRecordGoesBackBlank)
{
    const FactoryRecord blank{};
    Simulator &sim = open(blank);
    EXPECT_EQ(ringLabel(panels.factory, FACTORY_interval), std::string("0 s") + kNotInList);
    EXPECT_EQ(ringLabel(panels.factory, FACTORY_numMot), std::string("0") + kNotInList);
    EXPECT_EQ(send(sim), bytesOf(blank));
}

// Values no entry stands for are shown as they are and sent back unchanged, until the
// user picks an entry.
TEST_P(FactoryRoundTrip, RingValuesOutsideTheListGoBackUnchanged)
{
    FactoryRecord record{};
    record.ctrlType = 7;
    record.numMot = 9;
    const uint32_t intervals[] = {7200, 5000, 3600001, 60, 4294967295u};
    Simulator &sim = open(record);
    for (uint32_t interval : intervals) {
        record.interval = interval;
        sim.setReplyOverride(kCmdReadFactory, bytesOf(record));
        app.commit(panels.factory, FACTORY_Lesen);
        const bool listed = interval == 60 && GetParam() == Profile::V1_22;
        EXPECT_EQ(ringLabel(panels.factory, FACTORY_interval),
                  listed ? std::string("1 min") : std::to_string(interval) + " s" + kNotInList);
        EXPECT_EQ(ringLabel(panels.factory, FACTORY_ctrlType), std::string("7") + kNotInList);
        EXPECT_EQ(send(sim), bytesOf(record)) << interval;
    }
    SetCtrlVal(panels.factory, FACTORY_interval, 5000);
    SetCtrlVal(panels.factory, FACTORY_ctrlType, 2);
    record.interval = 18000000;
    record.ctrlType = 2;
    EXPECT_EQ(send(sim), bytesOf(record)) << "the user's choice";
}

// The name is bytes: 0xFC shows as the u umlaut and goes back as 0xFC; a character
// without a byte of its own is refused; 19 umlauts fit the 19 bytes.
TEST_P(FactoryRoundTrip, DeviceNameIsBytes)
{
    FactoryRecord record{};
    record.interval = 3600000;
    record.numMot = 4;
    std::strcpy(record.deviceName, "Pumpe \xFC\xB5");
    Simulator &sim = open(record);
    EXPECT_EQ(ctrlText(panels.factory, FACTORY_deviceName), "Pumpe \xC3\xBC\xC2\xB5");
    EXPECT_EQ(send(sim), bytesOf(record));

    SetCtrlVal(panels.factory, FACTORY_deviceName, std::string("Pumpe \xE2\x82\xAC"));
    sim.clearRequests();
    app.popups.expectMessage("Error", "The device name holds a character that the controller cannot store.\n"
                                      "It keeps one byte per character: only Latin-1 characters can be sent.\n"
                                      "Nothing was sent.");
    EXPECT_TRUE(send(sim).empty());
    app.popups.verify();

    std::string umlauts;
    for (int i = 0; i < 19; ++i)
        umlauts += "\xC3\xBC";
    SetCtrlVal(panels.factory, FACTORY_deviceName, umlauts);
    std::memset(record.deviceName, 0xFC, 19);
    record.deviceName[19] = '\0';
    EXPECT_EQ(send(sim), bytesOf(record));
}

// Factory calibration outside the fields' ranges is kept and marked until edited.
TEST_P(FactoryRoundTrip, CalibrationOutsideTheRangeIsKeptUnlessEdited)
{
    FactoryRecord record{};
    record.interval = 3600000;
    record.numMot = 4;
    record.factCalPressureLow = -250.5f;
    record.factCalPressureHigh = 1400.25f;
    Simulator &sim = open(record);
    EXPECT_TRUE(CtrlHoldsValueOutOfRange(panels.factory, FACTORY_CalLowPress));
    EXPECT_TRUE(CtrlHoldsValueOutOfRange(panels.factory, FACTORY_CalHighPress));
    EXPECT_NE(ControlWidget(panels.factory, FACTORY_CalLowPress)->toolTip().toStdString().find("outside the range"),
              std::string::npos);
    EXPECT_EQ(send(sim), bytesOf(record));

    // The user types a value: the range holds again.
    auto *spin = qobject_cast<QDoubleSpinBox *>(ControlWidget(panels.factory, FACTORY_CalHighPress));
    spin->setValue(1200);
    EXPECT_FALSE(CtrlHoldsValueOutOfRange(panels.factory, FACTORY_CalHighPress));
    record.factCalPressureHigh = 1100;
    EXPECT_EQ(send(sim), bytesOf(record));
}

INSTANTIATE_TEST_SUITE_P(Profiles, FactoryRoundTrip, ::testing::Values(Profile::V1_22, Profile::V1_15),
                         [](const auto &info) { return info.param == Profile::V1_15 ? "P115" : "P122"; });

namespace {
class SettingsRoundTrip : public ::testing::TestWithParam<Profile>, public SettingsSession {};
}

// Rings outside their lists and calibration outside CAL's ranges: shown, no change
// counted, sent back unchanged.
TEST_P(SettingsRoundTrip, RingsAndCalibrationOutsideTheirRangesGoBackUnchanged)
{
    sendAnywayAlways();
    SettingsRecord record = sampleSettings();
    record.coolingMode = 3;
    record.allowVent = 2;
    record.autoStart = 200;
    record.manuVentAtEnd = 9;
    record.calPressureLow = 300.5f;
    record.calPressureHigh = 1500;
    record.hysteresis = 10.5f;
    record.sleepTime = 60;
    start(record, GetParam());
    EXPECT_EQ(ringLabel(panels.panel, PANEL_coolingMode), std::string("3") + kNotInList);
    EXPECT_EQ(ringLabel(page(MANUTAB_PAGE), MANUTAB_AIR_ON), std::string("9") + kNotInList);
    EXPECT_TRUE(CtrlHoldsValueOutOfRange(panels.cal, CAL_CalP_L));
    EXPECT_FALSE(settingsFieldMarked(panels.panel, PANEL_coolingMode));
    EXPECT_FALSE(settingsFieldMarked(panels.panel, PANEL_NumHysterese)) << "no false mark right after connect";
    pressSend();
    EXPECT_EQ(recordBytes(controllerSettings()), recordBytes(record));
    EXPECT_TRUE(CtrlHoldsValueOutOfRange(panels.cal, CAL_CalP_H)) << "above the 1100 the send set as its limit";

    chooseRing(panels.panel, PANEL_coolingMode, 1);
    EXPECT_TRUE(settingsFieldMarked(panels.panel, PANEL_coolingMode));
    pressSend(false);
    record.coolingMode = 1;
    EXPECT_EQ(recordBytes(controllerSettings()), recordBytes(record));
}

// The controller's own 4294967295 in a time cell (shown -00:00:01) is no change,
// before and after a send. A text typed that is no time text is refused and the
// cell stays marked: nothing was sent.
TEST_P(SettingsRoundTrip, UnparseableTimeCellIsRefusedAndStaysMarked)
{
    sendAnywayAlways();
    SettingsRecord record = sampleSettings();
    record.progSteps[0].stepTime = 4294967295u;
    start(record, GetParam());
    EXPECT_FALSE(settingsFieldMarked(page(PROGTAB_PAGE), PROGTAB_TABLE));
    pressSend();
    EXPECT_EQ(controllerSettings().progSteps[0].stepTime, 4294967295u);
    EXPECT_FALSE(settingsFieldMarked(page(PROGTAB_PAGE), PROGTAB_TABLE));

    typeCell(1, 1, QStringLiteral("abc"));
    app.commit(page(PROGTAB_PAGE), PROGTAB_TABLE);
    EXPECT_TRUE(settingsFieldMarked(page(PROGTAB_PAGE), PROGTAB_TABLE));
    app.popups.expectMessage("Error", "Program Table, row 1, dt [hh:mm:ss]: \"abc\" is not a time.\n"
                                      "Type hours, minutes and seconds as hh:mm:ss (for example 01:30:00) or as "
                                      "1h 30m 5s, up to 596523:14:07.\nNothing was sent.");
    app.commit(panels.panel, PANEL_Senden);
    app.popups.verify();
    EXPECT_TRUE(settingsFieldMarked(page(PROGTAB_PAGE), PROGTAB_TABLE));
    EXPECT_EQ(controllerSettings().progSteps[0].stepTime, 4294967295u);
}

INSTANTIATE_TEST_SUITE_P(Profiles, SettingsRoundTrip, ::testing::Values(Profile::V1_22, Profile::V1_15),
                         [](const auto &info) { return info.param == Profile::V1_15 ? "P115" : "P122"; });
