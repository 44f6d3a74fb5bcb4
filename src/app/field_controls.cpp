/*
 * Turns a RecordField into the control that shows it and moves values between that control and a
 * record. Each transfer goes through placeOf, which finds the control by its name in the page's
 * name list and asks for the panel handle afresh. Reading and comparing a field ask fieldKept
 * first, so a value the control could not hold is neither overwritten nor reported as an edit. No
 * state is held here, but the panels must be loaded before a handle can be found.
 */
#include "app/field_controls.h"

#include "app/panels.h"
#include "app/uir.h"
#include "device/time_texts.h"
#include "ui/ui.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr float kFloatTolerance = 0.001f;
constexpr double kInt16Span = 65536;
constexpr double kInt16Max = 32767;

int tabPage(int index)
{
    int page = 0;
    GetPanelHandleFromTabPage(panels.panel, PANEL_settingTabs, index, &page);
    return page;
}

const std::vector<std::string> *controlNames(EditorPage page)
{
    switch (page) {
    case EditorPage::Panel:
        return &kPanelControlNames;
    case EditorPage::Manual:
        return &kManutabControlNames;
    case EditorPage::Automatic:
        return &kAutotabControlNames;
    case EditorPage::Program:
        return &kProgtabControlNames;
    case EditorPage::Multi:
        return &kMultitabControlNames;
    case EditorPage::Clean:
        return &kCleantabControlNames;
    case EditorPage::Cal:
        return &kCalControlNames;
    case EditorPage::Factory:
        return &kFactoryControlNames;
    default:
        return nullptr;
    }
}

// The tab pages get their handles from the tab control on the main panel, so that panel has to be
// loaded before them.
int panelOf(EditorPage page)
{
    switch (page) {
    case EditorPage::Panel:
        return panels.panel;
    case EditorPage::Manual:
        return tabPage(MANUTAB_PAGE);
    case EditorPage::Automatic:
        return tabPage(AUTOTAB_PAGE);
    case EditorPage::Program:
        return tabPage(PROGTAB_PAGE);
    case EditorPage::Multi:
        return tabPage(MULTITAB_PAGE);
    case EditorPage::Clean:
        return tabPage(CLEANTAB_PAGE);
    case EditorPage::Cal:
        return panels.cal;
    case EditorPage::Factory:
        return panels.factory;
    default:
        return 0;
    }
}

// A pressure cut toward zero to a signed 16-bit whole number, wrapped as that type
// wraps; defined for every double.
float cutTo16Bits(double screen)
{
    // fmod brings the value within one span of zero, and at most one shift then lands it in -32768
    // to 32767: 40000 becomes -25536, -40000 becomes 25536, and 70000 becomes 4464 with no shift.
    // A direct conversion to a 16-bit type would be undefined for a double outside its range.
    double whole = std::fmod(std::trunc(screen), kInt16Span);
    if (whole > kInt16Max)
        whole -= kInt16Span;
    else if (whole < -kInt16Max - 1)
        whole += kInt16Span;
    return float(whole);
}

}

FieldPlace placeOf(const RecordField &field)
{
    // A page without a list, a field without a control name and a name missing from the list give
    // panel 0 and control 0. The order of the names is binding: the third one in the list gets the
    // constant 4.
    const std::vector<std::string> *names = controlNames(field.page);
    if (!names || !field.control)
        return {};
    const auto it = std::find(names->begin(), names->end(), field.control);
    if (it == names->end())
        return {};
    // The first control of a panel has the constant 2.
    return {panelOf(field.page), int(it - names->begin()) + 2};
}

void showNumber(const void *record, const RecordField &field)
{
    const FieldPlace place = placeOf(field);
    SetCtrlValKeepingOutOfRange(place.panel, place.control, screenValue(record, field));
}

void showCheckBox(const void *record, const RecordField &field)
{
    const FieldPlace place = placeOf(field);
    SetCtrlValKeepingOutOfRange(place.panel, place.control, fieldValue(record, field));
}

bool fieldKept(const RecordField &field)
{
    const FieldPlace place = placeOf(field);
    return CtrlHoldsValueOutOfRange(place.panel, place.control);
}

void readNumber(const void *shown, void *record, const RecordField &field)
{
    if (fieldKept(field)) {
        copyField(shown, record, field);
        return;
    }
    const FieldPlace place = placeOf(field);
    double value = 0;
    GetCtrlVal(place.panel, place.control, &value);
    // A control that holds no kept value stays inside its range, which the type holds.
    setFieldValue(record, field, value * screenFactor(field));
}

void readCheckBox(const void *shown, void *record, const RecordField &field)
{
    if (fieldKept(field)) {
        copyField(shown, record, field);
        return;
    }
    const FieldPlace place = placeOf(field);
    int ticked = 0;
    GetCtrlVal(place.panel, place.control, &ticked);
    // Every nonzero state is stored as 1.
    setFieldValue(record, field, ticked != 0 ? 1 : 0);
}

bool numberDiffers(const void *record, const RecordField &field)
{
    if (fieldKept(field))
        return false;
    const FieldPlace place = placeOf(field);
    double screen = 0;
    GetCtrlVal(place.panel, place.control, &screen);
    // The factor is applied as in readNumber, so both sides are compared in the record's unit.
    return valueDiffers(compareRule(field), screen * screenFactor(field), fieldValue(record, field));
}

bool valueDiffers(CompareRule rule, double screen, double stored)
{
    switch (rule) {
    case CompareRule::Tolerance:
        return isFloatNear(float(screen), float(stored), kFloatTolerance);
    case CompareRule::WholeNumber:
        // Only the screen side is cut: 12.9 on the screen equals a stored 12, and -0.5 equals a
        // stored 0.
        return cutTo16Bits(screen) != float(stored);
    case CompareRule::None:
        return false;
    default:
        // Compared without cutting to the field's width.
        return screen != stored;
    }
}

void applyFieldRanges(std::span<const RecordField> fields)
{
    for (const RecordField &field : fields) {
        // Controls of another kind keep the limits they already have.
        if (field.kind != ControlKind::Number)
            continue;
        const FieldPlace place = placeOf(field);
        SetCtrlAttribute(place.panel, place.control, ATTR_MIN_VALUE, field.minimum);
        SetCtrlAttribute(place.panel, place.control, ATTR_MAX_VALUE, field.maximum);
    }
}
