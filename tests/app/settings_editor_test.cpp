// The settings editor against a simulated controller: its controls as the forms
// hold them, reading, editing and sending, the unsaved-changes check, the program
// table, the clock, the factory reset, the Settings menu and the changed-field marks.

#include "app/current_link.h"
#include "app/settings_editor.h"
#include "device/commands.h"
#include "device_records.h"
#include "settings_fixture.h"
#include "app/working_records.h"

#include <QAbstractItemDelegate>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

namespace {
// Returns the label as the user reads it: the double underscores that mark mnemonics are cut out,
// so "s__end config" becomes "send config". A failed attribute read is recorded as a test failure,
// but the caller carries on.
std::string shownLabel(int panel, int control)
{
    std::string label;
    EXPECT_EQ(GetCtrlAttribute(panel, control, ATTR_LABEL_TEXT, label), 0);
    // Each pass searches again from the start, so several markers in one label all go. A single
    // underscore stays in the text.
    for (size_t at = label.find("__"); at != std::string::npos; at = label.find("__"))
        label.erase(at, 2);
    return label;
}

// Finds the unit by Qt object name, "unit" plus the widget's own name, because it is a separate
// QLabel beside the control. "(none)" stands for a missing label, which keeps it apart from a
// label with empty text; the table of numeric controls expects it for the cycle counts.
std::string unitLabel(int panel, const char *widgetName)
{
    auto *unit = PanelWidget(panel)->findChild<QLabel *>(QStringLiteral("unit") + widgetName);
    return unit ? unit->text().toStdString() : std::string("(none)");
}

// Collects the labels in list order and checks on the way that each item's value equals its index.
// The tests rely on that: a ring value of 2 can be read as the third label.
std::vector<std::string> ringItems(int panel, int control)
{
    int count = 0;
    GetNumListItems(panel, control, &count);
    std::vector<std::string> items;
    for (int i = 0; i < count; ++i) {
        std::string label;
        // Starts at a value that no index can have, so a read that leaves it unfilled fails the
        // comparison below, even for item 0.
        int value = -1;
        GetLabelFromIndex(panel, control, i, label);
        GetValueFromIndex(panel, control, i, &value);
        EXPECT_EQ(value, i) << label;
        items.push_back(label);
    }
    return items;
}

// The controller's requests with this command code.
int requestsWithCommand(const Simulator &sim, uint16_t cmd)
{
    int count = 0;
    // The length is tested first, so bytes 3 and 4 are not read from a shorter frame. The code is
    // stored low byte first: bytes 0x34, 0x12 make 0x1234. The comparison adds 1 for a match and 0
    // otherwise.
    for (const std::vector<uint8_t> &frame : sim.requests())
        count += frame.size() >= 7 && (frame[3] | frame[4] << 8) == cmd;
    return count;
}

// The order matters: ringItems ties position to value, so 0 is "No" and 1 is "Yes".
const std::vector<std::string> kYesNo{"No", "Yes"};
}

// ---------------------------------------------------------------------------
// The forms

class SettingsForm : public SettingsProgram {};

