// Table controls: rows of cells whose kind and starting value each column fixes.

#include "ui/ui.h"

#include "ui/widget_registry.h"

#include <QColor>
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include <algorithm>

using namespace ui_detail;

namespace {
// This property and the next hold lists split by semicolons, one entry per column, such as
// "text;float". A kind other than "float", or none, means text.
constexpr char kColumnKinds[] = "columnKinds";
constexpr char kColumnDefaults[] = "columnDefaults";
constexpr char kMaxEntryLength[] = "maxEntryLength";
constexpr char kFloatKind[] = "float";
// A cell marked as holding a value it cannot hold, until it is edited.
constexpr int kMarkedRole = Qt::UserRole + 1;
// A table marked as standing for more rows than it shows, and its own tool tip.
constexpr char kTableMarked[] = "markedOutOfRange";
constexpr char kToolTipBeforeMark[] = "toolTipBeforeMark";

// Null covers both an unknown control and one that is not a table; missingTable tells the two
// apart for the caller.
QTableWidget *tableAt(int panel, int control)
{
    return qobject_cast<QTableWidget *>(ControlObject(panel, control));
}

int missingTable(int panel, int control)
{
    return ControlObject(panel, control) ? kUiWrongKind : kUiNoSuchControl;
}

// Empty parts are kept so that position equals column: in "a;;c" column 1 has an empty setting. A
// column past the end of the list gets an empty string too.
QString columnSetting(const QTableWidget *table, const char *property, int column)
{
    const QStringList values = table->property(property).toString().split(QLatin1Char(';'));
    return column < values.size() ? values[column].trimmed() : QString();
}

bool floatColumn(const QTableWidget *table, int column)
{
    return columnSetting(table, kColumnKinds, column) == QLatin1String(kFloatKind);
}

// A new cell holds the column's default: a number in float columns, else text.
QTableWidgetItem *defaultCell(const QTableWidget *table, int column)
{
    const QString text = columnSetting(table, kColumnDefaults, column);
    auto *item = new QTableWidgetItem;
    // Storing a double, not text, makes Qt edit the cell as a number. A missing or unreadable
    // default becomes 0.
    if (floatColumn(table, column))
        item->setData(Qt::EditRole, text.toDouble());
    else
        item->setData(Qt::EditRole, text);
    return item;
}

// Cells are counted from 1, with x as column and y as row: the point (2, 3) is item(2, 1). Qt
// returns null outside the table, so a bad position ends as kUiNoSuchValue without a range check.
QTableWidgetItem *cellAt(int panel, int control, Point cell, int *error)
{
    QTableWidget *table = tableAt(panel, control);
    if (!table) {
        *error = missingTable(panel, control);
        return nullptr;
    }
    QTableWidgetItem *item = table->item(cell.y - 1, cell.x - 1);
    *error = item ? kUiNoError : kUiNoSuchValue;
    return item;
}

// Text cells take no more than the table's entry length when typed into.
class EntryLengthDelegate : public QStyledItemDelegate {
public:
    EntryLengthDelegate(int maxLength, QObject *parent) : QStyledItemDelegate(parent), maxLength_(maxLength) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        // Number cells get a different editor, which is left alone. Values set by the program are
        // not cut.
        if (auto *edit = qobject_cast<QLineEdit *>(editor))
            edit->setMaxLength(maxLength_);
        return editor;
    }

private:
    int maxLength_;
};
}

namespace ui_detail {

// Callers block the table's signals first, because setData would raise itemChanged. An unmarked
// cell returns early, so colours set otherwise stay. Empty variants give back the default look.
void unmarkCell(QTableWidgetItem *item)
{
    if (!item->data(kMarkedRole).toBool())
        return;
    item->setData(kMarkedRole, QVariant());
    item->setData(Qt::ForegroundRole, QVariant());
    item->setData(Qt::ToolTipRole, QVariant());
}

void prepareTable(QTableWidget *table)
{
    // An edit by the user ends a cell's mark; the program's changes block the signal.
    QObject::connect(table, &QTableWidget::itemChanged, table, [table](QTableWidgetItem *item) {
        // Without this, the changes made by unmarkCell would call this handler again. The model
        // still tells the view to repaint.
        const QSignalBlocker quiet(table);
        unmarkCell(item);
    });
    // The table does not take ownership of a delegate, so it is made the delegate's parent.
    if (const QVariant length = table->property(kMaxEntryLength); length.isValid())
        table->setItemDelegate(new EntryLengthDelegate(length.toInt(), table));
}

}

// The index counts from 1 and names the row before which the new ones go; a negative index
// appends. With 3 rows, index 2 and count 2, the new rows are 2 and 3 and the old row 2 becomes 4.
int InsertTableRows(int panel, int control, int index, int count)
{
    QTableWidget *table = tableAt(panel, control);
    if (!table)
        return missingTable(panel, control);
    // One past the last row is accepted and also appends, which makes index 1 valid in an empty
    // table.
    if (count < 0 || index == 0 || index > table->rowCount() + 1)
        return kUiNoSuchValue;
    const QSignalBlocker quiet(table);
    int row = index < 0 ? table->rowCount() : index - 1;
    for (int i = 0; i < count; ++i, ++row) {
        table->insertRow(row);
        // Cells get an item at once, since cellAt treats a cell without one as missing.
        for (int column = 0; column < table->columnCount(); ++column)
            table->setItem(row, column, defaultCell(table, column));
    }
    return kUiNoError;
}

