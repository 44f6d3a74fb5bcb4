#include "app/settings_editor.h"

#include "app/panels.h"
#include "app/pressure_limits.h"
#include "app/ring_values.h"
#include "app/settings_input.h"
#include "device/time_texts.h"
#include "app/uir.h"
#include "device/access.h"
#include "device/commands.h"
#include "link/link.h"
#include "platform/clock.h"
#include "platform/popup.h"
#include "platform/profile.h"
#include "ui/ui.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>

namespace {
constexpr int kSecondsPerMinute = 60;
constexpr float kFloatTolerance = 0.001f;
constexpr int kTimeColumn = 1;
constexpr int kPressureColumn = 2;
constexpr char kUnsavedQuestion[] = "Settings modified, but not saved!\nContinue?";

// What the editor remembers between callbacks: each field's content as the screen
// showed it when it was last read, loaded, sent or saved, against which changed
// fields are marked.
struct EditorState {
    std::map<std::pair<int, int>, std::string> shown;
};
EditorState editor;

// ---- where the fields are

struct Pages {
    int manu = 0, automatic = 0, program = 0, multi = 0, clean = 0;
};

int pageHandle(int index)
{
    int page = 0;
    GetPanelHandleFromTabPage(panels.panel, PANEL_settingTabs, index, &page);
    return page;
}

Pages pages()
{
    return {pageHandle(MANUTAB_PAGE), pageHandle(AUTOTAB_PAGE), pageHandle(PROGTAB_PAGE),
            pageHandle(MULTITAB_PAGE), pageHandle(CLEANTAB_PAGE)};
}

// ---- reading and writing controls

double numberAt(int panel, int control)
{
    double value = 0;
    GetCtrlVal(panel, control, &value);
    return value;
}

int intAt(int panel, int control)
{
    int value = 0;
    GetCtrlVal(panel, control, &value);
    return value;
}

std::string textAt(int panel, int control)
{
    std::string text;
    GetCtrlVal(panel, control, text);
    return text;
}

int tableRows(int page)
{
    int rows = 0;
    GetNumTableRows(page, PROGTAB_TABLE, &rows);
    return rows;
}

std::string timeCell(int page, int row)
{
    std::string text;
    GetTableCellVal(page, PROGTAB_TABLE, MakePoint(kTimeColumn, row), text);
    return text;
}

double pressureCell(int page, int row)
{
    double value = 0;
    GetTableCellVal(page, PROGTAB_TABLE, MakePoint(kPressureColumn, row), &value);
    return value;
}

// The seconds of a time text as a record keeps them: truncated toward zero and
// stored in 32 bits, so a text that is no time text (-1) becomes 4294967295.
uint32_t storedSeconds(const std::string &text)
{
    return uint32_t(int64_t(HMStextToSeconds(text.c_str())));
}

// Profile 1.15 keeps sleepTime in whole minutes.
int minutesFactorOfSleepTime() { return isProfile115() ? 1 : kSecondsPerMinute; }

// The Add button is dimmed while the table holds every step a record can keep.
void dimAddAtFullTable(int page)
{
    SetCtrlAttribute(page, PROGTAB_addPgmLine, ATTR_DIMMED, tableRows(page) >= kProgStepMax);
}

// ---- record to screen

void showProgramTable(int page, const SettingsRecord &record)
{
    DeleteTableRows(page, PROGTAB_TABLE, 1, -1);
    const int steps = usedProgramSteps(record);
    InsertTableRows(page, PROGTAB_TABLE, -1, steps);
    for (int i = 0; i < steps; ++i) {
        const ProgramStep &step = record.progSteps[i];
        SetTableCellVal(page, PROGTAB_TABLE, MakePoint(kTimeColumn, i + 1), secToHMSstring(int32_t(step.stepTime)));
        SetTableCellVal(page, PROGTAB_TABLE, MakePoint(kPressureColumn, i + 1), double(step.stepPressure));
    }
    dimAddAtFullTable(page);
}

// ---- screen to record

void readScreen(SettingsRecord &record)
{
    const int panel = panels.panel;
    record.hysteresis = float(numberAt(panel, PANEL_NumHysterese));
    record.autoStart = uint8_t(intAt(panel, PANEL_AUTO_START));
    record.coolingMode = uint8_t(intAt(panel, PANEL_coolingMode));
    record.waterTime = uint16_t(intAt(panel, PANEL_waterTime) * kSecondsPerMinute);
    record.allowVent = uint8_t(intAt(panel, PANEL_allowVent));
    record.sleepTime = uint16_t(intAt(panel, PANEL_sleepTime) * minutesFactorOfSleepTime());

    const Pages page = pages();
    record.manuSetpoint = float(numberAt(page.manu, MANUTAB_NumSollwert));
    record.manuHoldTime = uint32_t(intAt(page.manu, MANUTAB_NumHalteZeit));
    record.manuVentAtEnd = uint8_t(intAt(page.manu, MANUTAB_AIR_ON));

    record.autoDetectGradient = float(numberAt(page.automatic, AUTOTAB_NumAutoSchwelle));
    record.autoRampPressure = float(numberAt(page.automatic, AUTOTAB_AutoDestRampP));
    record.autoRampTime = storedSeconds(textAt(page.automatic, AUTOTAB_AutoDestRampT));
    record.autoCycles = uint8_t(intAt(page.automatic, AUTOTAB_NumCycles));
    record.autoVentAtEnd = uint8_t(intAt(page.automatic, AUTOTAB_AIR_ON));
    record.autoMaxSpeed = uint8_t(intAt(page.automatic, AUTOTAB_NumAutoProz));

    // The table never holds more rows than the record has steps (Add stops there).
    const int steps = std::min(tableRows(page.program), kProgStepMax);
    record.progStepCount = uint8_t(steps);
    for (int i = 0; i < steps; ++i) {
        record.progSteps[i].stepTime = storedSeconds(timeCell(page.program, i + 1));
        record.progSteps[i].stepPressure = float(pressureCell(page.program, i + 1));
    }
    record.progCycles = uint8_t(intAt(page.program, PROGTAB_NumCycles));
    record.progVentAtEnd = uint8_t(intAt(page.program, PROGTAB_AIR_ON));

    record.multiSetpoint = float(numberAt(page.multi, MULTITAB_NumSollwert));
    record.multiPressureRise = float(numberAt(page.multi, MULTITAB_NumAutoSchwelle));
    record.multiOvertravelTime = uint16_t(intAt(page.multi, MULTITAB_NumOverTravel));
    record.cleaningTime = uint16_t(intAt(page.clean, CLEANTAB_CleaningTime));

    record.calSensorHigh = uint16_t(intAt(panels.cal, CAL_CalV_H));
    record.calSensorLow = uint16_t(intAt(panels.cal, CAL_CalV_L));
    record.calPressureHigh = float(numberAt(panels.cal, CAL_CalP_H));
    record.calPressureLow = float(numberAt(panels.cal, CAL_CalP_L));
}

// ---- screen against record

// Pressures differ by more than the tolerance. Profile 1.15 compares the screen
// value cut to a whole 16-bit number with the stored float exactly.
bool pressureDiffers(double screen, float stored)
{
    if (isProfile115())
        return float(int16_t(int(screen))) != stored;
    return isFloatNear(float(screen), stored, kFloatTolerance);
}

bool cellPressureDiffers(double screen, float stored)
{
    if (isProfile115())
        return float(screen) != stored;
    return isFloatNear(float(screen), stored, kFloatTolerance);
}

// Runs the comparisons of the unsaved-changes check in their order; visit gets the
// control compared (panel, control) and whether it differs.
template <class Visit>
void compareScreen(const SettingsRecord &record, Visit visit)
{
    const int panel = panels.panel;
    visit(panel, PANEL_NumHysterese, pressureDiffers(numberAt(panel, PANEL_NumHysterese), record.hysteresis));
    visit(panel, PANEL_AUTO_START, intAt(panel, PANEL_AUTO_START) != record.autoStart);
    visit(panel, PANEL_coolingMode, intAt(panel, PANEL_coolingMode) != record.coolingMode);
    visit(panel, PANEL_waterTime, intAt(panel, PANEL_waterTime) * kSecondsPerMinute != record.waterTime);
    visit(panel, PANEL_allowVent, intAt(panel, PANEL_allowVent) != record.allowVent);
    visit(panel, PANEL_sleepTime, intAt(panel, PANEL_sleepTime) * minutesFactorOfSleepTime() != record.sleepTime);

    const Pages page = pages();
    visit(page.manu, MANUTAB_NumSollwert, pressureDiffers(numberAt(page.manu, MANUTAB_NumSollwert), record.manuSetpoint));
    visit(page.manu, MANUTAB_NumHalteZeit, uint32_t(intAt(page.manu, MANUTAB_NumHalteZeit)) != record.manuHoldTime);
    visit(page.manu, MANUTAB_AIR_ON, intAt(page.manu, MANUTAB_AIR_ON) != record.manuVentAtEnd);

    const int autoPage = page.automatic;
    visit(autoPage, AUTOTAB_NumAutoSchwelle,
          pressureDiffers(numberAt(autoPage, AUTOTAB_NumAutoSchwelle), record.autoDetectGradient));
    visit(autoPage, AUTOTAB_AutoDestRampP,
          pressureDiffers(numberAt(autoPage, AUTOTAB_AutoDestRampP), record.autoRampPressure));
    visit(autoPage, AUTOTAB_AutoDestRampT,
          storedSeconds(textAt(autoPage, AUTOTAB_AutoDestRampT)) != record.autoRampTime);
    visit(autoPage, AUTOTAB_NumCycles, intAt(autoPage, AUTOTAB_NumCycles) != record.autoCycles);
    visit(autoPage, AUTOTAB_AIR_ON, intAt(autoPage, AUTOTAB_AIR_ON) != record.autoVentAtEnd);
    visit(autoPage, AUTOTAB_NumAutoProz, intAt(autoPage, AUTOTAB_NumAutoProz) != record.autoMaxSpeed);

    // Row by row on the screen's count, never past the record's 20 steps.
    const int program = page.program;
    const int rows = tableRows(program);
    visit(program, PROGTAB_TABLE, rows != record.progStepCount);
    for (int i = 0; i < std::min(rows, kProgStepMax); ++i) {
        const ProgramStep &step = record.progSteps[i];
        visit(program, PROGTAB_TABLE, HMStextToSeconds(timeCell(program, i + 1).c_str()) != double(step.stepTime));
        visit(program, PROGTAB_TABLE, cellPressureDiffers(pressureCell(program, i + 1), step.stepPressure));
    }
    visit(program, PROGTAB_NumCycles, intAt(program, PROGTAB_NumCycles) != record.progCycles);
    visit(program, PROGTAB_AIR_ON, intAt(program, PROGTAB_AIR_ON) != record.progVentAtEnd);

    visit(page.multi, MULTITAB_NumSollwert,
          pressureDiffers(numberAt(page.multi, MULTITAB_NumSollwert), record.multiSetpoint));
    visit(page.multi, MULTITAB_NumAutoSchwelle,
          pressureDiffers(numberAt(page.multi, MULTITAB_NumAutoSchwelle), record.multiPressureRise));
    visit(page.multi, MULTITAB_NumOverTravel, intAt(page.multi, MULTITAB_NumOverTravel) != record.multiOvertravelTime);
    visit(page.clean, CLEANTAB_CleaningTime, intAt(page.clean, CLEANTAB_CleaningTime) != record.cleaningTime);
}

// ---- changed-field marks

// A field's content exactly as the screen holds it: text, number or ring value; the
// program table with all its cells.
std::string fieldContent(int panel, int control)
{
    std::string text;
    if (control == PROGTAB_TABLE && panel == pageHandle(PROGTAB_PAGE)) {
        for (int row = 1; row <= tableRows(panel); ++row) {
            char pressure[32];
            std::snprintf(pressure, sizeof pressure, "%.17g", pressureCell(panel, row));
            text += timeCell(panel, row) + '\t' + pressure + '\n';
        }
        return text;
    }
    if (GetCtrlVal(panel, control, text) == kUiNoError)
        return text;
    double number = 0;
    if (GetCtrlVal(panel, control, &number) == kUiNoError) {
        char digits[32];
        std::snprintf(digits, sizeof digits, "%.17g", number);
        return digits;
    }
    return std::to_string(intAt(panel, control));
}

// The screen as it is now becomes the reference of the marks.
void rememberShownScreen()
{
    editor.shown.clear();
    compareScreen(workingSettings, [](int panel, int control, bool) {
        editor.shown[{panel, control}] = fieldContent(panel, control);
    });
}

void updateMarks()
{
    for (const auto &[field, content] : editor.shown)
        SetCtrlAttribute(field.first, field.second, ATTR_LABEL_BOLD, fieldContent(field.first, field.second) != content);
}

void screenShowsReference()
{
    rememberShownScreen();
    updateMarks();
}

int MarkChangesCallback(int, int, int event, void *, int, int)
{
    if (event == EVENT_COMMIT)
        updateMarks();
    return 0;
}
}

