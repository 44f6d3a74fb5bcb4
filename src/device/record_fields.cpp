/*
 * Holds two constant tables that describe the bytes of the settings and factory records, and the
 * generic code that works from them. A caller takes a RecordField from a table and passes it with
 * a record; the field's offset, size and type then drive loading, storing, copying and comparing,
 * and its print form the text. Factors, compare rules and ring entries are picked by
 * isProfile115() at each call, so a change of profile needs no rebuilding of the tables. Record
 * pointers are mostly untyped, so a field must go with a record of the kind its table describes.
 */
#include "device/record_fields.h"

#include "device/time_texts.h"
#include "platform/profile.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {
// In these lists the position is the stored value, so reordering one would change what existing
// records mean.
constexpr const char *kNoYes[] = {"No", "Yes"};
constexpr const char *kCoolingModes[] = {"Always On", "Only at Operation", "Time Delay at End"};
constexpr const char *kControlTypes[] = {"cv", "frequency control", "mot4"};
// 2147483647, which a double holds exactly. A U32 field can store more, and controlHolds then
// gives false.
constexpr double kTimeTextMax = std::numeric_limits<int32_t>::max();
constexpr double kNoRange = 0;
constexpr uint16_t kSecondsPerHour = 3600;

// The ring value 1 stands for one minute and stores 60, not 1 × 3600. That is why the entries are
// searched before the factor is used. The others agree with the factor: 1000 stores 3600000.
constexpr RingEntry kIntervals122[] = {
    {1, "1 min", 60},
    {1000, "1000 h", 1000u * kSecondsPerHour},
    {3000, "3000 h", 3000u * kSecondsPerHour},
    {5000, "5000 h", 5000u * kSecondsPerHour},
    {10000, "10000 h", 10000u * kSecondsPerHour},
};
// Without the minute entry, ring value 1 falls back to the factor here and stores 3600, while a
// stored 60 comes back as 60 / 3600 = 0.
constexpr RingEntry kIntervals115[] = {
    {1000, "1000 h", 1000u * kSecondsPerHour},
    {3000, "3000 h", 3000u * kSecondsPerHour},
    {5000, "5000 h", 5000u * kSecondsPerHour},
    {10000, "10000 h", 10000u * kSecondsPerHour},
};

// Pressures of the mode pages: profile 1.15 compares whole numbers.
constexpr FieldCompare kPressure{CompareRule::Tolerance, CompareRule::WholeNumber};
constexpr FieldCompare kExact{CompareRule::Exact, CompareRule::Exact};
constexpr FieldCompare kTimeText{CompareRule::TimeText, CompareRule::TimeText};
constexpr FieldCompare kNotCompared{CompareRule::None, CompareRule::None};
// The pressures of the program steps: profile 1.15 compares the floats exactly.
constexpr FieldCompare kStepPressure{CompareRule::Tolerance, CompareRule::Exact};

// Expands to two arguments, the offset and the size, so both follow the record's declaration when
// a member moves or changes its width.
#define AT(record, field) offsetof(record, field), sizeof(record::field)

// Builds a table row for a numeric control. With the default factors of 1 the screen shows the
// record value itself; a factor of 60 shows stored seconds as minutes.
constexpr RecordField number(const char *name, size_t offset, size_t size, FieldType type, EditorPage page,
                             const char *control, double low, double high, FieldCompare compare, PrintForm print,
                             const char *unit, uint16_t factor122 = 1, uint16_t factor115 = 1)
{
    return {name, offset, size, type, page, control, ControlKind::Number, low, high, factor122, factor115,
            compare, print, unit, {}, {}};
}

// The range follows from the list: two choices allow 0 to 1, three allow 0 to 2. The type is fixed
// to U8, so the record member has to be one byte wide.
constexpr RecordField ring(const char *name, size_t offset, size_t size, EditorPage page, const char *control,
                           std::span<const char *const> choices)
{
    return {name, offset, size, FieldType::U8, page, control, ControlKind::Ring, 0, double(choices.size() - 1), 1, 1,
            kExact, PrintForm::Choice, "", choices, {}};
}

// Bytes kept without a meaning. Their type makes fieldValue return 0 and setFieldValue do nothing,
// so just copyField, sameFieldBytes and the hex print reach them.
constexpr RecordField reserved(const char *name, size_t offset, size_t size)
{
    return {name, offset, size, FieldType::Bytes, EditorPage::None, nullptr, ControlKind::None, kNoRange, kNoRange,
            1, 1, kNotCompared, PrintForm::Hex, "", {}, {}};
}

