// Settings the editor's controls cannot take go to the controller only when the
// user says so: loaded from a file of any bytes, or read from a controller.
#include "app/settings_ranges.h"
#include "settings_fixture.h"
#include "app/working_records.h"

#include <QDir>

#include <cstring>

namespace {
constexpr char kSendAnyway[] = "\nSend anyway?";

std::string question(const std::string &value)
{
    return "The settings hold a value outside the editor's range:\n" + value + kSendAnyway;
}

class SettingsSendRanges : public SettingsProgram {
protected:
    void load(const SettingsRecord &record)
    {
        const std::string file = dir.filePath(QStringLiteral("loaded.trm")).toStdString();
        writeBytes(file, &record, sizeof record);
        app.popups.expect(PopupKind::FileSelect, "Read settings", "*.trm", VAL_EXISTING_FILE_SELECTED, file);
        app.chooseMenu(MENUBAR_FILE_LOAD);
        app.popups.verify();
    }
};
}

// The setpoint of a file of random bytes: one question naming the field and its
// value, No sends nothing (and asks no password), Yes sends the file's exact bytes.
TEST_F(SettingsSendRanges, LoadedValuesOutsideTheRangesAreSentOnlyWhenConfirmed)
{
    const SettingsRecord before = sampleSettings();
    start(before);
    pressRead();
    SettingsRecord loaded = before;
    loaded.manuSetpoint = -527350;
    loaded.reserved9[0] = 0xA5;
    load(loaded);
    const int requests = app.controller().requestCount();
    app.popups.expectConfirm("Warning", question("manuSetpoint: -527350 mbar (the editor takes 0 to 1600)"), false);
    app.commit(panels.panel, PANEL_Senden);
    app.popups.verify();
    EXPECT_EQ(app.controller().requestCount(), requests) << "nothing is sent, not even the access request";
    EXPECT_EQ(recordBytes(controllerSettings()), recordBytes(before));

    app.popups.expectConfirm("Warning", question("manuSetpoint: -527350 mbar (the editor takes 0 to 1600)"), true);
    pressSend();
    EXPECT_EQ(recordBytes(controllerSettings()), recordBytes(loaded));
}

// A record read from the controller with such values asks the same; one the editor
// can hold is sent without a question.
TEST_F(SettingsSendRanges, ReadValuesOutsideTheRangesAskTheSame)
{
    struct Case {
        const char *name;
        void (*change)(SettingsRecord &);
        std::string value;
    };
    const Case cases[] = {
        {"ring", [](SettingsRecord &r) { r.coolingMode = 3; }, "coolingMode: 3 (none) (the editor takes 0 to 2)"},
        {"cycles", [](SettingsRecord &r) { r.autoCycles = 0; }, "autoCycles: 0 (the editor takes 1 to 4)"},
        {"time", [](SettingsRecord &r) { r.autoRampTime = 2969048613u; },
         "autoRampTime: 2969048613 s (824735:43:33) (the editor takes 0 to 2147483647)"},
        {"steps", [](SettingsRecord &r) { r.progStepCount = 21; }, "progStepCount: 21 (the editor takes 0 to 20)"},
        {"stepPressure", [](SettingsRecord &r) { r.progSteps[1].stepPressure = -5; },
         "progStep2 pressure: -5 mbar (the editor takes 0 to 1600)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SettingsRecord record = sampleSettings();
        c.change(record);
        EXPECT_EQ(firstValueOutOfRange(record), c.value);
    }
    SettingsRecord held = sampleSettings();
    held.coolingMode = 3;
    start(held);
    pressRead();
    app.popups.expectConfirm("Warning", question("coolingMode: 3 (none) (the editor takes 0 to 2)"), true);
    pressSend();
    EXPECT_EQ(recordBytes(controllerSettings()), recordBytes(held));
    EXPECT_FALSE(firstValueOutOfRange(sampleSettings()));
}
