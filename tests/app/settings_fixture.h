/*
 * Runs the program for the settings tests and gives them byte-level access to what it reads and
 * writes. A session writes a record to a file, lets the simulated controller use that file as its
 * memory, and starts the program on it. Tests then act through menus and widgets, scripting the
 * expected popups before the action that raises them. Results are compared as raw record bytes,
 * read from the controller's file, from a saved file or from the working copy.
 */
#pragma once

// The whole program against a simulated controller whose settings record lives in
// a file of the test, with the editor's widgets at hand.

#include "app/panels.h"
#include "app/uir.h"
#include "device/records.h"
#include "platform/profile.h"
#include "ui/ui.h"
#include "support/app_harness.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline constexpr char kSettingsSiteConfig[] =
    "[access]\nAdminCode=63427\nAdminCodeNoFactoryRead=41327\n"
    "[password]\nTransformMultiplier=0x9E3779B1\nTransformAddend=0x2545F491\n";
inline constexpr char kAdminPassword[] = "5678";
// The unsaved-changes question, naming the fields that differ.
inline std::string unsavedQuestion(const std::string &fields)
{
    return "Settings modified, but not saved!\nFields that differ: " + fields + "\nContinue?";
}

// A file that cannot be opened gives an empty vector, so a missing file shows up as a size or
// content mismatch.
inline std::vector<uint8_t> fileBytes(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Truncating matters because the program judges a file by its length: no tail of an earlier,
// longer file may remain. The stream closes on return, so the bytes are on file before the program
// reads them.
inline void writeBytes(const std::string &path, const void *data, size_t size)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(static_cast<const char *>(data), std::streamsize(size));
}

// Comparing bytes instead of fields also covers the reserved ones, which no widget shows.
inline std::vector<uint8_t> recordBytes(const SettingsRecord &record)
{
    const auto *bytes = reinterpret_cast<const uint8_t *>(&record);
    return {bytes, bytes + sizeof record};
}

// Every field set, the reserved bytes and the unused program steps not zero.
inline SettingsRecord sampleSettings()
{
    // Tests rely on these values: each lies within the editor's ranges, so a plain Send asks no
    // question, and several are repeated as expected numbers, such as hysteresis 15. The fractions
    // are exact in binary, so comparisons need no tolerance.
    SettingsRecord r{};
    r.manuHoldTime = 3600;
    r.manuSetpoint = 250.5f;
    r.manuVentAtEnd = 1;
    // The reserved bytes all differ, so one that is dropped or swapped shows in the comparison.
    r.reserved9[0] = 0x11, r.reserved9[1] = 0x22, r.reserved9[2] = 0x33;
    r.autoRampTime = 5400;
    r.autoRampPressure = -120.25f;
    r.autoDetectGradient = -55.5f;
    r.autoCycles = 3;
    r.autoMaxSpeed = 80;
    r.autoVentAtEnd = 1;
    r.reserved27 = 0x44;
    r.progSteps[0] = {90, 800};
    r.progSteps[1] = {3661, 20.5f};
    // Steps past progStepCount get values of their own, for example 1002 s and 102.25 mbar at
    // index 2, so a save that clears unused steps is noticed.
    for (int i = 2; i < kProgStepMax; ++i)
        r.progSteps[i] = {1000u + uint32_t(i), 100.25f + float(i)};
    r.progCycles = 7;
    r.progStepCount = 2;
    r.progVentAtEnd = 1;
    r.reserved191 = 0x55;
    r.multiSetpoint = 300;
    r.multiPressureRise = 12.75f;
    r.multiOvertravelTime = 45;
    r.reserved202[0] = 0x66, r.reserved202[1] = 0x77;
    r.cleaningTime = 240;
    r.reserved206[0] = 0x88, r.reserved206[1] = 0x99;
    r.calPressureHigh = 1013;
    r.calPressureLow = 5;
    r.hysteresis = 15;
    r.calSensorHigh = 3000;
    r.calSensorLow = 500;
    r.sleepTime = 600;
    r.waterTime = 300;
    r.coolingMode = 2;
    r.allowVent = 1;
    r.autoStart = 1;
    r.reserved231 = 0x5A;
    return r;
}

// How the question before sending values the editor cannot take begins.
inline constexpr char kOutOfRangeQuestion[] = "The settings hold a value outside the editor's range:\n";

// Kept apart from gtest's fixture class so that a test can create several sessions, one for each
// profile.
class SettingsSession {
public:
    static constexpr int kPort = 2;

    // Starts the program on a controller that holds record.
    void start(const SettingsRecord &record, Profile profile = Profile::V1_22)
    {
        controllerFile = dir.filePath(QStringLiteral("controller.trm")).toStdString();
        writeBytes(controllerFile, &record, sizeof record);
        app.writeSiteConfig(kSettingsSiteConfig);
        app.useProfile(profile);
        app.setRegistryNumber("ComMode", 1);
        // The program and the simulator have to be given the same port, or they never meet.
        app.setRegistryNumber("ComPort", kPort);
        SimOptions options;
        options.settingsFile = controllerFile;
        app.serialController(kPort, options);
        ASSERT_EQ(app.start(), 0);
        // The editor acts only when it is displayed.
        app.chooseMenu(MENUBAR_EINST);
    }