using S = SettingsRecord;
using F = FactoryRecord;
using P = EditorPage;
using T = FieldType;

// The global settings, the five pages in tab order, then the calibration panel.
// The ranges are the forms' own; the pressure limits (show_units) raise those of
// NumHysterese and CalP_H to 1100 at the first send or save.
const RecordField kSettingsFields[] = {
    number("hysteresis", AT(S, hysteresis), T::F32, P::Panel, "NumHysterese", 0, 200, kPressure,
           PrintForm::Pressure, "mbar"),
    ring("autoStart", AT(S, autoStart), P::Panel, "AUTO_START", kNoYes),
    ring("coolingMode", AT(S, coolingMode), P::Panel, "coolingMode", kCoolingModes),
    number("waterTime", AT(S, waterTime), T::U16, P::Panel, "waterTime", 0, 300, kExact, PrintForm::Minutes, "",
           60, 60),
    ring("allowVent", AT(S, allowVent), P::Panel, "allowVent", kNoYes),
    // Profile 1.15 keeps whole minutes.
    number("sleepTime", AT(S, sleepTime), T::U16, P::Panel, "sleepTime", 0, 60, kExact, PrintForm::Minutes, "",
           60, 1),

    number("manuSetpoint", AT(S, manuSetpoint), T::F32, P::Manual, "NumSollwert", 0, 1600, kPressure,
           PrintForm::Pressure, "mbar"),
    number("manuHoldTime", AT(S, manuHoldTime), T::U32, P::Manual, "NumHalteZeit", 0, 14400, kExact,
           PrintForm::Seconds, ""),
    ring("manuVentAtEnd", AT(S, manuVentAtEnd), P::Manual, "AIR_ON", kNoYes),

    number("autoDetectGradient", AT(S, autoDetectGradient), T::F32, P::Automatic, "NumAutoSchwelle", -200, 0,
           kPressure, PrintForm::Pressure, "mbar/min"),
    number("autoRampPressure", AT(S, autoRampPressure), T::F32, P::Automatic, "AutoDestRampP", -1000, 0,
           kPressure, PrintForm::Pressure, "mbar"),
    // A time text is made from the seconds as a signed 32-bit number.
    {"autoRampTime", AT(S, autoRampTime), T::U32, P::Automatic, "AutoDestRampT", ControlKind::TimeText, 0,
     kTimeTextMax, 1, 1, kTimeText, PrintForm::Seconds, "", {}, {}},
    number("autoCycles", AT(S, autoCycles), T::U8, P::Automatic, "NumCycles", 1, 4, kExact, PrintForm::Count, ""),
    ring("autoVentAtEnd", AT(S, autoVentAtEnd), P::Automatic, "AIR_ON", kNoYes),
    number("autoMaxSpeed", AT(S, autoMaxSpeed), T::U8, P::Automatic, "NumAutoProz", 0, 100, kExact,
           PrintForm::Count, "%"),

    // The steps and, as the table's row count, progStepCount.
    {"progSteps", AT(S, progSteps), T::Bytes, P::Program, "TABLE", ControlKind::ProgramTable, 0, kProgStepMax, 1, 1,
     kStepPressure, PrintForm::Steps, "", {}, {}},
    {"progStepCount", AT(S, progStepCount), T::U8, P::Program, nullptr, ControlKind::None, 0, kProgStepMax, 1, 1,
     kNotCompared, PrintForm::StepCount, "", {}, {}},
    number("progCycles", AT(S, progCycles), T::U8, P::Program, "NumCycles", 1, 100, kExact, PrintForm::Count, ""),
    ring("progVentAtEnd", AT(S, progVentAtEnd), P::Program, "AIR_ON", kNoYes),

    number("multiSetpoint", AT(S, multiSetpoint), T::F32, P::Multi, "NumSollwert", 0, 1600, kPressure,
           PrintForm::Pressure, "mbar"),
    number("multiPressureRise", AT(S, multiPressureRise), T::F32, P::Multi, "NumAutoSchwelle", 0, 200, kPressure,
           PrintForm::Pressure, "mbar/min"),
    number("multiOvertravelTime", AT(S, multiOvertravelTime), T::U16, P::Multi, "NumOverTravel", 0, 600, kExact,
           PrintForm::Seconds, ""),

    number("cleaningTime", AT(S, cleaningTime), T::U16, P::Clean, "CleaningTime", 1, 600, kExact,
           PrintForm::Seconds, ""),

    // The calibration is shown on CAL and not compared.
    number("calSensorHigh", AT(S, calSensorHigh), T::U16, P::Cal, "CalV_H", 0, 65535, kNotCompared, PrintForm::Count, ""),
    number("calSensorLow", AT(S, calSensorLow), T::U16, P::Cal, "CalV_L", 0, 65535, kNotCompared, PrintForm::Count, ""),
    number("calPressureHigh", AT(S, calPressureHigh), T::F32, P::Cal, "CalP_H", 500, 1600, kNotCompared,
           PrintForm::Pressure, "mbar"),
    number("calPressureLow", AT(S, calPressureLow), T::F32, P::Cal, "CalP_L", 0, 250, kNotCompared, PrintForm::Pressure,
           "mbar"),

    reserved("reserved9", AT(S, reserved9)),
    reserved("reserved27", AT(S, reserved27)),
    reserved("reserved191", AT(S, reserved191)),
    reserved("reserved202", AT(S, reserved202)),
    reserved("reserved206", AT(S, reserved206)),
    reserved("reserved231", AT(S, reserved231)),
};

