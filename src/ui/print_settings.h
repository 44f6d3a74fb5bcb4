#pragma once

// Print attributes that hold for every later print of the program, set once at
// start-up. Lengths are in tenths of a millimetre; the area is measured along the
// long and the short side of the paper; the offset is the distance of the area
// from the top and left paper edges.

enum PrintAttribute {
    ATTR_ORIENTATION,        // VAL_PORTRAIT or VAL_LANDSCAPE
    ATTR_PRINT_AREA_WIDTH,
    ATTR_PRINT_AREA_HEIGHT,
    ATTR_PAGE_OFFSET,
};

enum PrintOrientation { VAL_PORTRAIT = 0, VAL_LANDSCAPE = 1 };

// Returns 0, or -1 for a negative length or an unknown orientation.
int SetPrintAttribute(PrintAttribute attribute, int value);
int GetPrintAttribute(PrintAttribute attribute);

// Back to the values at program start (portrait, whole page, no offset: all 0).
void ResetPrintAttributes();
