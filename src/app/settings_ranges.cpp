#include "app/settings_ranges.h"

#include "app/field_controls.h"
#include "app/settings_input.h"
#include "device/record_fields.h"
#include "platform/popup.h"
#include "ui/ui.h"

#include <charconv>
#include <cstdint>
#include <limits>

namespace {
constexpr double kTimeTextLongest = std::numeric_limits<int32_t>::max();

std::string shownNumber(double value)
{
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

std::string outside(const std::string &what, double minimum, double maximum)
{
    return what + " (the editor takes " + shownNumber(minimum) + " to " + shownNumber(maximum) + ")";
}

// A numeric control's range as the form has it now: the pressure limits raise some.
bool numberFits(const SettingsRecord &record, const RecordField &field, double &minimum, double &maximum)
{
    const FieldPlace place = placeOf(field);
    minimum = field.minimum, maximum = field.maximum;
    GetCtrlAttribute(place.panel, place.control, ATTR_MIN_VALUE, &minimum);
    GetCtrlAttribute(place.panel, place.control, ATTR_MAX_VALUE, &maximum);
    const double screen = screenValue(&record, field);
    return screen >= minimum && screen <= maximum;
}

std::optional<std::string> stepOutOfRange(const SettingsRecord &record)
{
    if (record.progStepCount > kProgStepMax)
        return outside("progStepCount: " + std::to_string(record.progStepCount), 0, kProgStepMax);
    for (int i = 0; i < record.progStepCount; ++i) {
        const ProgramStep &step = record.progSteps[i];
        const std::string name = "progStep" + std::to_string(i + 1);
        if (step.stepTime > kTimeTextLongest)
            return outside(name + " time: " + std::to_string(step.stepTime) + " s", 0, kTimeTextLongest);
        if (!(step.stepPressure >= kStepPressureMin && step.stepPressure <= kStepPressureMax))
            return outside(name + " pressure: " + shownNumber(step.stepPressure) + " mbar", kStepPressureMin,
                           kStepPressureMax);
    }
    return std::nullopt;
}

std::optional<std::string> fieldOutOfRange(const SettingsRecord &record, const RecordField &field)
{
    const double value = fieldValue(&record, field);
    double minimum = 0, maximum = 0;
    switch (field.kind) {
    case ControlKind::Number:
        if (numberFits(record, field, minimum, maximum))
            return std::nullopt;
        return outside(printedField(record, field, false), minimum, maximum);
    case ControlKind::Ring:
        if (value < double(field.choices.size()))
            return std::nullopt;
        return outside(printedField(record, field, false), 0, double(field.choices.size() - 1));
    case ControlKind::TimeText:
        if (value <= kTimeTextLongest)
            return std::nullopt;
        return outside(printedField(record, field, false), 0, kTimeTextLongest);
    case ControlKind::ProgramTable:
        return stepOutOfRange(record);
    default:
        return std::nullopt;
    }
}
}

std::optional<std::string> firstValueOutOfRange(const SettingsRecord &record)
{
    for (const RecordField &field : settingsFields())
        if (field.page != EditorPage::Cal && field.page != EditorPage::None)
            if (std::optional<std::string> text = fieldOutOfRange(record, field))
                return text;
    return std::nullopt;
}

bool sendConfirmed(const SettingsRecord &record)
{
    const std::optional<std::string> text = firstValueOutOfRange(record);
    return !text || ConfirmPopup("Warning", "The settings hold a value outside the editor's range:\n" + *text +
                                                "\nSend anyway?") != 0;
}