// In the order of the factory panel's display.
const RecordField kFactoryFields[] = {
    {"deviceName", AT(F, deviceName), T::Bytes, P::Factory, "deviceName", ControlKind::Text, 0, kDeviceNameMaxLength,
     1, 1, kExact, PrintForm::Text, "", {}, {}},
    ring("ctrlType", AT(F, ctrlType), P::Factory, "ctrlType", kControlTypes),
    {"numMot", AT(F, numMot), T::U8, P::Factory, "numMot", ControlKind::Ring, 1, 4, 1, 1, kExact, PrintForm::Count,
     "", {}, {}},
    // Hours on the ring; profile 1.22 also has one minute.
    {"interval", AT(F, interval), T::U32, P::Factory, "interval", ControlKind::IntervalRing, kNoRange, kNoRange,
     kSecondsPerHour, kSecondsPerHour, kExact, PrintForm::Interval, "", {}, {kIntervals122, kIntervals115}},
    {"showLogo", AT(F, showLogo), T::U8, P::Factory, "showLogo", ControlKind::CheckBox, 0, 1, 1, 1, kExact,
     PrintForm::Choice, "", kNoYes, {}},
    {"calAllowed", AT(F, calAllowed), T::U8, P::Factory, "calAllowed", ControlKind::CheckBox, 0, 1, 1, 1, kExact,
     PrintForm::Choice, "", kNoYes, {}},
    number("factCalPressureLow", AT(F, factCalPressureLow), T::F32, P::Factory, "CalLowPress", -100, 500, kExact,
           PrintForm::Pressure, "mbar"),
    number("factCalPressureHigh", AT(F, factCalPressureHigh), T::F32, P::Factory, "CalHighPress", 500, 1100,
           kExact, PrintForm::Pressure, "mbar"),
    // Taken over from the active calibration; no control.
    {"factCalSensorHigh", AT(F, factCalSensorHigh), T::U16, P::None, nullptr, ControlKind::None, 0, 65535, 1, 1,
     kNotCompared, PrintForm::Count, "", {}, {}},
    {"factCalSensorLow", AT(F, factCalSensorLow), T::U16, P::None, nullptr, ControlKind::None, 0, 65535, 1, 1,
     kNotCompared, PrintForm::Count, "", {}, {}},
};

#undef AT

// Linear search by exact, case-sensitive name; null when no field matches, so a caller with a name
// from outside must check the result.
const RecordField *named(std::span<const RecordField> fields, const char *name)
{
    for (const RecordField &field : fields)
        if (std::strcmp(field.name, name) == 0)
            return &field;
    return nullptr;
}

// Copies the bytes out instead of casting the pointer, so the offset needs no alignment for Int.
// The value is read in the machine's own byte order.
template <class Int>
Int load(const void *record, size_t offset)
{
    Int value;
    std::memcpy(&value, static_cast<const uint8_t *>(record) + offset, sizeof value);
    return value;
}

// Writes exactly sizeof(Int) bytes. Int has to match the field's width, or neighbouring fields
// would be overwritten or part of this one left stale.
template <class Int>
void store(void *record, size_t offset, Int value)
{
    std::memcpy(static_cast<uint8_t *>(record) + offset, &value, sizeof value);
}

// An overload apart from the table builder above. std::to_chars gives the shortest text that reads
// back as the same float, with '.' in every locale: 250.5 becomes "250.5". A double would bring
// out the float's rounding, 0.1 as 0.10000000149011612.
std::string number(float value)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// An empty unit adds no trailing space. The unit must not be null, since its first character is
// read.
std::string withUnit(const std::string &value, const char *unit)
{
    return *unit ? value + " " + unit : value;
}

