// What the user types into the settings editor's text fields and table cells,
// checked before it is sent or saved: a value the record cannot take is refused
// with the field named, and nothing reaches the controller or a file.

#include "app/current_link.h"
#include "app/settings_editor.h"
#include "app/working_records.h"
#include "device/commands.h"
#include "settings_fixture.h"

#include <QFile>

namespace {
const std::string kTimeForms =
    "Type hours, minutes and seconds as hh:mm:ss (for example 01:30:00) or as 1h 30m 5s, up to 596523:14:07.";

int writesOf(const Simulator &sim)
{
    int count = 0;
    for (const std::vector<uint8_t> &frame : sim.requests())
        count += frame.size() >= 7 && (frame[3] | frame[4] << 8) == kCmdWriteSettings;
    return count;
}

enum class Field { RampTime, StepTime, StepPressure };

struct BadInput {
    const char *name;
    Field field;
    int row;
    QVariant typed;
    std::string message;
};

class SettingsInput : public SettingsProgram {
protected:
    void type(const BadInput &c)
    {
        switch (c.field) {
        case Field::RampTime:
            typeText(page(AUTOTAB_PAGE), AUTOTAB_AutoDestRampT, c.typed.toString().toStdString());
            break;
        case Field::StepTime:
            typeCell(c.row, 1, c.typed.toString());
            break;
        case Field::StepPressure:
            typeCell(c.row, 2, c.typed.toDouble());
            break;
        }
    }
};
}

TEST_F(SettingsInput, BadTypedValuesAreRefusedAtSendAndSaveNamingTheField)
{
    const BadInput cases[] = {
        {"rampNotATime", Field::RampTime, 0, "abc",
         "Automatic, dt Destillation Ramp: \"abc\" is not a time.\n" + kTimeForms},
        {"stepNotATime", Field::StepTime, 2, "abc",
         "Program Table, row 2, dt [hh:mm:ss]: \"abc\" is not a time.\n" + kTimeForms},
        {"stepNegative", Field::StepTime, 1, "-1:00",
         "Program Table, row 1, dt [hh:mm:ss]: \"-1:00\" is not a time.\n" + kTimeForms},
        {"stepTooLong", Field::StepTime, 1, "600000:00:00",
         "Program Table, row 1, dt [hh:mm:ss]: \"600000:00:00\" is longer than the controller keeps.\n" + kTimeForms},
        {"pressureBelow", Field::StepPressure, 1, -5.0,
         "Program Table, row 1, p [mbar]: -5 mbar is outside 0 to 1600 mbar."},
        {"pressureAbove", Field::StepPressure, 2, 1600.25,
         "Program Table, row 2, p [mbar]: 1600.25 mbar is outside 0 to 1600 mbar."},
    };
    const SettingsRecord held = sampleSettings();
    start(held);
    const std::string file = dir.filePath(QStringLiteral("refused.trm")).toStdString();
    for (const BadInput &c : cases) {
        SCOPED_TRACE(c.name);
        pressRead();
        type(c);
        app.controller().clearRequests();
        app.popups.expectMessage("Error", c.message + "\nNothing was sent.");
        app.commit(panels.panel, PANEL_Senden);
        app.popups.verify();
        EXPECT_EQ(writesOf(app.controller()), 0);
        EXPECT_EQ(recordBytes(controllerSettings()), recordBytes(held));
        EXPECT_EQ(recordBytes(workingSettings), recordBytes(held)) << "the screen did not become the record";

        // Save stops before the file is even asked for.
        app.popups.expectMessage("Error", c.message + "\nNothing was saved.");
        app.chooseMenu(MENUBAR_FILE_SAVE);
        app.popups.verify();
        EXPECT_FALSE(QFile::exists(QString::fromStdString(file)));
    }
}

// Values the controller holds that a user could not type are the record's own: read
// and sent back untouched, they go back byte for byte, without a word.
TEST_F(SettingsInput, ValuesAsTheRecordHoldsThemAreKept)
{
    sendAnywayAlways();
    SettingsRecord held = sampleSettings();
    held.autoRampTime = 0xFFFFFFFF;
    held.progSteps[0].stepTime = 0xFFFFFFFF;
    held.progSteps[1].stepPressure = 5000;
    start(held);
    pressRead();
    ASSERT_EQ(text(page(AUTOTAB_PAGE), AUTOTAB_AutoDestRampT), "-00:00:01");
    pressSend();
    EXPECT_EQ(recordBytes(controllerSettings()), recordBytes(held));

    // The same text typed into another row is the user's, and refused.
    InsertTableRows(page(PROGTAB_PAGE), PROGTAB_TABLE, -1, 1);
    typeCell(3, 1, QString("-00:00:01"));
    app.popups.expectMessage("Error", "Program Table, row 3, dt [hh:mm:ss]: \"-00:00:01\" is not a time.\n" +
                                          kTimeForms + "\nNothing was sent.");
    app.commit(panels.panel, PANEL_Senden);
    app.popups.verify();
}

// Values the controller holds stay the record's own when a row above them is
// deleted and they move up: marked where the typed value would be refused, and sent
// as they came, never refused as typed. With no current cell, Delete takes the last row.
TEST_F(SettingsInput, KeptStepsThatMoveUpAfterDeleteGoBackAsTheyCame)
{
    sendAnywayAlways();
    SettingsRecord held = sampleSettings();
    held.progStepCount = 4;
    held.progSteps[1] = {0xFFFFFFFF, -5};
    held.progSteps[2] = {60, 1700};
    start(held);
    pressRead();
    const int prog = page(PROGTAB_PAGE);
    EXPECT_TRUE(TableCellMarkedOutOfRange(prog, PROGTAB_TABLE, MakePoint(2, 2))) << "-5 mbar";
    EXPECT_TRUE(TableCellMarkedOutOfRange(prog, PROGTAB_TABLE, MakePoint(2, 3))) << "1700 mbar";
    EXPECT_FALSE(TableCellMarkedOutOfRange(prog, PROGTAB_TABLE, MakePoint(2, 1))) << "800 mbar";

    ASSERT_EQ(table()->currentRow(), -1) << "no cell clicked yet";
    app.commit(prog, PROGTAB_deletePgmLine);
    ASSERT_EQ(rows(), 3) << "the last row went";
    EXPECT_EQ(cellPressure(3), 1700);

    ASSERT_EQ(SetActiveTableCell(prog, PROGTAB_TABLE, MakePoint(1, 1)), 0);
    app.commit(prog, PROGTAB_deletePgmLine);
    ASSERT_EQ(rows(), 2);
    pressSend();
    SettingsRecord expected = held;
    expected.progStepCount = 2;
    expected.progSteps[0] = held.progSteps[1];
    expected.progSteps[1] = held.progSteps[2];
    EXPECT_EQ(recordBytes(controllerSettings()), recordBytes(expected));
}