// ---------------------------------------------------------------------------

void TRMDatAnz(SettingsRecord record)
{
    const int panel = panels.panel;
    // Before the first send the field still has the form's upper limit of 200.
    SetCtrlValKeepingOutOfRange(panel, PANEL_NumHysterese, double(record.hysteresis));
    showRingValue(panel, PANEL_AUTO_START, int(record.autoStart));
    showRingValue(panel, PANEL_coolingMode, int(record.coolingMode));
    SetCtrlVal(panel, PANEL_waterTime, int(record.waterTime / kSecondsPerMinute));
    showRingValue(panel, PANEL_allowVent, int(record.allowVent));
    SetCtrlVal(panel, PANEL_sleepTime, int(record.sleepTime / minutesFactorOfSleepTime()));

    const Pages page = pages();
    SetCtrlVal(page.manu, MANUTAB_NumSollwert, double(record.manuSetpoint));
    SetCtrlVal(page.manu, MANUTAB_NumHalteZeit, double(record.manuHoldTime));
    showRingValue(page.manu, MANUTAB_AIR_ON, int(record.manuVentAtEnd));

    SetCtrlVal(page.automatic, AUTOTAB_NumAutoSchwelle, double(record.autoDetectGradient));
    SetCtrlVal(page.automatic, AUTOTAB_AutoDestRampP, double(record.autoRampPressure));
    SetCtrlVal(page.automatic, AUTOTAB_AutoDestRampT, secToHMSstring(int32_t(record.autoRampTime)));
    SetCtrlVal(page.automatic, AUTOTAB_NumCycles, int(record.autoCycles));
    showRingValue(page.automatic, AUTOTAB_AIR_ON, int(record.autoVentAtEnd));
    SetCtrlVal(page.automatic, AUTOTAB_NumAutoProz, int(record.autoMaxSpeed));

    showProgramTable(page.program, record);
    SetCtrlVal(page.program, PROGTAB_NumCycles, int(record.progCycles));
    showRingValue(page.program, PROGTAB_AIR_ON, int(record.progVentAtEnd));

    SetCtrlVal(page.multi, MULTITAB_NumSollwert, double(record.multiSetpoint));
    SetCtrlVal(page.multi, MULTITAB_NumAutoSchwelle, double(record.multiPressureRise));
    SetCtrlVal(page.multi, MULTITAB_NumOverTravel, int(record.multiOvertravelTime));
    SetCtrlVal(page.clean, CLEANTAB_CleaningTime, int(record.cleaningTime));

    SetCtrlVal(panels.cal, CAL_CalV_H, int(record.calSensorHigh));
    SetCtrlVal(panels.cal, CAL_CalV_L, int(record.calSensorLow));
    SetCtrlValKeepingOutOfRange(panels.cal, CAL_CalP_H, double(record.calPressureHigh));
    SetCtrlValKeepingOutOfRange(panels.cal, CAL_CalP_L, double(record.calPressureLow));

    screenShowsReference();
}