// Checks the bare forms: no controller is started and no record is read, so the values compared at
// the end of each row are those the form itself supplies.
TEST_F(SettingsForm, NumericControlsAsTheTablesGiveThem)
{
    ASSERT_EQ(loadUserInterface(), 0);
    struct Numeric {
        int panel;
        int control;
        // The Qt object name, also used to find the unit label. In this table a name that occurs
        // on two pages, such as NumSollwert, carries its page's prefix; the others do not.
        const char *widget;
        const char *label;
        const char *unit;
        UiDataType type;
        // The last number is what the control holds before a record has been read into it.
        double minimum, maximum, fallback;
    };
    // The handles are fetched after loadUserInterface has succeeded, since panels and tab pages
    // come from the loaded forms.
    const int p = panels.panel, manu = page(MANUTAB_PAGE), autom = page(AUTOTAB_PAGE), prog = page(PROGTAB_PAGE),
              multi = page(MULTITAB_PAGE), clean = page(CLEANTAB_PAGE);
    const Numeric cases[] = {
        {p, PANEL_NumHysterese, "NumHysterese", "Hysteresis", "mbar", VAL_FLOAT, 0, 200, 10},
        {p, PANEL_waterTime, "waterTime", "Water Time", "min", VAL_UNSIGNED_SHORT_INTEGER, 0, 300, 1},
        {p, PANEL_sleepTime, "sleepTime", "Timer to Locked", "min", VAL_UNSIGNED_SHORT_INTEGER, 0, 60, 1},
        {manu, MANUTAB_NumSollwert, "MANUTAB_NumSollwert", "Set Pressure", "mbar", VAL_FLOAT, 0, 1600, 0},
        {manu, MANUTAB_NumHalteZeit, "NumHalteZeit", "Auto Stop Time", "sec", VAL_UNSIGNED_INTEGER, 0, 14400, 0},
        {autom, AUTOTAB_NumAutoSchwelle, "AUTOTAB_NumAutoSchwelle", "Detection Gradient", "mbar/min", VAL_FLOAT,
         -200, 0, -100},
        {autom, AUTOTAB_AutoDestRampP, "AutoDestRampP", "dp Distillation Ramp", "mbar", VAL_FLOAT, -1000, 0, 0},
        {autom, AUTOTAB_NumCycles, "AUTOTAB_NumCycles", "Number of Cycles", "(none)", VAL_UNSIGNED_CHAR, 1, 4, 1},
        {autom, AUTOTAB_NumAutoProz, "NumAutoProz", "Maximum RPM Speed", "%", VAL_UNSIGNED_CHAR, 0, 100, 50},
        {prog, PROGTAB_NumCycles, "PROGTAB_NumCycles", "Number of Cycles", "(none)", VAL_UNSIGNED_CHAR, 1, 100, 1},
        {multi, MULTITAB_NumSollwert, "MULTITAB_NumSollwert", "Set Pressure", "mbar", VAL_FLOAT, 0, 1600, 0},
        {multi, MULTITAB_NumAutoSchwelle, "MULTITAB_NumAutoSchwelle", "Allowed Pressure Rise", "mbar/min", VAL_FLOAT,
         0, 200, 50},
        {multi, MULTITAB_NumOverTravel, "NumOverTravel", "Overtravel Time Motor", "sec", VAL_UNSIGNED_SHORT_INTEGER,
         0, 600, 0},
        {clean, CLEANTAB_CleaningTime, "CleaningTime", "Cleaning Time", "sec", VAL_UNSIGNED_SHORT_INTEGER, 1, 600,
         120},
    };
    for (const Numeric &c : cases) {
        // Puts the widget name into each failure message; without it a failure inside the loop
        // would not say which row it belongs to.
        SCOPED_TRACE(c.widget);
        EXPECT_EQ(shownLabel(c.panel, c.control), c.label);
        EXPECT_EQ(unitLabel(c.panel, c.widget), c.unit);
        int type = -1;
        GetCtrlAttribute(c.panel, c.control, ATTR_DATA_TYPE, &type);
        EXPECT_EQ(type, c.type);
        double minimum = 0, maximum = 0;
        GetCtrlAttribute(c.panel, c.control, ATTR_MIN_VALUE, &minimum);
        GetCtrlAttribute(c.panel, c.control, ATTR_MAX_VALUE, &maximum);
        EXPECT_EQ(minimum, c.minimum);
        EXPECT_EQ(maximum, c.maximum);
        EXPECT_EQ(number(c.panel, c.control), c.fallback);
    }
    int decimals = 0;
    GetCtrlAttribute(autom, AUTOTAB_NumAutoSchwelle, ATTR_PRECISION, &decimals);
    EXPECT_EQ(decimals, 2);
}

