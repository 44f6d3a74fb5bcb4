#pragma once

// Table controls (QTableWidget): rows and columns counted from 1, cells addressed
// by a point (x the column, y the row). Cells hold text or whole numbers; the
// table's columns and their titles come from the form.

#include <string>

struct Point {
    int x = 0;
    int y = 0;
};
inline Point MakePoint(int x, int y) { return {x, y}; }

// Inserts count empty rows before row index (-1 appends).
int InsertTableRows(int panel, int control, int index, int count);
// Deletes count rows from row index on (-1: every row from index on).
int DeleteTableRows(int panel, int control, int index, int count);
int GetNumTableRows(int panel, int control, int *rows);

int SetTableCellVal(int panel, int control, Point cell, const std::string &value);
int SetTableCellVal(int panel, int control, Point cell, int value);
int GetTableCellVal(int panel, int control, Point cell, std::string &value);
int GetTableCellVal(int panel, int control, Point cell, int *value);

// The cell the user last chose; (1, 1) when none was chosen.
int GetActiveTableCell(int panel, int control, Point *cell);
int SetActiveTableCell(int panel, int control, Point cell);
