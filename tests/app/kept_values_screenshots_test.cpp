// Screenshots of the editors holding values their controls cannot hold, for the
// documentation, made against the simulator by scripts/screenshot-kept-values.sh.
// Not part of the test run: the script runs them with --gtest_also_run_disabled_tests
// and names the folder in TRM440_SCREENSHOT_DIR.

#include "doc_screenshots.h"
#include "online_program.h"
#include "settings_fixture.h"

#include <QDir>

#include <cmath>
#include <limits>


// Each test builds a record with values beyond what the controls can hold, gives it to the
// simulated controller and reads it through the real editor, so the controls show it as they would
// a device's data. The finished view is then saved as a picture. The record must be complete
// before the session or application starts, since that is when it is handed over.
TEST(KeptValuesScreenshots, DISABLED_EditorsHoldingValuesOutsideTheirRanges)
{
    SettingsRecord settings = sampleSettings();
    settings.hysteresis = 2500;
    settings.waterTime = 65535;
    settings.sleepTime = 7200;
    settings.autoDetectGradient = std::numeric_limits<float>::quiet_NaN();
    settings.autoRampPressure = -std::numeric_limits<float>::infinity();
    // The largest unsigned 32-bit number.
    settings.autoRampTime = 4294967295u;
    settings.autoCycles = 0;
    settings.autoMaxSpeed = 255;
    SettingsSession session;
    session.start(settings);
    session.pressRead();
    SetCtrlVal(panels.panel, PANEL_settingTabs, int(AUTOTAB_PAGE));
    saveWindow(PanelWidget(panels.panel), "settings-kept-values.png");
}

TEST(KeptValuesScreenshots, DISABLED_ProgramTableHoldingMoreStepsThanItShows)
{
    SettingsRecord settings = sampleSettings();
    // The table shows at most 20 rows, so a count of 25 marks the table itself; the odd values
    // below sit in rows 1 to 4.
    settings.progStepCount = 25;
    settings.progSteps[0].stepPressure = std::numeric_limits<float>::quiet_NaN();
    settings.progSteps[1].stepPressure = std::numeric_limits<float>::infinity();
    settings.progSteps[2].stepTime = 4294967295u;
    settings.progSteps[3].stepPressure = -std::numeric_limits<float>::infinity();
    SettingsSession session;
    session.start(settings);
    session.pressRead();
    SetCtrlVal(panels.panel, PANEL_settingTabs, int(PROGTAB_PAGE));
    saveWindow(PanelWidget(panels.panel), "program-kept-values.png");
}

TEST(KeptValuesScreenshots, DISABLED_FactoryPanelHoldingValuesOutsideTheirRanges)
{
    // Declared before the application so that it is destroyed after it, and the factory file
    // exists as long as the simulator may use it.
    QTemporaryDir dir;
    FactoryRecord record{};
    record.interval = 10800000;
    record.factCalPressureHigh = std::numeric_limits<float>::infinity();
    record.factCalPressureLow = -250.5f;
    record.calAllowed = 7;
    record.ctrlType = 2;
    record.numMot = 4;
    // The text has exactly 20 characters, so the copy leaves out the terminating zero.
    std::memcpy(record.deviceName, "TRM440 Line 3 Pump 7", 20);
    OnlineStart how;
    how.controller.factoryFile = writeFactoryFile(dir, record);
    how.controller.mac = {0x02, 0x54, 0x52, 0x4A, 0x03, 0x1F};
    AppHarness app;
    startOnSerial(app, how);
    app.chooseMenu(MENUBAR_FACTORY);
    app.commit(panels.factory, FACTORY_Lesen);
    saveWindow(PanelWidget(panels.panel), "factory-kept-values.png");
}