// Covers what the numeric table leaves out: ring choices, button captions, tab order and the empty
// program table. Ring items are compared as whole lists, so an added, missing or moved choice
// fails, not only a renamed one.
TEST_F(SettingsForm, RingsButtonsTableAndPages)
{
    ASSERT_EQ(loadUserInterface(), 0);
    const int p = panels.panel;
    EXPECT_EQ(shownLabel(p, PANEL_AUTO_START), "Auto Restart");
    EXPECT_EQ(ringItems(p, PANEL_AUTO_START), kYesNo);
    EXPECT_EQ(shownLabel(p, PANEL_coolingMode), "Cooling Water");
    EXPECT_EQ(ringItems(p, PANEL_coolingMode),
              (std::vector<std::string>{"Always On", "Only at Operation", "Time Delay at End"}));
    EXPECT_EQ(shownLabel(p, PANEL_allowVent), "Allow System to Vent");
    EXPECT_EQ(ringItems(p, PANEL_allowVent), kYesNo);
    for (int pageIndex : {MANUTAB_PAGE, AUTOTAB_PAGE, PROGTAB_PAGE}) {
        // The same ring has its own constant on each page, so page and constant have to be chosen
        // together. The casts bring the three constants to one type for the conditional
        // expression.
        const int control = pageIndex == MANUTAB_PAGE ? int(MANUTAB_AIR_ON)
                            : pageIndex == AUTOTAB_PAGE ? int(AUTOTAB_AIR_ON)
                                                        : int(PROGTAB_AIR_ON);
        EXPECT_EQ(shownLabel(page(pageIndex), control), "Vent at Finish");
        EXPECT_EQ(ringItems(page(pageIndex), control), kYesNo);
    }
    // Labels as the resource holds them, mnemonics included.
    std::string label;
    // Read directly and not through shownLabel, which would remove the very markers this check is
    // about.
    GetCtrlAttribute(p, PANEL_Lesen, ATTR_LABEL_TEXT, label);
    EXPECT_EQ(label, "__read config");
    GetCtrlAttribute(p, PANEL_Senden, ATTR_LABEL_TEXT, label);
    EXPECT_EQ(label, "s__end config");
    EXPECT_EQ(shownLabel(p, PANEL_setClock), "Set date + time from PC");
    EXPECT_EQ(shownLabel(p, PANEL_factoryReset), "Reset to factory settings");
    EXPECT_EQ(shownLabel(p, PANEL_TEXTBOX), "Messages");
    EXPECT_NE(PanelWidget(p)->findChild<QWidget *>(QStringLiteral("globalSettings")), nullptr);

    auto *tabs = qobject_cast<QTabWidget *>(ControlWidget(p, PANEL_settingTabs));
    ASSERT_NE(tabs, nullptr);
    const char *titles[] = {"Manual", "Automatic", "Program", "MultiPump", "SelfClean"};
    const char *pageNames[] = {"MANUTAB", "AUTOTAB", "PROGTAB", "MULTITAB", "CLEANTAB"};
    // Stops here if the count is wrong, because the loop below dereferences widget(i), which is
    // null for an index without a page.
    ASSERT_EQ(tabs->count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(tabs->tabText(i).toStdString(), titles[i]);
        EXPECT_EQ(tabs->widget(i)->objectName().toStdString(), pageNames[i]);
    }

    const int autom = page(AUTOTAB_PAGE);
    EXPECT_EQ(shownLabel(autom, AUTOTAB_AutoDestRampT), "dt Destillation Ramp");
    EXPECT_EQ(unitLabel(autom, "AutoDestRampT"), "hh:mm:ss");
    EXPECT_EQ(text(autom, AUTOTAB_AutoDestRampT), "01:00:00");
    EXPECT_EQ(qobject_cast<QLineEdit *>(ControlWidget(autom, AUTOTAB_AutoDestRampT))->maxLength(), 39);

    const int prog = page(PROGTAB_PAGE);
    EXPECT_EQ(shownLabel(prog, PROGTAB_TABLE), "Program Table");
    EXPECT_EQ(shownLabel(prog, PROGTAB_addPgmLine), "Add");
    EXPECT_EQ(shownLabel(prog, PROGTAB_deletePgmLine), "Delete");
    QTableWidget *program = table();
    // The header items are dereferenced next, so the column count must hold first.
    ASSERT_EQ(program->columnCount(), 2);
    EXPECT_EQ(program->horizontalHeaderItem(0)->text().toStdString(), "dt [hh:mm:ss]");
    EXPECT_EQ(program->horizontalHeaderItem(1)->text().toStdString(), "p [mbar]");
    EXPECT_EQ(program->rowCount(), 0);
}

TEST_F(SettingsForm, TimeCellsTakeAtMost39Characters)
{
    ASSERT_EQ(loadUserInterface(), 0);
    // The form starts with an empty table; one row is needed so that index (0, 0) exists for the
    // delegate.
    ASSERT_EQ(InsertTableRows(page(PROGTAB_PAGE), PROGTAB_TABLE, -1, 1), 0);
    QTableWidget *program = table();
    // Asks the delegate for the cell editor directly, as Qt does when editing begins, so the limit
    // is checked on the real editor without opening it on screen.
    QWidget *editor = program->itemDelegate()->createEditor(program->viewport(), QStyleOptionViewItem(),
                                                            program->model()->index(0, 0));
    auto *edit = qobject_cast<QLineEdit *>(editor);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->maxLength(), 39);
    // The viewport is the editor's parent and would delete it in the end; deleting it here ends it
    // before the table is used further. If the assertion above stops the test, the parent still
    // cleans up.
    delete editor;
}

TEST_F(SettingsForm, Profile115NamesTheSleepTime)
{
    // The profile is chosen before the forms are loaded, and the label is then read without any
    // controller or record. In the default profile the same control is labelled "Timer to Locked".
    app.useProfile(Profile::V1_15);
    setProfile(Profile::V1_15);
    ASSERT_EQ(loadUserInterface(), 0);
    EXPECT_EQ(shownLabel(panels.panel, PANEL_sleepTime), "Set Sleep Time");
}

// ---------------------------------------------------------------------------
// Reading and sending

class SettingsEditor : public SettingsProgram {};