// A negative count deletes to the end, and too large a count is cut to the rows there are. With 5
// rows, index 4 and count 10, last is min(5, 13) = 5 and rows 4 and 5 go.
int DeleteTableRows(int panel, int control, int index, int count)
{
    QTableWidget *table = tableAt(panel, control);
    if (!table)
        return missingTable(panel, control);
    if (index < 1 || index > table->rowCount() + 1)
        return kUiNoSuchValue;
    const int last = count < 0 ? table->rowCount() : std::min(table->rowCount(), index - 1 + count);
    const QSignalBlocker quiet(table);
    // Goes from the bottom up, so that removing a row does not shift those still to go.
    for (int row = last - 1; row >= index - 1; --row)
        table->removeRow(row);
    return kUiNoError;
}

int GetNumTableRows(int panel, int control, int *rows)
{
    QTableWidget *table = tableAt(panel, control);
    if (!table)
        return missingTable(panel, control);
    *rows = table->rowCount();
    return kUiNoError;
}

int SetTableCellVal(int panel, int control, Point cell, double value)
{
    int error = 0;
    QTableWidgetItem *item = cellAt(panel, control, cell, &error);
    if (!item)
        return error;
    // The column's kind decides, not what the cell holds.
    if (!floatColumn(item->tableWidget(), cell.x - 1))
        return kUiWrongKind;
    const QSignalBlocker quiet(item->tableWidget());
    // The blocked signal keeps the itemChanged handler out, so the mark has to be cleared here.
    unmarkCell(item);
    item->setData(Qt::EditRole, value);
    return kUiNoError;
}

int SetTableCellVal(int panel, int control, Point cell, const std::string &value)
{
    int error = 0;
    QTableWidgetItem *item = cellAt(panel, control, cell, &error);
    if (!item)
        return error;
    if (floatColumn(item->tableWidget(), cell.x - 1))
        return kUiWrongKind;
    const QSignalBlocker quiet(item->tableWidget());
    unmarkCell(item);
    item->setData(Qt::EditRole, QString::fromStdString(value));
    return kUiNoError;
}

// The value stays as it was; only the mark, red text and tool tip are added. A later edit or
// successful SetTableCellVal removes them again.
int MarkTableCellOutOfRange(int panel, int control, Point cell, const std::string &toolTip)
{
    int error = 0;
    QTableWidgetItem *item = cellAt(panel, control, cell, &error);
    if (!item)
        return error;
    const QSignalBlocker quiet(item->tableWidget());
    item->setData(kMarkedRole, true);
    item->setData(Qt::ForegroundRole, QColor(Qt::red));
    item->setData(Qt::ToolTipRole, QString::fromStdString(toolTip));
    return kUiNoError;
}

bool TableCellMarkedOutOfRange(int panel, int control, Point cell)
{
    int error = 0;
    const QTableWidgetItem *item = cellAt(panel, control, cell, &error);
    return item && item->data(kMarkedRole).toBool();
}

// On an error the output keeps its old value.
int GetTableCellVal(int panel, int control, Point cell, double *value)
{
    int error = 0;
    QTableWidgetItem *item = cellAt(panel, control, cell, &error);
    if (!item)
        return error;
    if (!floatColumn(item->tableWidget(), cell.x - 1))
        return kUiWrongKind;
    *value = item->data(Qt::EditRole).toDouble();
    return kUiNoError;
}

int GetTableCellVal(int panel, int control, Point cell, std::string &value)
{
    int error = 0;
    QTableWidgetItem *item = cellAt(panel, control, cell, &error);
    if (!item)
        return error;
    if (floatColumn(item->tableWidget(), cell.x - 1))
        return kUiWrongKind;
    value = item->data(Qt::EditRole).toString().toStdString();
    return kUiNoError;
}

int MarkTableOutOfRange(int panel, int control, const std::string &toolTip)
{
    QTableWidget *table = tableAt(panel, control);
    if (!table)
        return missingTable(panel, control);
    // Marking twice must not save the mark's own tool tip as the table's.
    if (!table->property(kTableMarked).toBool())
        table->setProperty(kToolTipBeforeMark, table->toolTip());
    table->setProperty(kTableMarked, true);
    table->setToolTip(QString::fromStdString(toolTip));
    table->verticalHeader()->setToolTip(QString::fromStdString(toolTip));
    table->verticalHeader()->setStyleSheet(QStringLiteral("QHeaderView::section { color: red; }"));
    return kUiNoError;
}

int UnmarkTableOutOfRange(int panel, int control)
{
    QTableWidget *table = tableAt(panel, control);
    if (!table)
        return missingTable(panel, control);
    // Without a mark, restoring would replace the table's own tool tip with an old or empty one.
    if (!table->property(kTableMarked).toBool())
        return kUiNoError;
    table->setProperty(kTableMarked, false);
    table->setToolTip(table->property(kToolTipBeforeMark).toString());
    table->verticalHeader()->setToolTip(QString());
    table->verticalHeader()->setStyleSheet(QString());
    return kUiNoError;
}

bool TableMarkedOutOfRange(int panel, int control)
{
    const QTableWidget *table = tableAt(panel, control);
    return table && table->property(kTableMarked).toBool();
}

// Without a current cell Qt gives row and column -1, so the result is (0, 0), which
// SetActiveTableCell refuses.
int GetActiveTableCell(int panel, int control, Point *cell)
{
    QTableWidget *table = tableAt(panel, control);
    if (!table)
        return missingTable(panel, control);
    *cell = MakePoint(table->currentColumn() + 1, table->currentRow() + 1);
    return kUiNoError;
}

int SetActiveTableCell(int panel, int control, Point cell)
{
    QTableWidget *table = tableAt(panel, control);
    if (!table)
        return missingTable(panel, control);
    // Checked here because setCurrentCell reports no failure.
    if (cell.y < 1 || cell.y > table->rowCount() || cell.x < 1 || cell.x > table->columnCount())
        return kUiNoSuchValue;
    table->setCurrentCell(cell.y - 1, cell.x - 1);
    return kUiNoError;
}