void TRMGetDat(SettingsRecord *record)
{
    readScreen(*record);
    show_units();
    if (record == &workingSettings)
        screenShowsReference();
}

bool settingsEdited()
{
    bool edited = false;
    compareScreen(workingSettings, [&](int, int, bool differs) { edited = edited || differs; });
    return edited;
}

int TRMCheckDat(SettingsRecord record)
{
    int differences = 0;
    compareScreen(record, [&](int, int, bool differs) { differences += differs ? 1 : 0; });
    if (differences != 0 && ConfirmPopup("Warning", kUnsavedQuestion))
        differences = 0;
    return differences;
}

// ---------------------------------------------------------------------------
// Callbacks

int ReadSettingsCallback(int, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT || !linkOpen())
        return 0;
    if (Dive_ReadSettings(workingSettings) == 0)
        TRMDatAnz(workingSettings);
    return 0;
}

int SendSettingsCallback(int, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT || !linkOpen() || !typedSettingsValid("Nothing was sent."))
        return 0;
    // The working record takes the screen even when the access check then fails.
    TRMGetDat(&workingSettings);
    if (Dive_SetAdmin(kLevelAdmin) != 0)
        return 0;
    Dive_WriteSettings(workingSettings);
    return 0;
}

int AddPgmLineCallback(int panel, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT || tableRows(panel) >= kProgStepMax)
        return 0;
    InsertTableRows(panel, PROGTAB_TABLE, -1, 1);
    dimAddAtFullTable(panel);
    updateMarks();
    return 0;
}

