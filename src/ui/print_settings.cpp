/*
 * Keeps one program-wide set of print values, written and read through a single lookup from
 * attribute to field; PrintCtrl reads them anew for each print.
 */
#include "ui/print_settings.h"

namespace {
struct PrintSettings {
    int orientation = VAL_PORTRAIT;
    int areaWidth = 0;   // 0 = the whole printable width
    int areaHeight = 0;  // 0 = the whole printable height
    int pageOffset = 0;
};
PrintSettings print;

int *field(PrintAttribute attribute)
{
    switch (attribute) {
    case ATTR_ORIENTATION: return &print.orientation;
    case ATTR_PRINT_AREA_WIDTH: return &print.areaWidth;
    case ATTR_PRINT_AREA_HEIGHT: return &print.areaHeight;
    case ATTR_PAGE_OFFSET: return &print.pageOffset;
    }
    return nullptr;
}
}

int SetPrintAttribute(PrintAttribute attribute, int value)
{
    int *target = field(attribute);
    if (!target)
        return -1;
    // Orientation must be one of its two constants, while lengths need only be non-negative. A
    // refused value leaves the old one in place.
    if (attribute == ATTR_ORIENTATION ? value != VAL_PORTRAIT && value != VAL_LANDSCAPE : value < 0)
        return -1;
    *target = value;
    return 0;
}

int GetPrintAttribute(PrintAttribute attribute)
{
    const int *source = field(attribute);
    return source ? *source : 0;
}

void ResetPrintAttributes() { print = PrintSettings{}; }
