#pragma once

// The controls of the record fields (device/record_fields.h) on the loaded panels,
// and the fields every editor treats alike: numbers and check boxes. A value a
// control cannot hold is shown as it is, marked, and goes back as the record held
// it until the user edits that field.

#include "device/record_fields.h"

struct FieldPlace {
    int panel = 0;
    int control = 0;
};

// The panel handle and control constant of the field's control.
FieldPlace placeOf(const RecordField &field);

// Record to screen.
void showNumber(const void *record, const RecordField &field);
void showCheckBox(const void *record, const RecordField &field);

// Whether the field's control still holds a value it was given and cannot hold.
bool fieldKept(const RecordField &field);

// Screen to record: the value shown (× the profile's factor), or, while it is
// kept, the field as it was in shown, the record the screen was given.
void readNumber(const void *shown, void *record, const RecordField &field);
void readCheckBox(const void *shown, void *record, const RecordField &field);

// The unsaved-changes comparison of a number against record, by the field's rule;
// a kept value is no difference.
bool numberDiffers(const void *record, const RecordField &field);
// A screen value (× factor) against a stored one by a compare rule.
bool valueDiffers(CompareRule rule, double screen, double stored);

// The form's range of each numeric control is the table's.
void applyFieldRanges(std::span<const RecordField> fields);