    // Reads the controller's file and not the program's working copy, so it shows what really
    // arrived there.
    SettingsRecord controllerSettings() const
    {
        SettingsRecord record{};
        const std::vector<uint8_t> bytes = fileBytes(controllerFile);
        EXPECT_EQ(bytes.size(), sizeof record);
        // A short file already counts as a failure above. The smaller size keeps the copy inside
        // the vector and leaves the rest of the record zero.
        std::memcpy(&record, bytes.data(), std::min(bytes.size(), sizeof record));
        return record;
    }

    void pressRead() { app.commit(panels.panel, PANEL_Lesen); }
    // Sends values the editor cannot take without asking each time; the question
    // itself is tested on its own.
    void sendAnywayAlways() { app.popups.confirmAlways("Warning", kOutOfRangeQuestion); }
    // Send, with the admin password asked for when the controller wants it.
    void pressSend(bool passwordAsked = true)
    {
        // Popups a test has scripted before the call come first. The out-of-range question fits
        // there, since it is asked before the password.
        if (passwordAsked)
            app.popups.expect(PopupKind::Prompt, "Authentication required",
                              isProfile115() ? "Password:" : "Admin password:", 1, kAdminPassword);
        app.commit(panels.panel, PANEL_Senden);
        app.popups.verify();
    }

    // Controls on a tab belong to the page's own panel, so they are addressed with this handle and
    // not with panels.panel.
    int page(int index) const
    {
        int handle = 0;
        EXPECT_EQ(GetPanelHandleFromTabPage(panels.panel, PANEL_settingTabs, index, &handle), 0);
        return handle;
    }

    // ---- the user at the widgets

    void enterNumber(int panel, int control, double value)
    {
        QWidget *widget = ControlWidget(panel, control);
        if (auto *spin = qobject_cast<QDoubleSpinBox *>(widget))
            spin->setValue(value);
        else if (auto *whole = qobject_cast<QSpinBox *>(widget))
            whole->setValue(int(value));
        else
            ADD_FAILURE() << "control " << control << " is not numeric";
    }

    void chooseRing(int panel, int control, int value)
    {
        auto *combo = qobject_cast<QComboBox *>(ControlWidget(panel, control));
        ASSERT_NE(combo, nullptr);
        // value is the item's data, not its position. A value the ring lacks gives index -1, which
        // clears the selection.
        combo->setCurrentIndex(combo->findData(value));
        // Qt emits activated only for a choice by the user, not for setCurrentIndex, so it is
        // raised by hand.
        emit combo->activated(combo->currentIndex());
    }

    void typeText(int panel, int control, const std::string &text)
    {
        auto *edit = qobject_cast<QLineEdit *>(ControlWidget(panel, control));
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->selectAll();
        // Inserting over the full selection replaces the old text, and the Return key that follows
        // commits it as a user would.
        edit->insert(QString::fromStdString(text));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(edit, &enter);
    }

    QTableWidget *table() { return qobject_cast<QTableWidget *>(ControlWidget(page(PROGTAB_PAGE), PROGTAB_TABLE)); }

    // Types into a cell of the program table (row and column from 1).
    void typeCell(int row, int column, const QVariant &value)
    {
        // Qt counts cells from 0, so row 3, column 1 is item(2, 0). The row must already exist, as
        // typing does not add one.
        QTableWidgetItem *item = table()->item(row - 1, column - 1);
        ASSERT_NE(item, nullptr) << "row " << row;
        item->setData(Qt::EditRole, value);
    }

    // The first column holds the step's time as text and the second its pressure. The row asked
    // for must exist.
    std::string cellText(int row) { return table()->item(row - 1, 0)->data(Qt::EditRole).toString().toStdString(); }
    double cellPressure(int row) { return table()->item(row - 1, 1)->data(Qt::EditRole).toDouble(); }

    double number(int panel, int control)
    {
        double value = 0;
        EXPECT_EQ(GetCtrlVal(panel, control, &value), 0);
        return value;
    }

    std::string text(int panel, int control)
    {
        std::string value;
        EXPECT_EQ(GetCtrlVal(panel, control, value), 0);
        return value;
    }

    // Counts the rows on screen, which can be fewer than the record's progStepCount.
    int rows()
    {
        int count = 0;
        GetNumTableRows(page(PROGTAB_PAGE), PROGTAB_TABLE, &count);
        return count;
    }

    AppHarness app;
    QTemporaryDir dir;
    std::string controllerFile;
};

class SettingsProgram : public ::testing::Test, public SettingsSession {};