// One read has to fill the global settings, all five tab pages and the four values on the
// calibration panel. The expected numbers are in screen units, so the water time appears as 5
// minutes.
TEST_F(SettingsEditor, ReadShowsEveryField)
{
    start(sampleSettings());
    pressRead();
    struct Shown {
        int panel;
        int control;
        double value;
    };
    const int p = panels.panel, manu = page(MANUTAB_PAGE), autom = page(AUTOTAB_PAGE), prog = page(PROGTAB_PAGE),
              multi = page(MULTITAB_PAGE), clean = page(CLEANTAB_PAGE), cal = panels.cal;
    const Shown fields[] = {
        {p, PANEL_NumHysterese, 15},        {p, PANEL_AUTO_START, 1},
        {p, PANEL_coolingMode, 2},          {p, PANEL_waterTime, 5},
        {p, PANEL_allowVent, 1},            {p, PANEL_sleepTime, 10},
        {manu, MANUTAB_NumSollwert, 250.5}, {manu, MANUTAB_NumHalteZeit, 3600},
        {manu, MANUTAB_AIR_ON, 1},          {autom, AUTOTAB_NumAutoSchwelle, -55.5},
        {autom, AUTOTAB_AutoDestRampP, -120.25}, {autom, AUTOTAB_NumCycles, 3},
        {autom, AUTOTAB_AIR_ON, 1},         {autom, AUTOTAB_NumAutoProz, 80},
        {prog, PROGTAB_NumCycles, 7},       {prog, PROGTAB_AIR_ON, 1},
        {multi, MULTITAB_NumSollwert, 300}, {multi, MULTITAB_NumAutoSchwelle, 12.75},
        {multi, MULTITAB_NumOverTravel, 45}, {clean, CLEANTAB_CleaningTime, 240},
        {cal, CAL_CalP_H, 1013},            {cal, CAL_CalP_L, 5},
        {cal, CAL_CalV_H, 3000},            {cal, CAL_CalV_L, 500},
    };
    for (const Shown &field : fields) {
        // A number outside the range of the expected values, so a control that could not be read
        // does not pass by chance.
        double value = -9999;
        // Numeric controls are read as double. Where that call reports an error the control is
        // taken for a ring, and its value is read as an int instead.
        if (GetCtrlVal(field.panel, field.control, &value) != 0) {
            int ring = -1;
            EXPECT_EQ(GetCtrlVal(field.panel, field.control, &ring), 0);
            value = ring;
        }
        EXPECT_DOUBLE_EQ(value, field.value) << "panel " << field.panel << " control " << field.control;
    }
    EXPECT_EQ(text(autom, AUTOTAB_AutoDestRampT), "01:30:00");
    // Two rows must exist before their cells are read. Rows and columns of the table helpers count
    // from 1, while progSteps counts from 0.
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(cellText(1), "00:01:30");
    EXPECT_EQ(cellPressure(1), 800);
    EXPECT_EQ(cellText(2), "01:01:01");
    EXPECT_EQ(cellPressure(2), 20.5);
    // Right after a read the screen and the working record agree, so the check counts nothing and
    // no question is expected.
    EXPECT_EQ(TRMCheckDat(workingSettings), 0);
}

// The expected record is a copy of the original with just the edited fields replaced. Comparing
// bytes instead of fields means that a reserved byte or an unused program step changed by the
// editor also fails.
TEST_F(SettingsEditor, SentRecordIsTheEditedOneWithReservedBytesAndUnusedStepsKept)
{
    const SettingsRecord original = sampleSettings();
    start(original);
    pressRead();
    const int p = panels.panel;
    enterNumber(p, PANEL_NumHysterese, 42.5);
    chooseRing(p, PANEL_coolingMode, 0);
    enterNumber(p, PANEL_waterTime, 7);
    enterNumber(page(MANUTAB_PAGE), MANUTAB_NumHalteZeit, 120);
    // A time can be typed with unit letters: "2h" is stored as 2 x 3600 = 7200 seconds.
    typeText(page(AUTOTAB_PAGE), AUTOTAB_AutoDestRampT, "2h");
    enterNumber(page(MULTITAB_PAGE), MULTITAB_NumAutoSchwelle, 33.25);
    enterNumber(page(CLEANTAB_PAGE), CLEANTAB_CleaningTime, 600);
    app.commit(page(PROGTAB_PAGE), PROGTAB_addPgmLine);
    // The new third row becomes progSteps[2], and the step count rises from 2 to 3 when the screen
    // is sent.
    typeCell(3, 1, QStringLiteral("00:02:00"));
    typeCell(3, 2, 555.0);
    pressSend();

    SettingsRecord expected = original;
    expected.hysteresis = 42.5f;
    expected.coolingMode = 0;
    // The screen takes minutes and the record holds seconds: 7 x 60 = 420.
    expected.waterTime = 420;
    expected.manuHoldTime = 120;
    expected.autoRampTime = 7200;
    expected.multiPressureRise = 33.25f;
    expected.cleaningTime = 600;
    expected.progStepCount = 3;
    expected.progSteps[2] = {120, 555};
    EXPECT_EQ(recordBytes(controllerSettings()), recordBytes(expected));
    // The working record must follow as well, since later checks compare the screen with it.
    EXPECT_EQ(recordBytes(workingSettings), recordBytes(expected));
}

