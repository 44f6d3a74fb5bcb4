#include "app/settings_input.h"

#include "app/current_link.h"
#include "app/panels.h"
#include "app/settings_editor.h"
#include "app/typed_input.h"
#include "app/uir.h"
#include "app/working_records.h"
#include "device/messages.h"
#include "device/records.h"
#include "device/time_texts.h"
#include "ui/ui.h"

#include <cmath>
#include <optional>

namespace {
constexpr int kTimeColumn = 1;
constexpr int kPressureColumn = 2;

int page(int index)
{
    int handle = 0;
    GetPanelHandleFromTabPage(panels.panel, PANEL_settingTabs, index, &handle);
    return handle;
}

// The time text the record's own value is shown as.
std::string shownTime(uint32_t seconds) { return secToHMSstring(int32_t(seconds)); }

std::optional<std::string> rampTimeProblem()
{
    std::string text;
    GetCtrlVal(page(AUTOTAB_PAGE), AUTOTAB_AutoDestRampT, text);
    // Texts are compared, not seconds: a stored 4294967295 is shown as the text for -1, and that
    // text passes as long as it is untouched.
    if (text == shownTime(workingSettings.autoRampTime))
        return std::nullopt;
    return timeTextProblem("Automatic, dt Destillation Ramp", text);
}

std::optional<std::string> stepProblem(int table, int row)
{
    const std::string where = "Program Table, row " + std::to_string(row);
    // A cell that still shows the step its row came from keeps that step's value.
    std::string time;
    GetTableCellVal(table, PROGTAB_TABLE, MakePoint(kTimeColumn, row), time);
    if (!programTimeKept(row))
        if (auto problem = timeTextProblem(where + ", dt [hh:mm:ss]", time))
            return problem;
    if (programPressureKept(row))
        return std::nullopt;
    double pressure = 0;
    GetTableCellVal(table, PROGTAB_TABLE, MakePoint(kPressureColumn, row), &pressure);
    return pressureProblem(where + ", p [mbar]", pressure, kStepPressureMin, kStepPressureMax);
}

std::optional<std::string> firstProblem()
{
    if (auto problem = rampTimeProblem())
        return problem;
    const int table = page(PROGTAB_PAGE);
    int rows = 0;
    GetNumTableRows(table, PROGTAB_TABLE, &rows);
    for (int row = 1; row <= rows && row <= kProgStepMax; ++row)
        if (auto problem = stepProblem(table, row))
            return problem;
    return std::nullopt;
}
}

bool typedSettingsValid(const std::string &nothingDone)
{
    const std::optional<std::string> problem = firstProblem();
    if (problem)
        Fehler(*problem + "\n" + nothingDone);
    return !problem;
}