std::string secondsText(uint32_t seconds)
{
    return std::to_string(seconds) + " s (" + secToHMSstring(seconds) + ")";
}

std::string hexBytes(const void *record, const RecordField &field)
{
    const auto *bytes = static_cast<const uint8_t *>(record) + field.offset;
    std::string text;
    for (size_t i = 0; i < field.size; ++i) {
        // Room for a space, two digits and the terminator; a byte never needs more than two hex
        // digits.
        char hex[4];
        std::snprintf(hex, sizeof hex, i ? " %02X" : "%02X", bytes[i]);
        text += hex;
    }
    return text;
}

// Each step but the first is preceded by a line break, so the text ends without one, and no used
// steps give an empty text. Names count from 1: progSteps[0] prints as progStep1.
std::string stepLines(const SettingsRecord &record, bool allSteps)
{
    std::string text;
    for (int i = 0; i < (allSteps ? kProgStepMax : usedProgramSteps(record)); ++i) {
        const ProgramStep &step = record.progSteps[i];
        text += std::string(i ? "\n" : "") + "progStep" + std::to_string(i + 1) + ": " + secondsText(step.stepTime) +
                ", " + number(step.stepPressure) + " mbar";
    }
    return text;
}

}

std::string printedValue(const SettingsRecord &record, const RecordField &field, bool allSteps)
{
    // Read for every print form. For Bytes fields it is just 0, and the Steps and Hex cases go to
    // the record instead.
    const double value = fieldValue(&record, field);
    switch (field.print) {
    case PrintForm::Pressure:
        // The value came from a float, so casting back loses nothing and selects the short float
        // text.
        return withUnit(number(float(value)), field.unit);
    case PrintForm::Seconds:
        return secondsText(uint32_t(value));
    case PrintForm::Minutes:
        // A factor of 1 means that the record itself holds minutes, as sleepTime does in profile
        // 1.15: 15 prints "15 min". With factor 60, a stored 900 prints "900 s (15 min)", and 90
        // prints "90 s (1 min)" because the division drops the rest.
        if (screenFactor(field) == 1)
            return std::to_string(uint32_t(value)) + " min";
        return std::to_string(uint32_t(value)) + " s (" + std::to_string(uint32_t(value) / 60) + " min)";
    case PrintForm::Choice: {
        // The stored byte may lie beyond the list, so it is checked before indexing: 1 in a No/Yes
        // field prints "1 (Yes)", 2 prints "2 (none)".
        const auto index = size_t(value);
        return std::to_string(index) +
               (index < field.choices.size() ? std::string(" (") + field.choices[index] + ")" : " (none)");
    }
    case PrintForm::StepCount:
        return std::to_string(record.progStepCount) +
               (record.progStepCount > kProgStepMax ? " (more than the 20 steps of a record)" : "");
    case PrintForm::Steps:
        return stepLines(record, allSteps);
    case PrintForm::Hex:
        return hexBytes(&record, field);
    // Takes the plain counts, such as "80 %" for autoMaxSpeed. Text and Interval occur only in the
    // factory table, whose record this function does not accept.
    default:
        return withUnit(std::to_string(uint32_t(value)), field.unit);
    }
}

// The spans and pointers handed out refer to the constant tables themselves, so they stay valid
// while the program runs and must not be freed.
std::span<const RecordField> settingsFields() { return kSettingsFields; }
std::span<const RecordField> factoryFields() { return kFactoryFields; }
const RecordField *settingsField(const char *name) { return named(kSettingsFields, name); }
const RecordField *factoryField(const char *name) { return named(kFactoryFields, name); }

uint16_t screenFactor(const RecordField &field) { return isProfile115() ? field.factor115 : field.factor122; }

CompareRule compareRule(const RecordField &field)
{
    return isProfile115() ? field.compare.profile115 : field.compare.profile122;
}

// Empty for fields other than interval rings, so the searches below find nothing and go straight
// to the factor.
std::span<const RingEntry> ringEntries(const RecordField &field)
{
    return isProfile115() ? field.entries.profile115 : field.entries.profile122;
}

// A listed entry wins over the factor. In profile 1.22 the ring value 1 gives 60; an unlisted 2
// gives 2 × 3600 = 7200.
uint32_t storedFromRing(const RecordField &field, int ringValue)
{
    for (const RingEntry &entry : ringEntries(field))
        if (entry.ringValue == ringValue)
            return entry.stored;
    return uint32_t(ringValue) * screenFactor(field);
}