// Seconds are cut to whole minutes for display, and a send writes the displayed minutes back. 150
// s shows as 2 and goes out as 120 s; 90 s shows as 1 and goes out as 60 s. A sleep time of 5 in
// profile 1.15 passes through unchanged.
TEST(SettingsEditorCases, WholeMinutesOnScreen)
{
    struct Case {
        Profile profile;
        uint16_t waterTime, sleepTime;
        int shownWater, shownSleep;
        uint16_t sentWater, sentSleep;
    };
    // sleepTime is whole minutes in profile 1.15.
    for (const Case &c : {Case{Profile::V1_22, 150, 90, 2, 1, 120, 60}, Case{Profile::V1_15, 150, 5, 2, 5, 120, 5}}) {
        SCOPED_TRACE(c.profile == Profile::V1_15 ? "1.15" : "1.22");
        // A new session for each case, because the profile is given when the program starts.
        SettingsSession run;
        SettingsRecord record = sampleSettings();
        record.waterTime = c.waterTime;
        record.sleepTime = c.sleepTime;
        run.start(record, c.profile);
        run.pressRead();
        EXPECT_EQ(run.number(panels.panel, PANEL_waterTime), c.shownWater);
        EXPECT_EQ(run.number(panels.panel, PANEL_sleepTime), c.shownSleep);
        run.pressSend();
        EXPECT_EQ(run.controllerSettings().waterTime, c.sentWater);
        EXPECT_EQ(run.controllerSettings().sleepTime, c.sentSleep);
    }
}

TEST_F(SettingsEditor, SendTakesTheScreenEvenWhenThePasswordIsCancelled)
{
    start(sampleSettings());
    pressRead();
    enterNumber(panels.panel, PANEL_NumHysterese, 99);
    app.popups.expect(PopupKind::Prompt, "Authentication required", "Admin password:", 0)
        .expectMessage("Error", "No password entered");
    app.commit(panels.panel, PANEL_Senden);
    app.popups.verify();
    // The screen is copied into the working record before the password is asked for, so cancelling
    // leaves 99 here while the controller keeps 15.
    EXPECT_EQ(workingSettings.hysteresis, 99);
    EXPECT_EQ(controllerSettings().hysteresis, 15) << "nothing was written";
    // The check compares screen and working record, not screen and controller. It therefore finds
    // no difference although nothing was sent.
    EXPECT_EQ(TRMCheckDat(workingSettings), 0);
}

TEST_F(SettingsEditor, TimeTexts)
{
    struct Case {
        const char *typed;
        uint32_t stored;
        const char *shownAgain;
    };
    const Case cases[] = {
        {"1:30", 90, "00:01:30"},
        {"1h 30m", 5400, "01:30:00"},
    };
    // A text that is no time ("abc") is refused: settings_input_test.cpp.
    start(sampleSettings());
    pressRead();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        typeCell(1, 1, QString::fromLatin1(c.typed));
        typeText(page(AUTOTAB_PAGE), AUTOTAB_AutoDestRampT, c.typed);
        // True for the first send of the session only; a repeated send passes false here, as in
        // the other tests. The address comparison works because c refers to the array element
        // itself; a copy would have another address.
        pressSend(&c == &cases[0]);
        EXPECT_EQ(controllerSettings().progSteps[0].stepTime, c.stored);
        EXPECT_EQ(controllerSettings().autoRampTime, c.stored);
        pressRead();
        EXPECT_EQ(cellText(1), c.shownAgain);
        EXPECT_EQ(text(page(AUTOTAB_PAGE), AUTOTAB_AutoDestRampT), c.shownAgain);
    }
}

// ---------------------------------------------------------------------------
// The unsaved-changes check

TEST_F(SettingsEditor, CheckCountsDifferencesAndAsks)
{
    struct Case {
        const char *what;
        float stored;       // hysteresis in the record
        double onScreen;    // hysteresis typed
        bool answer;        // to the question, when it comes
        int result;
    };
    const Case cases[] = {
        {"within the tolerance", 10, 10.0005, false, 0},
        {"beyond it, no", 10, 10.01, false, 1},
        {"beyond it, yes", 10, 10.01, true, 0},
    };
    SettingsRecord record = sampleSettings();
    start(record);
    pressRead();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The stored value is changed in a copy, so the working record keeps its own hysteresis
        // from case to case and only this one field can differ.
        SettingsRecord reference = workingSettings;
        reference.hysteresis = c.stored;
        enterNumber(panels.panel, PANEL_NumHysterese, c.onScreen);
        // The question is expected only beyond the tolerance: 10.0005 is off by 0.0005 and passes
        // silently, 10.01 is off by 0.01 and asks. Answering no returns the count of differences,
        // answering yes returns 0.
        if (c.onScreen - c.stored > 0.001)
            app.popups.expectConfirm("Warning", unsavedQuestion("Hysteresis"), c.answer);
        EXPECT_EQ(TRMCheckDat(reference), c.result);
        app.popups.verify();
    }
}

