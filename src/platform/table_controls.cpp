// Table controls.

#include "platform/table_controls.h"

#include "platform/ui.h"

#include <QTableWidget>

namespace {
// Null both when there is no such control and when it is not a table; missing tells the two apart.
QTableWidget *tableAt(int panel, int control)
{
    return qobject_cast<QTableWidget *>(ControlObject(panel, control));
}

int missing(int panel, int control)
{
    return ControlObject(panel, control) ? kUiWrongKind : kUiNoSuchControl;
}

// Rows and columns count from 1, so an empty table has no cell inside it, and (0, 0) is refused.
bool inside(const QTableWidget *table, Point cell)
{
    return cell.y >= 1 && cell.y <= table->rowCount() && cell.x >= 1 && cell.x <= table->columnCount();
}

// Cells show what the program puts in; the user only chooses them.
QTableWidgetItem *newItem(const QVariant &value, Qt::Alignment alignment)
{
    auto *item = new QTableWidgetItem;
    // The variant keeps its type under DisplayRole: a number stays a number and is not turned into
    // text.
    item->setData(Qt::DisplayRole, value);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setTextAlignment(alignment | Qt::AlignVCenter);
    return item;
}

int setCell(int panel, int control, Point cell, const QVariant &value, Qt::Alignment alignment)
{
    QTableWidget *table = tableAt(panel, control);
    if (!table)
        return missing(panel, control);
    if (!inside(table, cell))
        return kUiNoSuchValue;
    // The table takes ownership of the new item and deletes the one it replaces. The item is made
    // only after the checks, so none is left without an owner. Qt counts from 0 and takes the row
    // first: x 2, y 5 becomes row 4, column 1.
    table->setItem(cell.y - 1, cell.x - 1, newItem(value, alignment));
    return kUiNoError;
}

// Null also for a cell inside the table that was never set, as in a freshly inserted row.
const QTableWidgetItem *cellItem(const QTableWidget *table, Point cell)
{
    return inside(table, cell) ? table->item(cell.y - 1, cell.x - 1) : nullptr;
}
}

int InsertTableRows(int panel, int control, int index, int count)
{
    QTableWidget *table = tableAt(panel, control);
    if (!table)
        return missing(panel, control);
    const int rows = table->rowCount();
    // With 3 rows, -1 becomes 4, and insertRow(3) adds the row after the last one.
    if (index == -1)
        index = rows + 1;
    if (index < 1 || index > rows + 1 || count < 0)
        return kUiNoSuchValue;
    // Inserting at the same place pushes the earlier new rows down, so the new rows end up
    // together from index on.
    for (int i = 0; i < count; ++i)
        table->insertRow(index - 1);
    return kUiNoError;
}

int DeleteTableRows(int panel, int control, int index, int count)
{
    QTableWidget *table = tableAt(panel, control);
    if (!table)
        return missing(panel, control);
    const int rows = table->rowCount();
    // With 5 rows and index 3 this gives 3: rows 3, 4 and 5. An index just past the end gives 0
    // and deletes nothing; one further on gives a negative count, which is refused below.
    if (count == -1)
        count = rows - index + 1;
    if (index < 1 || count < 0 || index + count - 1 > rows)
        return kUiNoSuchValue;
    // The rows below move up after each removal, so the next row to delete is again at index.
    for (int i = 0; i < count; ++i)
        table->removeRow(index - 1);
    return kUiNoError;
}

int GetNumTableRows(int panel, int control, int *rows)
{
    QTableWidget *table = tableAt(panel, control);
    if (!table)
        return missing(panel, control);
    *rows = table->rowCount();
    return kUiNoError;
}

int SetTableCellVal(int panel, int control, Point cell, const std::string &value)
{
    return setCell(panel, control, cell, QString::fromStdString(value), Qt::AlignLeft);
}

int SetTableCellVal(int panel, int control, Point cell, int value)
{
    return setCell(panel, control, cell, value, Qt::AlignRight);
}

int GetTableCellVal(int panel, int control, Point cell, std::string &value)
{
    QTableWidget *table = tableAt(panel, control);
    if (!table)
        return missing(panel, control);
    if (!inside(table, cell))
        return kUiNoSuchValue;
    // A cell that was never set reads as empty text, not as an error. When an error is returned,
    // value is left as it was.
    const QTableWidgetItem *item = cellItem(table, cell);
    value = item ? item->text().toStdString() : std::string();
    return kUiNoError;
}

int GetTableCellVal(int panel, int control, Point cell, int *value)
{
    QTableWidget *table = tableAt(panel, control);
    if (!table)
        return missing(panel, control);
    if (!inside(table, cell))
        return kUiNoSuchValue;
    // A cell never set, or one whose text is no number, reads as 0 with kUiNoError.
    const QTableWidgetItem *item = cellItem(table, cell);
    *value = item ? item->data(Qt::DisplayRole).toInt() : 0;
    return kUiNoError;
}

int GetActiveTableCell(int panel, int control, Point *cell)
{
    QTableWidget *table = tableAt(panel, control);
    if (!table)
        return missing(panel, control);
    // (1, 1) is also the answer for a table without rows, where reading that cell then gives
    // kUiNoSuchValue.
    const QModelIndex current = table->currentIndex();
    *cell = current.isValid() ? MakePoint(current.column() + 1, current.row() + 1) : MakePoint(1, 1);
    return kUiNoError;
}

int SetActiveTableCell(int panel, int control, Point cell)
{
    QTableWidget *table = tableAt(panel, control);
    if (!table)
        return missing(panel, control);
    if (!inside(table, cell))
        return kUiNoSuchValue;
    table->setCurrentCell(cell.y - 1, cell.x - 1);
    return kUiNoError;
}