// Searches by the stored value first, so 60 becomes 1 in profile 1.22. An unlisted value is
// divided and loses its rest: 7200 and 9000 both give 2, so such a value need not survive the way
// there and back.
int ringFromStored(const RecordField &field, uint32_t stored)
{
    for (const RingEntry &entry : ringEntries(field))
        if (entry.stored == stored)
            return entry.ringValue;
    return int(stored / screenFactor(field));
}

// Relies on the factory table keeping an entry named "interval": the lookup result is dereferenced
// directly, here and in intervalToRing.
uint32_t intervalFromRing(int ringValue) { return storedFromRing(*factoryField("interval"), ringValue); }

int intervalToRing(uint32_t interval) { return ringFromStored(*factoryField("interval"), interval); }

double fieldValue(const void *record, const RecordField &field)
{
    switch (field.type) {
    case FieldType::U8:
        return load<uint8_t>(record, field.offset);
    case FieldType::U16:
        return load<uint16_t>(record, field.offset);
    case FieldType::U32:
        return load<uint32_t>(record, field.offset);
    case FieldType::F32:
        return load<float>(record, field.offset);
    // Bytes fields have no single number. Returning 0 lets printedValue call this for any field
    // before it looks at the print form.
    default:
        return 0;
    }
}

// The integer casts cut any fraction, and a value outside the target type is undefined behaviour
// in C++. Check the range first, as throughScreen does with controlHolds. Bytes fields are left
// unchanged.
void setFieldValue(void *record, const RecordField &field, double value)
{
    switch (field.type) {
    case FieldType::U8:
        store(record, field.offset, uint8_t(value));
        break;
    case FieldType::U16:
        store(record, field.offset, uint16_t(value));
        break;
    case FieldType::U32:
        store(record, field.offset, uint32_t(value));
        break;
    case FieldType::F32:
        store(record, field.offset, float(value));
        break;
    default:
        break;
    }
}

// Copies raw bytes, so it also serves Bytes fields and keeps a float's exact bit pattern. Both
// records must be of the same kind, because one offset is used for both.
void copyField(const void *from, void *to, const RecordField &field)
{
    std::memcpy(static_cast<uint8_t *>(to) + field.offset, static_cast<const uint8_t *>(from) + field.offset,
                field.size);
}

// Compares bits, not numbers: 0.0 and -0.0 count as different, and two NaNs with the same bits as
// equal.
bool sameFieldBytes(const void *a, const void *b, const RecordField &field)
{
    return std::memcmp(static_cast<const uint8_t *>(a) + field.offset, static_cast<const uint8_t *>(b) + field.offset,
                       field.size) == 0;
}

// A waterTime of 150 s with factor 60 gives floor(2.5) = 2. With factor 1 the value passes
// unrounded, so a pressure of 250.5 keeps its fraction.
double screenValue(const void *record, const RecordField &field)
{
    const double value = fieldValue(record, field);
    const uint16_t factor = screenFactor(field);
    // Only whole-number fields have a factor: the division drops the rest.
    return factor == 1 ? value : std::floor(value / factor);
}

// Both limits are included. A NaN fails the comparisons and gives false. Negative zero needs its
// own test, because -0.0 >= 0 is true and it would otherwise pass as an ordinary zero.
bool controlHolds(const RecordField &field, double screen)
{
    // A control has no negative zero.
    return screen >= field.minimum && screen <= field.maximum && !(screen == 0 && std::signbit(screen));
}

// Rings, check boxes, texts and the program table are left untouched; only numeric controls
// convert. With factor 60, a waterTime of 150 shows as 2 and is stored back as 120, while 18060
// shows as 301, above the limit of 300, and stays 18060.
void throughScreen(void *record, const RecordField &field)
{
    if (field.kind != ControlKind::Number)
        return;
    const double screen = screenValue(record, field);
    // This check also keeps the store within the field's type: the largest waterTime is 300 × 60 =
    // 18000, which fits 16 bits.
    if (controlHolds(field, screen))
        setFieldValue(record, field, screen * screenFactor(field));
}

std::string printedField(const SettingsRecord &record, const RecordField &field, bool allSteps)
{
    const std::string value = printedValue(record, field, allSteps);
    // The step lines already carry their own names, progStep1 and so on, so the field's name is
    // not put in front.
    if (field.print == PrintForm::Steps)
        return value;
    return std::string(field.name) + ": " + value;
}