TEST(SettingsEditorCases, CheckComparesTheRowsOnTheScreen)
{
    // Entry 2 is outside progStepCount but is compared with the screen's third row.
    for (const bool entryMatchesNewRow : {true, false}) {
        SCOPED_TRACE(entryMatchesNewRow ? "entry 2 like a new row" : "entry 2 different");
        SettingsSession run;
        SettingsRecord record = sampleSettings();
        // A new row holds 00:00:00 and 0 mbar, so {0, 0} matches it and {77, 77} differs in both
        // time and pressure.
        record.progSteps[2] = entryMatchesNewRow ? ProgramStep{0, 0} : ProgramStep{77, 77};
        run.start(record);
        run.pressRead();
        run.app.commit(run.page(PROGTAB_PAGE), PROGTAB_addPgmLine);
        ASSERT_EQ(run.rows(), 3);
        run.app.popups.expectConfirm("Warning", unsavedQuestion("Program: Program Table"), false);
        // With a matching entry only the step count differs, 3 rows against 2, which gives 1. With
        // the other entry its time and its pressure are counted too: 1 + 2 = 3. The question names
        // the table once in both cases.
        EXPECT_EQ(TRMCheckDat(workingSettings), entryMatchesNewRow ? 1 : 3);
        run.app.popups.verify();
    }
}

TEST_F(SettingsEditor, Profile115ComparesWholePressuresExactly)
{
    SettingsRecord record = sampleSettings();
    record.hysteresis = 10.5f;  // a fraction never matches the cut screen value
    record.sleepTime = 10;      // minutes in this profile
    start(record, Profile::V1_15);
    pressRead();
    // The fractions the controller holds (hysteresis 10.5, set pressure 250.5,
    // gradient -55.5, ramp pressure -120.25, pressure rise 12.75) were not changed:
    // no difference right after the read, nor after a send.
    EXPECT_EQ(TRMCheckDat(workingSettings), 0);
    pressSend();
    EXPECT_EQ(TRMCheckDat(workingSettings), 0);
    // Once changed, a field is compared cut to whole mbar.
    enterNumber(panels.panel, PANEL_NumHysterese, 11.5);
    app.popups.expectConfirm("Warning", unsavedQuestion("Hysteresis"), false);
    EXPECT_EQ(TRMCheckDat(workingSettings), 1);
    app.popups.verify();
    // The table cells: exact, no tolerance.
    SettingsRecord reference = workingSettings;
    reference.hysteresis = 10;
    // The reference gets the whole numbers that the cut screen values give, cut towards zero:
    // 250.5 to 250, -55.5 to -55. Otherwise these fields would add differences of their own and
    // hide the one from the table cell.
    reference.manuSetpoint = 250, reference.autoDetectGradient = -55, reference.autoRampPressure = -120;
    reference.multiPressureRise = 12;
    enterNumber(panels.panel, PANEL_NumHysterese, 10);
    // Off by 0.0001 from the 800 held, which the 0.001 tolerance checked for the hysteresis would
    // let pass.
    typeCell(1, 2, 800.0001);
    app.popups.expectConfirm("Warning", unsavedQuestion("Program: Program Table"), false);
    EXPECT_EQ(TRMCheckDat(reference), 1);
    app.popups.verify();
}

// ---------------------------------------------------------------------------
// The program table

TEST_F(SettingsEditor, AddAndDeleteRows)
{
    start(sampleSettings());
    pressRead();
    const int prog = page(PROGTAB_PAGE);
    app.commit(prog, PROGTAB_addPgmLine);
    ASSERT_EQ(rows(), 3);
    EXPECT_EQ(cellText(3), "00:00:00");
    EXPECT_EQ(cellPressure(3), 0);
    // The point is column first, then row: column 2 of row 1. Delete acts on the row of the active
    // cell, so the former second row moves up to become the first.
    ASSERT_EQ(SetActiveTableCell(prog, PROGTAB_TABLE, MakePoint(2, 1)), 0);
    app.commit(prog, PROGTAB_deletePgmLine);
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(cellText(1), "01:01:01");
    EXPECT_EQ(workingSettings.progStepCount, 2) << "the working record is not touched";
}

TEST_F(SettingsEditor, NoMoreThan20Steps)
{
    SettingsRecord full = sampleSettings();
    full.progStepCount = 20;
    start(full);
    pressRead();
    const int prog = page(PROGTAB_PAGE);
    ASSERT_EQ(rows(), 20);
    auto *add = qobject_cast<QPushButton *>(ControlWidget(prog, PROGTAB_addPgmLine));
    EXPECT_FALSE(add->isEnabled()) << "a 21st row is refused";
    int result = -1;
    // Calls the handler directly, past the disabled button, to show that the limit of 20 also
    // holds in the handler itself.
    CallCtrlCallback(prog, PROGTAB_addPgmLine, EVENT_COMMIT, 0, 0, &result);
    EXPECT_EQ(rows(), 20);
    ASSERT_EQ(SetActiveTableCell(prog, PROGTAB_TABLE, MakePoint(1, 20)), 0);
    app.commit(prog, PROGTAB_deletePgmLine);
    // Deleting a row has to enable the button again, or the table could not be refilled after
    // reaching the limit.
    EXPECT_TRUE(add->isEnabled());
}

