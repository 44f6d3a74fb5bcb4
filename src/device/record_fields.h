#pragma once

// The settings and factory records described once, field by field: where a field
// lies and what type it has, which control edits it, the control's range, how the
// screen converts it in each profile, how the unsaved-changes check compares it,
// and how it is printed. The editors, the settings files, `trmctl settings show`
// and the round-trip tests all read these tables.

#include "device/records.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

enum class FieldType { U8, U16, U32, F32, Bytes };

// The panel or tab page that holds a field's control.
enum class EditorPage { None, Panel, Manual, Automatic, Program, Multi, Clean, Cal, Factory };

enum class ControlKind {
    None,          // not shown (reserved bytes, sensor values of the factory record)
    Number,        // numeric control
    Ring,          // ring of listed values
    TimeText,      // text of hh:mm:ss
    ProgramTable,  // the program table: the steps and their count
    CheckBox,
    IntervalRing,  // the factory interval ring, in hours or one minute
    Text,          // the device name
};

enum class CompareRule {
    None,          // not part of the unsaved-changes check
    Exact,         // the screen value × factor against the field, exactly
    Tolerance,     // floats: a difference of more than 0.001
    WholeNumber,   // floats: the screen value cut toward zero to a signed 16-bit number, exactly
    TimeText,      // the seconds of the text against the field
};

// How the unsaved-changes check compares a field, in each profile. The program
// table applies it to the pressures of its steps.
struct FieldCompare {
    CompareRule profile122;
    CompareRule profile115;
};

// A ring entry: the value the ring gives for it, its text, and the value the
// record stores for it.
struct RingEntry {
    int ringValue;
    const char *text;
    uint32_t stored;
};

// The entries of a ring whose list differs between the profiles.
struct ProfileEntries {
    std::span<const RingEntry> profile122;
    std::span<const RingEntry> profile115;
};

enum class PrintForm { Count, Pressure, Seconds, Minutes, Choice, Steps, StepCount, Hex, Text, Interval };

struct RecordField {
    const char *name;
    size_t offset;
    size_t size;
    FieldType type;
    EditorPage page;
    const char *control;       // the control's constant on that page, nullptr when none
    ControlKind kind;
    double minimum;            // the control's range in screen units (numbers)
    double maximum;
    // Record value = screen value × factor, profile 1.22; an interval ring's entry
    // may store a value of its own.
    uint16_t factor122;
    uint16_t factor115;        // the same, profile 1.15
    FieldCompare compare;
    PrintForm print;
    const char *unit;          // printed after the value; "" none
    std::span<const char *const> choices;  // rings: the names of values 0, 1, ...
    ProfileEntries entries;    // interval rings: the entries, with what each stores
};

// In the order in which the editor shows, reads and compares them.
std::span<const RecordField> settingsFields();
std::span<const RecordField> factoryFields();
const RecordField *settingsField(const char *name);
const RecordField *factoryField(const char *name);

// The factor and the compare rule of the current profile.
uint16_t screenFactor(const RecordField &field);
CompareRule compareRule(const RecordField &field);

// The entries of an interval ring in the current profile.
std::span<const RingEntry> ringEntries(const RecordField &field);
// Interval ring value <-> stored value: an entry's own stored value, else the ring
// value × the factor, and back by unsigned division.
uint32_t storedFromRing(const RecordField &field, int ringValue);
int ringFromStored(const RecordField &field, uint32_t stored);

// A field's value, exactly (every value of the four types is a double).
double fieldValue(const void *record, const RecordField &field);
// Stores value, which must lie in the field type's domain (a control's range does).
void setFieldValue(void *record, const RecordField &field, double value);
void copyField(const void *from, void *to, const RecordField &field);
bool sameFieldBytes(const void *a, const void *b, const RecordField &field);

// The value a numeric control shows for the field: the record value divided by the
// factor, whole minutes dropping the rest.
double screenValue(const void *record, const RecordField &field);
// Whether the field's control can hold that value: a number inside its range.
bool controlHolds(const RecordField &field, double screen);

// The field as it comes back from the screen untouched: a value the control holds
// is converted there and back (whole minutes), any other is kept as it is.
void throughScreen(void *record, const RecordField &field);

// "manuSetpoint: 250.5 mbar" and the like, as `trmctl settings show` prints it;
// allSteps also prints the unused program steps. A value outside the control's
// range is printed as it is, with the range.
std::string printedField(const SettingsRecord &record, const RecordField &field, bool allSteps);
// The value part of printedField, without the name.
std::string printedValue(const SettingsRecord &record, const RecordField &field, bool allSteps);
