#include "app/settings_editor.h"

#include "app/current_link.h"
#include "app/field_controls.h"
#include "app/panels.h"
#include "app/pressure_limits.h"
#include "app/ring_values.h"
#include "app/settings_ranges.h"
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
#include "app/working_records.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {
constexpr int kTimeColumn = 1;
constexpr int kPressureColumn = 2;
constexpr char kUnsaved[] = "Settings modified, but not saved!";
constexpr char kContinue[] = "Continue?";
// The labels of the tab pages of settingTabs, in their order.
constexpr const char *kTabLabels[] = {"Manual", "Automatic", "Program", "MultiPump", "SelfClean"};

// What the editor remembers between callbacks: the record the screen was given,
// whose values go back where a control keeps what it cannot hold; for each row of
// the program table the step it was shown from (-1: added since); and each field's
// content as the screen showed it when it was last read, loaded, sent or saved,
// against which changed fields are marked.
struct EditorState {
    SettingsRecord shown{};
    std::vector<int> rowOrigin;
    std::map<std::pair<int, int>, std::string> shownContent;
};
EditorState editor;

// ---- reading controls

std::string textAt(int panel, int control)
{
    std::string text;
    GetCtrlVal(panel, control, text);
    return text;
}

int intAt(int panel, int control)
{
    int value = 0;
    GetCtrlVal(panel, control, &value);
    return value;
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

// The one place where a time text becomes the seconds a record keeps: truncated
// toward zero and stored in 32 bits, so a text that is no time text (-1) becomes
// 4294967295.
uint32_t storedSeconds(const std::string &text)
{
    return uint32_t(int64_t(HMStextToSeconds(text.c_str())));
}

// A time text is made from the seconds as a signed 32-bit number.
std::string timeText(uint32_t seconds) { return secToHMSstring(int32_t(seconds)); }

std::string timeOutsideRange(uint32_t seconds)
{
    return std::to_string(seconds) + " s is outside the range 0 to 2147483647 s of a time text; it is kept unless "
                                     "changed.";
}

std::string stepPressureOutsideRange(float pressure)
{
    char text[32];
    const std::string value(text, std::to_chars(text, text + sizeof text, pressure).ptr);
    if (!std::isfinite(pressure))
        return value + " is outside the range of a table cell, the finite numbers; it is kept unless changed.";
    return value + " mbar is outside the range 0 to 1600 mbar of a step pressure; it is kept unless changed.";
}

bool stepPressureInRange(float pressure) { return pressure >= kStepPressureMin && pressure <= kStepPressureMax; }

std::string stepCountOutsideRange(int count)
{
    return "The record holds " + std::to_string(count) + " program steps, outside the range 0 to " +
           std::to_string(kProgStepMax) + " of the table: the first " + std::to_string(kProgStepMax) +
           " are shown. The count " + std::to_string(count) + " is kept unless a row is added or deleted.";
}

// The Add button is dimmed while the table holds every step a record can keep.
void dimAddAtFullTable(int page)
{
    SetCtrlAttribute(page, PROGTAB_addPgmLine, ATTR_DIMMED, tableRows(page) >= kProgStepMax);
}

int programPage() { return placeOf(*settingsField("progSteps")).panel; }

// ---- the program table

// No row added or deleted since the table was shown: the count it was shown from
// goes back, also one above the 20 steps of a record.
bool rowsAsShown(int page)
{
    const int rows = tableRows(page);
    if (rows != int(editor.rowOrigin.size()) || rows != usedProgramSteps(editor.shown))
        return false;
    for (int i = 0; i < rows; ++i)
        if (editor.rowOrigin[size_t(i)] != i)
            return false;
    return true;
}

// A count above the table's rows is marked for as long as it goes back.
void markKeptStepCount(int page)
{
    if (rowsAsShown(page) && editor.shown.progStepCount > kProgStepMax)
        MarkTableOutOfRange(page, PROGTAB_TABLE, stepCountOutsideRange(editor.shown.progStepCount));
    else
        UnmarkTableOutOfRange(page, PROGTAB_TABLE);
}

void showProgramTable(int page, const SettingsRecord &record)
{
    DeleteTableRows(page, PROGTAB_TABLE, 1, -1);
    const int steps = usedProgramSteps(record);
    InsertTableRows(page, PROGTAB_TABLE, -1, steps);
    editor.rowOrigin.clear();
    for (int i = 0; i < steps; ++i) {
        const ProgramStep &step = record.progSteps[i];
        SetTableCellVal(page, PROGTAB_TABLE, MakePoint(kTimeColumn, i + 1), timeText(step.stepTime));
        if (!controlHolds(*settingsField("autoRampTime"), step.stepTime))
            MarkTableCellOutOfRange(page, PROGTAB_TABLE, MakePoint(kTimeColumn, i + 1),
                                    timeOutsideRange(step.stepTime));
        SetTableCellVal(page, PROGTAB_TABLE, MakePoint(kPressureColumn, i + 1), double(step.stepPressure));
        if (!stepPressureInRange(step.stepPressure))
            MarkTableCellOutOfRange(page, PROGTAB_TABLE, MakePoint(kPressureColumn, i + 1),
                                    stepPressureOutsideRange(step.stepPressure));
        editor.rowOrigin.push_back(i);
    }
    dimAddAtFullTable(page);
    markKeptStepCount(page);
}

// The step a row was shown from, while its cell still shows it; else nullptr.
const ProgramStep *shownStep(int row)
{
    const size_t index = size_t(row - 1);
    if (index >= editor.rowOrigin.size() || editor.rowOrigin[index] < 0)
        return nullptr;
    return &editor.shown.progSteps[editor.rowOrigin[index]];
}

bool timeCellKept(int page, int row)
{
    const ProgramStep *step = shownStep(row);
    return step && timeCell(page, row) == timeText(step->stepTime);
}

bool pressureCellKept(int page, int row)
{
    const ProgramStep *step = shownStep(row);
    const double cell = pressureCell(page, row);
    return step && (cell == double(step->stepPressure) || (std::isnan(cell) && std::isnan(step->stepPressure)));
}


void readProgramTable(SettingsRecord &record)
{
    const int page = programPage();
    // The table never holds more rows than the record has steps (Add stops there).
    const int steps = std::min(tableRows(page), kProgStepMax);
    record.progStepCount = rowsAsShown(page) ? editor.shown.progStepCount : uint8_t(steps);
    for (int i = 0; i < steps; ++i) {
        ProgramStep &step = record.progSteps[i];
        const int row = i + 1;
        step.stepTime = timeCellKept(page, row) ? shownStep(row)->stepTime : storedSeconds(timeCell(page, row));
        step.stepPressure =
            pressureCellKept(page, row) ? shownStep(row)->stepPressure : float(pressureCell(page, row));
    }
}

// Row by row on the screen's count, never past the record's 20 steps.
template <class Visit>
void compareProgramTable(const SettingsRecord &record, Visit visit)
{
    const int page = programPage();
    const int rows = tableRows(page);
    const int count = rowsAsShown(page) ? editor.shown.progStepCount : rows;
    visit(page, PROGTAB_TABLE, count != record.progStepCount);
    for (int row = 1; row <= std::min(rows, kProgStepMax); ++row) {
        const ProgramStep &step = record.progSteps[row - 1];
        visit(page, PROGTAB_TABLE,
              !timeCellKept(page, row) && HMStextToSeconds(timeCell(page, row).c_str()) != double(step.stepTime));
        visit(page, PROGTAB_TABLE,
              !pressureCellKept(page, row) &&
                  valueDiffers(compareRule(*settingsField("progSteps")), float(pressureCell(page, row)),
                               step.stepPressure));
    }
}

// ---- one field: record to screen, screen to record, screen against record

void showTimeText(const SettingsRecord &record, const RecordField &field)
{
    const FieldPlace place = placeOf(field);
    const auto seconds = uint32_t(fieldValue(&record, field));
    if (controlHolds(field, seconds)) {
        SetCtrlVal(place.panel, place.control, timeText(seconds));
        return;
    }
    SetCtrlValKeepingOutOfRange(place.panel, place.control, timeText(seconds), timeOutsideRange(seconds));
}

void showField(const SettingsRecord &record, const RecordField &field)
{
    const FieldPlace place = placeOf(field);
    switch (field.kind) {
    case ControlKind::Number:
        showNumber(&record, field);
        break;
    case ControlKind::Ring:
        showRingValue(place.panel, place.control, int(fieldValue(&record, field)));
        break;
    case ControlKind::TimeText:
        showTimeText(record, field);
        break;
    case ControlKind::ProgramTable:
        showProgramTable(place.panel, record);
        break;
    default:
        break;
    }
}

void readField(SettingsRecord &record, const RecordField &field)
{
    const FieldPlace place = placeOf(field);
    switch (field.kind) {
    case ControlKind::Number:
        readNumber(&editor.shown, &record, field);
        break;
    case ControlKind::Ring:
        setFieldValue(&record, field, uint8_t(intAt(place.panel, place.control)));
        break;
    case ControlKind::TimeText:
        if (fieldKept(field))
            copyField(&editor.shown, &record, field);
        else
            setFieldValue(&record, field, storedSeconds(textAt(place.panel, place.control)));
        break;
    case ControlKind::ProgramTable:
        readProgramTable(record);
        break;
    default:
        break;
    }
}

// Runs the comparisons of the unsaved-changes check in their order; visit gets the
// control compared (panel, control) and whether it differs.
template <class Visit>
void compareScreen(const SettingsRecord &record, Visit visit)
{
    for (const RecordField &field : settingsFields()) {
        if (compareRule(field) == CompareRule::None)
            continue;
        const FieldPlace place = placeOf(field);
        const double stored = fieldValue(&record, field);
        switch (field.kind) {
        case ControlKind::Number:
            visit(place.panel, place.control, numberDiffers(&record, field));
            break;
        case ControlKind::Ring:
            visit(place.panel, place.control, intAt(place.panel, place.control) != stored);
            break;
        case ControlKind::TimeText:
            visit(place.panel, place.control,
                  !fieldKept(field) && storedSeconds(textAt(place.panel, place.control)) != stored);
            break;
        case ControlKind::ProgramTable:
            compareProgramTable(record, visit);
            break;
        default:
            break;
        }
    }
}

// ---- changed-field marks

// A field's content exactly as the screen holds it: text, number or ring value; the
// program table with all its cells.
std::string fieldContent(int panel, int control)
{
    std::string text;
    if (control == PROGTAB_TABLE && panel == programPage()) {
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
    editor.shownContent.clear();
    compareScreen(workingSettings, [](int panel, int control, bool) {
        editor.shownContent[{panel, control}] = fieldContent(panel, control);
    });
}

void updateMarks()
{
    for (const auto &[field, content] : editor.shownContent)
        SetCtrlAttribute(field.first, field.second, ATTR_LABEL_BOLD, fieldContent(field.first, field.second) != content);
}

void screenShowsReference()
{
    rememberShownScreen();
    updateMarks();
}

// Whether the field shows what it showed at the last read, load, send or save.
bool unchangedOnScreen(int panel, int control)
{
    const auto shown = editor.shownContent.find({panel, control});
    return shown != editor.shownContent.end() && fieldContent(panel, control) == shown->second;
}

// "Hysteresis", or "Manual: Set Pressure" for a field on a tab page.
std::string fieldName(int panel, int control)
{
    std::string label;
    GetCtrlAttribute(panel, control, ATTR_LABEL_TEXT, label);
    for (size_t at = label.find("__"); at != std::string::npos; at = label.find("__", at))
        label.erase(at, 2);
    for (int index = 0; index < int(std::size(kTabLabels)); ++index) {
        int page = 0;
        GetPanelHandleFromTabPage(panels.panel, PANEL_settingTabs, index, &page);
        if (page == panel)
            return std::string(kTabLabels[index]) + ": " + label;
    }
    return label;
}

std::string unsavedQuestion(const std::vector<std::string> &fields)
{
    std::string names;
    for (const std::string &name : fields)
        names += (names.empty() ? "" : ", ") + name;
    return std::string(kUnsaved) + "\nFields that differ: " + names + "\n" + kContinue;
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
    editor.shown = record;
    for (const RecordField &field : settingsFields())
        showField(record, field);
    screenShowsReference();
}

void TRMGetDat(SettingsRecord *record)
{
    for (const RecordField &field : settingsFields())
        readField(*record, field);
    show_units();
    if (record == &workingSettings) {
        // The screen now stands for the record it gave.
        editor.shown = *record;
        for (size_t i = 0; i < editor.rowOrigin.size(); ++i)
            editor.rowOrigin[i] = int(i);
        screenShowsReference();
    }
}

bool programTimeKept(int row) { return timeCellKept(programPage(), row); }

bool programPressureKept(int row) { return pressureCellKept(programPage(), row); }

bool settingsEdited()
{
    bool edited = false;
    compareScreen(workingSettings, [&](int, int, bool differs) { edited = edited || differs; });
    return edited;
}

// Profile 1.15 compares pressures cut to whole mbar, so a fraction the controller
// holds would count right after a read or a send: there a field the user did not
// change never counts.
int TRMCheckDat(SettingsRecord record)
{
    int differences = 0;
    std::vector<std::string> fields;
    compareScreen(record, [&](int panel, int control, bool differs) {
        if (!differs || (isProfile115() && unchangedOnScreen(panel, control)))
            return;
        ++differences;
        const std::string name = fieldName(panel, control);
        if (std::find(fields.begin(), fields.end(), name) == fields.end())
            fields.push_back(name);
    });
    if (differences != 0 && ConfirmPopup("Warning", unsavedQuestion(fields)))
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
    if (!sendConfirmed(workingSettings) || Dive_SetAdmin(kLevelAdmin) != 0)
        return 0;
    Dive_WriteSettings(workingSettings);
    return 0;
}

int AddPgmLineCallback(int panel, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT || tableRows(panel) >= kProgStepMax)
        return 0;
    InsertTableRows(panel, PROGTAB_TABLE, -1, 1);
    editor.rowOrigin.push_back(-1);
    dimAddAtFullTable(panel);
    markKeptStepCount(panel);
    updateMarks();
    return 0;
}

int DeletePgmLineCallback(int panel, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    const int rows = tableRows(panel);
    if (rows == 0)
        return 0;
    // With no current cell the last step goes, as Add appends there.
    Point active{};
    GetActiveTableCell(panel, PROGTAB_TABLE, &active);
    if (active.y < 1 || active.y > rows)
        active.y = rows;
    DeleteTableRows(panel, PROGTAB_TABLE, active.y, 1);
    if (size_t(active.y) <= editor.rowOrigin.size())
        editor.rowOrigin.erase(editor.rowOrigin.begin() + (active.y - 1));
    dimAddAtFullTable(panel);
    markKeptStepCount(panel);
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
    applyFieldRanges(settingsFields());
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