// A count above the 20 steps of a record is kept: the table shows the 20 steps, no
// change is counted and the count goes back as it came, until a row is added or
// deleted; then the table's rows are the count.
TEST_F(SettingsEditor, StepCountAbove20ShowsTwentyAndIsKeptUntilRowsChange)
{
    sendAnywayAlways();
    SettingsRecord record = sampleSettings();
    // Five more than the record has entries for, so any loop that trusted this count would run
    // past the end of progSteps.
    record.progStepCount = 25;
    start(record);
    pressRead();
    EXPECT_EQ(rows(), 20);
    EXPECT_EQ(TRMCheckDat(workingSettings), 0);
    pressSend();
    EXPECT_EQ(recordBytes(controllerSettings()), recordBytes(record));

    SetActiveTableCell(page(PROGTAB_PAGE), PROGTAB_TABLE, MakePoint(1, 20));
    app.commit(page(PROGTAB_PAGE), PROGTAB_deletePgmLine);
    // 19 rows against 25: the count differs, no entry past 19 is read.
    app.popups.expectConfirm("Warning", unsavedQuestion("Program: Program Table"), false);
    EXPECT_EQ(TRMCheckDat(workingSettings), 1);
    app.popups.verify();
    pressSend(false);
    SettingsRecord expected = record;
    // Only the count changes. The entry behind the deleted last row keeps its old bytes, as unused
    // steps do.
    expected.progStepCount = 19;
    EXPECT_EQ(recordBytes(controllerSettings()), recordBytes(expected));
}

// ---------------------------------------------------------------------------
// Pressure limits

TEST_F(SettingsEditor, SendAppliesThePressureLimits)
{
    start(sampleSettings());
    pressRead();
    // Set to something other than the value expected at the end, so that the 1100 found there is
    // known to come from the send.
    SetCtrlVal(panels.meas, MEAS_druckanz, 500);
    pressSend();
    double limit = 0;
    int decimals = -1;
    GetCtrlAttribute(panels.panel, PANEL_NumHysterese, ATTR_MAX_VALUE, &limit);
    // The form itself starts with a maximum of 200 for this control; the send replaces it.
    EXPECT_EQ(limit, 1100);
    GetCtrlAttribute(panels.cal, CAL_CalP_L, ATTR_MAX_VALUE, &limit);
    EXPECT_EQ(limit, 250);
    GetCtrlAttribute(panels.cal, CAL_CalP_H, ATTR_MAX_VALUE, &limit);
    EXPECT_EQ(limit, 1100);
    GetCtrlAttribute(panels.cal, CAL_CalP_H, ATTR_MIN_VALUE, &limit);
    EXPECT_EQ(limit, 500);
    // Naming std::pair in the first entry lets the element type of the list be deduced; the other
    // entries can then be plain braces.
    for (auto [panel, control] : {std::pair{panels.panel, int(PANEL_NumHysterese)}, {panels.cal, int(CAL_CalP_H)},
                                  {panels.cal, int(CAL_CalP_L)}}) {
        GetCtrlAttribute(panel, control, ATTR_PRECISION, &decimals);
        EXPECT_EQ(decimals, 0);
    }
    EXPECT_EQ(number(panels.meas, MEAS_druckanz), 1100);
}

TEST_F(SettingsEditor, WholeMbarDisplayKeepsTheFraction)
{
    SettingsRecord record = sampleSettings();
    record.hysteresis = 10.5f;
    start(record);
    pressRead();
    // This first send switches the control to whole mbar, as SendAppliesThePressureLimits checks.
    // The read after it then brings 10.5 into a control with no decimals.
    pressSend();
    pressRead();
    auto *spin = qobject_cast<QDoubleSpinBox *>(ControlWidget(panels.panel, PANEL_NumHysterese));
    EXPECT_EQ(spin->text(), QStringLiteral("10.5")) << "whole mbar, but the fraction held still shows";
    EXPECT_EQ(number(panels.panel, PANEL_NumHysterese), 10.5);
    pressSend(false);
    // Exact comparison is fine, as 10.5 has an exact float value. A control that rounded to its
    // display precision would have sent a whole number here.
    EXPECT_EQ(controllerSettings().hysteresis, 10.5f);
    enterNumber(panels.panel, PANEL_NumHysterese, 12);
    EXPECT_EQ(spin->text(), QStringLiteral("12"));
}

// ---------------------------------------------------------------------------
// Clock, factory reset, menu

TEST_F(SettingsEditor, SetClockNeedsTheAdminLevel)
{
    start(sampleSettings());
    app.popups.expect(PopupKind::Prompt, "Authentication required", "Admin password:", 1, kAdminPassword);
    app.commit(panels.panel, PANEL_setClock);
    app.popups.verify();
    // Counted on the simulator's side, so it shows that the command really went out, and once
    // only.
    EXPECT_EQ(requestsWithCommand(app.controller(), kCmdSetClock), 1);
}