int DeletePgmLineCallback(int panel, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    Point active{};
    GetActiveTableCell(panel, PROGTAB_TABLE, &active);
    if (active.y < 1 || active.y > tableRows(panel))
        return 0;
    DeleteTableRows(panel, PROGTAB_TABLE, active.y, 1);
    dimAddAtFullTable(panel);
    updateMarks();
    return 0;
}

int SetClockCallback(int, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT || !linkOpen())
        return 0;
    int month = 0, day = 0, year = 0, hours = 0, minutes = 0, seconds = 0;
    GetSystemDate(&month, &day, &year);
    GetSystemTime(&hours, &minutes, &seconds);
    if (Dive_SetAdmin(kLevelAdmin) != 0)
        return 0;
    Dive_SetClock(day, month, year, hours, minutes, seconds);
    return 0;
}

int FactoryResetCallback(int, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT || !linkOpen())
        return 0;
    if (Dive_SetAdmin(kLevelAdmin) != 0)
        return 0;
    Dive_SetToFactory();
    return 0;
}

void MenuEinstCallback(int, int, void *, int)
{
    if (!linkOpen())
        return;
    SetCtrlAttribute(panels.meas, MEAS_TIMER, ATTR_ENABLED, 0);
    SetCtrlAttribute(panels.test, TEST_TIMER, ATTR_ENABLED, 0);
    for (int view : {panels.meas, panels.test, panels.cal, panels.factory, panels.logfiles})
        HidePanel(view);
}

// ---------------------------------------------------------------------------

void bindSettingsEditorMarks()
{
    std::map<std::pair<int, int>, bool> fields;
    compareScreen(workingSettings, [&](int panel, int control, bool) { fields[{panel, control}] = true; });
    for (const auto &field : fields)
        InstallCtrlCallback(field.first.first, field.first.second, MarkChangesCallback, nullptr);
    rememberShownScreen();
}

bool settingsFieldMarked(int panel, int control)
{
    int bold = 0;
    GetCtrlAttribute(panel, control, ATTR_LABEL_BOLD, &bold);
    return bold != 0;
}

void resetSettingsEditor() { editor = EditorState{}; }
