// Table controls: rows with the columns' default cells, cell values by kind, the
// active cell, the commit event of an edited cell; bold labels.

#include "ui/ui.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {
// Exercises the table functions of the user interface layer on a real Qt table that the fixture
// registers together with a button. Cells are addressed by column and row, both counted from 1,
// while Qt's own items count from 0. A callback counts commit events in a global, which lets the
// tests tell changes made by the program from edits made in the table itself. The button stands in
// where a control of the wrong kind is needed.
enum { kTable = 2, kButton };

int commits = 0;

// Receives every event of the table but counts commits alone. It is a plain function without
// callback data, hence the global counter.
int countCommits(int, int, int event, void *, int, int)
{
    commits += event == EVENT_COMMIT;
    return 0;
}

class Tables : public ::testing::Test {
protected:
    // Clears what an earlier test may have left, then registers the panel before its controls. The
    // properties carry one entry per column, separated by semicolons: column 1 is text starting as
    // 00:00:00, column 2 a float starting as 0. The form is the parent of both widgets and deletes
    // them.
    void SetUp() override
    {
        ResetUserInterface();
        commits = 0;
        panel = RegisterPanel(form.get());
        auto *table = new QTableWidget(0, 2, form.get());
        table->setProperty("columnKinds", QStringLiteral("text;float"));
        table->setProperty("columnDefaults", QStringLiteral("00:00:00;0"));
        RegisterControl(panel, kTable, table);
        RegisterControl(panel, kButton, new QPushButton(QStringLiteral("&Add"), form.get()));
        InstallCtrlCallback(panel, kTable, countCommits, nullptr);
    }
    // Runs while the form still exists, so the registrations go before the widgets they refer to.
    void TearDown() override { ResetUserInterface(); }

    int rows()
    {
        int count = -1;
        EXPECT_EQ(GetNumTableRows(panel, kTable, &count), 0);
        return count;
    }

    std::string text(int row)
    {
        std::string value;
        EXPECT_EQ(GetTableCellVal(panel, kTable, MakePoint(1, row), value), 0);
        return value;
    }

    std::unique_ptr<QWidget> form = std::make_unique<QWidget>();
    int panel = 0;
};
}

TEST_F(Tables, RowsStartWithTheColumnDefaults)
{
    ASSERT_EQ(InsertTableRows(panel, kTable, -1, 2), 0);
    ASSERT_EQ(rows(), 2);
    // Starts at a value the column default cannot give, so the 0 below must come from the call.
    double pressure = -1;
    EXPECT_EQ(GetTableCellVal(panel, kTable, MakePoint(2, 2), &pressure), 0);
    EXPECT_EQ(pressure, 0);
    EXPECT_EQ(text(2), "00:00:00");
    EXPECT_EQ(commits, 0) << "inserting is no user edit";
}

TEST_F(Tables, InsertDeleteAndCellValues)
{
    InsertTableRows(panel, kTable, -1, 3);
    for (int row = 1; row <= 3; ++row)
        ASSERT_EQ(SetTableCellVal(panel, kTable, MakePoint(1, row), std::to_string(row)), 0);
    // The rows 1, 2, 3 become 1, default, 2, 3. Deleting two rows from row 2 then leaves 1, 3, and
    // a count of -1 removes everything from the given row on.
    ASSERT_EQ(InsertTableRows(panel, kTable, 2, 1), 0);
    EXPECT_EQ(text(1), "1");
    EXPECT_EQ(text(2), "00:00:00");
    EXPECT_EQ(text(3), "2");
    ASSERT_EQ(DeleteTableRows(panel, kTable, 2, 2), 0);
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(text(2), "3");
    ASSERT_EQ(DeleteTableRows(panel, kTable, 1, -1), 0);
    EXPECT_EQ(rows(), 0);

    InsertTableRows(panel, kTable, -1, 1);
    EXPECT_EQ(SetTableCellVal(panel, kTable, MakePoint(2, 1), 12.5), 0);
    double value = 0;
    GetTableCellVal(panel, kTable, MakePoint(2, 1), &value);
    EXPECT_EQ(value, 12.5);
    struct Refused {
        int result;
        int expected;
    };
    std::string textValue;
    // The calls run in order while the list is built, on a table with a single row. Wrong kind
    // covers a number for the text column, a string for the float column and a button used as a
    // table; the others name a row that does not exist.
    for (const Refused &r : {Refused{SetTableCellVal(panel, kTable, MakePoint(1, 1), 1.0), kUiWrongKind},
                             Refused{SetTableCellVal(panel, kTable, MakePoint(2, 1), std::string("x")), kUiWrongKind},
                             Refused{GetTableCellVal(panel, kTable, MakePoint(1, 2), textValue), kUiNoSuchValue},
                             Refused{InsertTableRows(panel, kTable, 0, 1), kUiNoSuchValue},
                             Refused{DeleteTableRows(panel, kTable, 3, 1), kUiNoSuchValue},
                             Refused{InsertTableRows(panel, kButton, -1, 1), kUiWrongKind}})
        EXPECT_EQ(r.result, r.expected);
    // Values set by the program, accepted or refused, raise no commit.
    EXPECT_EQ(commits, 0);
}