TEST_F(SettingsEditor, FactoryResetNeedsTheAdminLevel)
{
    start(sampleSettings());
    app.popups.expect(PopupKind::Prompt, "Authentication required", "Admin password:", 0)
        .expectMessage("Error", "No password entered");
    app.commit(panels.panel, PANEL_factoryReset);
    app.popups.verify();
    // A cancelled prompt must send nothing and grant no level; the second attempt below is
    // therefore asked for the password again.
    EXPECT_EQ(requestsWithCommand(app.controller(), kCmdSetToFactory), 0);

    app.popups.expect(PopupKind::Prompt, "Authentication required", "Admin password:", 1, kAdminPassword);
    app.commit(panels.panel, PANEL_factoryReset);
    app.popups.verify();
    EXPECT_EQ(requestsWithCommand(app.controller(), kCmdSetToFactory), 1);
    // Reads the controller's own record, not the screen: it has left the sample values, and the
    // cleaning time is the simulator's default again.
    EXPECT_NE(recordBytes(controllerSettings()), recordBytes(sampleSettings()));
    EXPECT_EQ(controllerSettings().cleaningTime, SimRecords::defaultSettings().cleaningTime);
}

TEST_F(SettingsEditor, MenuUncoversTheEditor)
{
    start(sampleSettings());
    // Opening the live view first, with the calibration panel on top, gives the menu item
    // something to hide.
    app.chooseMenu(MENUBAR_MEAS);
    ASSERT_TRUE(app.panelVisible(panels.meas));
    DisplayPanel(panels.cal);
    app.chooseMenu(MENUBAR_EINST);
    for (int view : {panels.meas, panels.test, panels.cal, panels.factory, panels.logfiles})
        EXPECT_FALSE(app.panelVisible(view));
    // Hiding a view is not enough: its timer has to stop too, or it would keep firing behind the
    // editor.
    EXPECT_FALSE(app.timerEnabled(panels.meas, MEAS_TIMER));
    EXPECT_FALSE(app.timerEnabled(panels.test, TEST_TIMER));
    EXPECT_TRUE(app.panelVisible(panels.panel));
}

TEST(SettingsEditorOffline, MenuDoesNothing)
{
    AppHarness app;
    ASSERT_NO_FATAL_FAILURE(app.startOffline());
    DisplayPanel(panels.cal);
    app.chooseMenu(MENUBAR_EINST);
    EXPECT_TRUE(app.panelVisible(panels.meas));
    EXPECT_TRUE(app.panelVisible(panels.cal));
    // The editor stays covered; nor does its send, called as its button would.
    EXPECT_FALSE(ControlWidget(panels.panel, PANEL_Senden)->isEnabled());
    const SettingsRecord before = workingSettings;
    // Goes past the disabled button to the handler, which must leave the working record alone when
    // there is no controller.
    CallCtrlCallback(panels.panel, PANEL_Senden, EVENT_COMMIT, 0, 0, nullptr);
    EXPECT_EQ(recordBytes(workingSettings), recordBytes(before));
}

// ---------------------------------------------------------------------------
// Changed-field marks

TEST_F(SettingsEditor, ChangedFieldsAreMarkedUntilSent)
{
    start(sampleSettings());
    pressRead();
    const int p = panels.panel, prog = page(PROGTAB_PAGE);
    EXPECT_FALSE(settingsFieldMarked(p, PANEL_NumHysterese));
    enterNumber(p, PANEL_NumHysterese, 20);
    chooseRing(p, PANEL_allowVent, 0);
    typeCell(1, 2, 801.0);
    // The fields read were 15, 1 and 800, so all three edits differ. A changed cell marks the
    // table as a whole, not the single cell.
    EXPECT_TRUE(settingsFieldMarked(p, PANEL_NumHysterese));
    EXPECT_TRUE(settingsFieldMarked(p, PANEL_allowVent));
    EXPECT_TRUE(settingsFieldMarked(prog, PROGTAB_TABLE));
    EXPECT_FALSE(settingsFieldMarked(p, PANEL_waterTime));
    enterNumber(p, PANEL_NumHysterese, 15);
    // The mark comes from comparing with the value read, not from remembering that the field was
    // touched.
    EXPECT_FALSE(settingsFieldMarked(p, PANEL_NumHysterese)) << "back to the value read";
    // After a send the values sent are the new reference, so the remaining marks go without
    // another read.
    pressSend();
    EXPECT_FALSE(settingsFieldMarked(p, PANEL_allowVent));
    EXPECT_FALSE(settingsFieldMarked(prog, PROGTAB_TABLE));
}

TEST_F(SettingsEditor, AFractionOfMinutesIsNoChange)
{
    // 150 s shows as 2 min: what the screen shows after a read is the reference.
    SettingsRecord record = sampleSettings();
    record.waterTime = 150;
    start(record);
    pressRead();
    // The mark stays off although sending this screen would turn 150 s into 120 s, as
    // WholeMinutesOnScreen shows; only the check below reports that difference.
    EXPECT_FALSE(settingsFieldMarked(panels.panel, PANEL_waterTime));
    // The check compares 2 min x 60 with the 150 s held, and names the field.
    app.popups.expectConfirm("Warning", unsavedQuestion("Water Time"), false);
    EXPECT_EQ(TRMCheckDat(workingSettings), 1);
    app.popups.verify();
}
