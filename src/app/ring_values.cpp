/*
 * Shows a value in a ring, with a labelled extra entry where the ring does not list it. Such an
 * entry is known only by the ending of its label. Both show functions drop earlier extra entries
 * before they add another.
 */
#include "app/ring_values.h"

#include "ui/ui.h"

namespace {
bool isUnlisted(int panel, int control, int index)
{
    std::string label;
    return GetLabelFromIndex(panel, control, index, label) == 0 && label.ends_with(kNotInList);
}

void dropUnlisted(int panel, int control)
{
    int count = 0;
    GetNumListItems(panel, control, &count);
    // Runs backwards because a deletion moves later entries down: with extras at 3 and 4, deleting
    // 3 first would put the other at 3, where a rising index skips it.
    for (int i = count - 1; i >= 0; --i)
        if (isUnlisted(panel, control, i))
            DeleteListItem(panel, control, i, 1);
}

void addUnlisted(int panel, int control, int value, const std::string &text)
{
    InsertListItem(panel, control, -1, text + kNotInList, value);
    int count = 0;
    GetNumListItems(panel, control, &count);
    // Selected by position, not by value, since a listed entry may have the same value.
    SetCtrlIndex(panel, control, count - 1);
}
}

void showRingValue(int panel, int control, int value)
{
    dropUnlisted(panel, control);
    // An error here means that no entry has the value.
    if (SetCtrlVal(panel, control, value) != kUiNoError)
        addUnlisted(panel, control, value, std::to_string(value));
}

void showUnlistedRingValue(int panel, int control, int value, const std::string &text)
{
    dropUnlisted(panel, control);
    addUnlisted(panel, control, value, text);
}


bool ringShowsUnlisted(int panel, int control)
{
    int index = -1;
    GetCtrlIndex(panel, control, &index);
    return index >= 0 && isUnlisted(panel, control, index);
}

bool ringListsValue(int panel, int control, int value)
{
    int count = 0;
    GetNumListItems(panel, control, &count);
    for (int i = 0; i < count; ++i) {
        int itemValue = 0;
        if (GetValueFromIndex(panel, control, i, &itemValue) == 0 && itemValue == value &&
            !isUnlisted(panel, control, i))
            return true;
    }
    return false;
}