TEST_F(Tables, EditedCellCommitsAndActiveCell)
{
    InsertTableRows(panel, kTable, -1, 2);
    ASSERT_EQ(SetActiveTableCell(panel, kTable, MakePoint(2, 2)), 0);
    Point active{};
    ASSERT_EQ(GetActiveTableCell(panel, kTable, &active), 0);
    EXPECT_EQ(active.x, 2);
    EXPECT_EQ(active.y, 2);
    // Column 1 exists, but the table has two rows, so row 3 is refused.
    EXPECT_EQ(SetActiveTableCell(panel, kTable, MakePoint(1, 3)), kUiNoSuchValue);
    // The user types into a cell.
    qobject_cast<QTableWidget *>(ControlWidget(panel, kTable))->item(0, 0)->setText(QStringLiteral("1:30"));
    // The text was set on the Qt item directly, past the table functions, which counts as an edit.
    // Item (0, 0) is cell (1, 1).
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(text(1), "1:30");
}

TEST_F(Tables, BoldLabels)
{
    int bold = -1;
    ASSERT_EQ(SetCtrlAttribute(panel, kButton, ATTR_LABEL_BOLD, 1), 0);
    GetCtrlAttribute(panel, kButton, ATTR_LABEL_BOLD, &bold);
    EXPECT_EQ(bold, 1);
    // The attribute must reach the widget's font and not merely be remembered.
    EXPECT_TRUE(qobject_cast<QPushButton *>(ControlWidget(panel, kButton))->font().bold());
    SetCtrlAttribute(panel, kButton, ATTR_LABEL_BOLD, 0);
    GetCtrlAttribute(panel, kButton, ATTR_LABEL_BOLD, &bold);
    EXPECT_EQ(bold, 0);
    // A table registered by hand has no label.
    EXPECT_EQ(SetCtrlAttribute(panel, kTable, ATTR_LABEL_BOLD, 1), kUiWrongKind);
}

// A table marked as standing for more rows than it shows gets the mark's tool tip and
// red row numbers; unmarking gives back its own tool tip and look.
TEST_F(Tables, MarkedTableGivesBackItsOwnToolTip)
{
    auto *table = qobject_cast<QTableWidget *>(ControlWidget(panel, kTable));
    table->setToolTip(QStringLiteral("the steps"));
    EXPECT_FALSE(TableMarkedOutOfRange(panel, kTable));
    ASSERT_EQ(MarkTableOutOfRange(panel, kTable, "25 rows"), 0);
    // The second mark replaces the text of the first, but must not take "25 rows" for the table's
    // own tool tip, which is needed again when the mark is removed.
    ASSERT_EQ(MarkTableOutOfRange(panel, kTable, "26 rows"), 0);
    EXPECT_TRUE(TableMarkedOutOfRange(panel, kTable));
    EXPECT_EQ(table->toolTip().toStdString(), "26 rows");
    EXPECT_NE(table->verticalHeader()->styleSheet().indexOf(QStringLiteral("red")), -1);
    ASSERT_EQ(UnmarkTableOutOfRange(panel, kTable), 0);
    EXPECT_FALSE(TableMarkedOutOfRange(panel, kTable));
    EXPECT_EQ(table->toolTip().toStdString(), "the steps");
    EXPECT_TRUE(table->verticalHeader()->styleSheet().isEmpty());
    EXPECT_EQ(MarkTableOutOfRange(panel, kButton, "x"), kUiWrongKind);
}
