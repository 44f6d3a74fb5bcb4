// The user-interface resource as loaded: panels, their parents and titles, the
// menu bar, and the controls the main window owns.

#include "app/panels.h"
#include "app/uir.h"
#include "support/app_harness.h"
#include "ui/ui.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace {
// gtest builds a new fixture for each test, and the harness with it, before SetUp runs, so the
// harness is already in place when the resource is loaded. Because SetUp uses ASSERT, a failed
// load skips the test body, and no test goes on to use panel handles that were never filled.
class Panels : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(loadUserInterface(), 0); }

    AppHarness app;  // leaves nothing behind
};

// ASSERT can't be used here, since it returns without a value. EXPECT notes a failed call and the
// caller still compares whatever the text then holds. The three helpers below work the same way.
std::string label(int panel, int control)
{
    std::string text;
    EXPECT_EQ(GetCtrlAttribute(panel, control, ATTR_LABEL_TEXT, text), 0);
    return text;
}

int intAttribute(int panel, int control, UiAttribute attribute)
{
    // Starts at -1 because 0 is an answer the tests expect, for a disabled timer or a lower limit.
    // A call that wrote nothing would otherwise pass.
    int value = -1;
    EXPECT_EQ(GetCtrlAttribute(panel, control, attribute, &value), 0);
    return value;
}

double doubleAttribute(int panel, int control, UiAttribute attribute)
{
    double value = -1;
    EXPECT_EQ(GetCtrlAttribute(panel, control, attribute, &value), 0);
    return value;
}

std::string title(int panel)
{
    std::string text;
    EXPECT_EQ(GetPanelAttribute(panel, ATTR_TITLE, text), 0);
    return text;
}
}

TEST_F(Panels, MainPanelIsTheOnlyWindowAndHoldsTheOthers)
{
    QWidget *main = PanelWidget(panels.panel);
    ASSERT_NE(main, nullptr);
    // The panel's widget need not be the window itself: window() climbs to the top-level widget,
    // and the cast gives null unless that is a QMainWindow. The menu bar test reaches the bar the
    // same way.
    EXPECT_NE(qobject_cast<QMainWindow *>(main->window()), nullptr);
    for (int child : {panels.meas, panels.test, panels.cal, panels.factory, panels.comset, panels.update,
                      panels.logfiles}) {
        // isAncestorOf holds only for two widgets of the same window, so a child panel that was a
        // window of its own would fail below even if the main panel were its parent.
        ASSERT_NE(PanelWidget(child), nullptr);
        // In the main panel's client area, where the settings editor lies under them.
        EXPECT_TRUE(main->isAncestorOf(PanelWidget(child)));
        // Starts at the wrong answer, so a call that leaves it untouched fails.
        int visible = 1;
        GetPanelAttribute(child, ATTR_VISIBLE, &visible);
        EXPECT_EQ(visible, 0) << "children are hidden until displayed";
    }
    EXPECT_EQ(title(panels.panel), "PC-Control TR441");
    EXPECT_EQ(title(panels.comset), "Communication settings");
    EXPECT_EQ(title(panels.update), "Firmware update");
    EXPECT_EQ(title(panels.meas), "");
}

TEST_F(Panels, MenuBarAsTheResourceHoldsIt)
{
    struct Item {
        int constant;
        const char *label;
    };
    // Labels are compared in the resource's own spelling, where two underscores stand before the
    // access key: "Load mem__ory" is chosen with the o. The bar's actions further down carry the
    // same labels with "&" instead.
    const Item items[] = {
        {MENUBAR_FILE, "__File"},
        {MENUBAR_FILE_SAVE, "__Save settings"},
        {MENUBAR_FILE_LOAD, "__Load settings"},
        {MENUBAR_FILE_MEMSAVE, "Save __memory"},
        {MENUBAR_FILE_ITEM1, "Load mem__ory"},
        {MENUBAR_FILE_CURVEPRINT, "Print __curve"},
        {MENUBAR_FILE_PASSWORD, "Pass__word"},
        {MENUBAR_FILE_INFO, "__Info"},
        {MENUBAR_FILE_UPDATE, "Firmware __update"},
        {MENUBAR_FILE_EXIT, "__Exit"},
        {MENUBAR_MEAS, "__Measure"},
        {MENUBAR_LOGFILES, "__Log Files"},
        {MENUBAR_EINST, "__Settings"},
        {MENUBAR_CALIBRATE, "__Calibrate"},
        {MENUBAR_FACTORY, "Factory settings"},
        {MENUBAR_COM, "Communication settings"},
        {MENUBAR_RECORD, "Rec__ord"},
        {MENUBAR_RECORD_START, "__Start recording"},
        {MENUBAR_RECORD_STOP, "S__top recording"},
        {MENUBAR_RECORD_MODERUNS, "Record every __mode run"},
        {MENUBAR_RECORD_FOLDER, "Recording __folder..."},
    };
    for (const Item &item : items) {
        std::string text;
        EXPECT_EQ(GetMenuBarAttribute(panels.menuBar, item.constant, ATTR_ITEM_NAME, text), 0);
        EXPECT_EQ(text, item.label);
        int dimmed = -1;
        GetMenuBarAttribute(panels.menuBar, item.constant, ATTR_DIMMED, &dimmed);
        // The comparison gives true or false, which count as 1 and 0 here. Two items must
        // therefore read exactly 1 and the others exactly 0, and the starting -1 fails for both
        // kinds.
        EXPECT_EQ(dimmed, item.constant == MENUBAR_FACTORY || item.constant == MENUBAR_RECORD_STOP) << item.label;
    }
    EXPECT_EQ(MENUBAR_FILE, 2);
    EXPECT_EQ(MENUBAR_FILE_EXIT, 14);
    EXPECT_EQ(MENUBAR_COM, 20);

    // Shown as Qt shows access keys: "&File".
    QMenuBar *bar = qobject_cast<QMainWindow *>(PanelWidget(panels.panel)->window())->menuBar();
    const QList<QAction *> top = bar->actions();
    // Stops the test on a wrong count, because top[7] is read below. The eight are File, six
    // entries chosen directly, and Record.
    ASSERT_EQ(top.size(), 8);
    EXPECT_EQ(top[0]->text(), "&File");
    ASSERT_NE(top[0]->menu(), nullptr);
    // Nine items from the table above and the three separators checked next make up the twelve.
    EXPECT_EQ(top[0]->menu()->actions().size(), 12);
    EXPECT_TRUE(MenuItemAction(panels.menuBar, MENUBAR_FILE_SEPARATOR)->isSeparator());
    EXPECT_TRUE(MenuItemAction(panels.menuBar, MENUBAR_FILE_SEPARATOR_2)->isSeparator());
    EXPECT_TRUE(MenuItemAction(panels.menuBar, MENUBAR_FILE_SEPARATOR_3)->isSeparator());
    // Measure ... Communication settings are menus without items: chosen directly.
    for (int i = 1; i < 7; ++i) {
        // The index is turned into a constant, so the six constants must be consecutive and in the
        // order of the bar: i = 1 gives MENUBAR_MEAS, i = 6 gives MENUBAR_MEAS + 5. A new entry
        // put between them has to move both the constants and the bar.
        EXPECT_EQ(top[i]->menu(), nullptr);
        EXPECT_EQ(top[i], MenuItemAction(panels.menuBar, MENUBAR_MEAS + i - 1));
    }
    EXPECT_EQ(top[7]->text(), "Rec&ord");
    ASSERT_NE(top[7]->menu(), nullptr);
    EXPECT_EQ(top[7]->menu()->actions().size(), 5);
    EXPECT_TRUE(MenuItemAction(panels.menuBar, MENUBAR_RECORD_MODERUNS)->isCheckable());
}

TEST_F(Panels, MainWindowControls)
{
    EXPECT_NE(qobject_cast<QPlainTextEdit *>(ControlWidget(panels.panel, PANEL_TEXTBOX)), nullptr);
    EXPECT_EQ(label(panels.panel, PANEL_TEXTBOX), "Messages");
    EXPECT_EQ(intAttribute(panels.panel, PANEL_TEXTBOX, ATTR_CTRL_MODE), VAL_INDICATOR);

    struct Timer {
        int panel;
        int control;
        const char *label;
        double interval;
        bool enabled;
    };
    // Only the main panel's timer runs from the start. The other two are loaded disabled, so
    // nothing ticks for a panel that has not been displayed yet.
    for (const Timer &t : {Timer{panels.panel, PANEL_TIMER, "Timeout-Timer", 1.0, true},
                           Timer{panels.meas, MEAS_TIMER, "Pressure timer", 0.1, false},
                           Timer{panels.test, TEST_TIMER, "Test timer", 0.5, false}}) {
        EXPECT_EQ(label(t.panel, t.control), t.label);
        EXPECT_DOUBLE_EQ(doubleAttribute(t.panel, t.control, ATTR_INTERVAL), t.interval);
        EXPECT_EQ(intAttribute(t.panel, t.control, ATTR_ENABLED), t.enabled) << t.label;
    }
}

TEST_F(Panels, CalibrationResultControls)
{
    // These two ASSERTs also guard the loop at the end, which uses the result of its cast without
    // a check. QAbstractSpinBox is the base class of both kinds of spin box, so one cast serves
    // both there.
    ASSERT_NE(qobject_cast<QSpinBox *>(ControlWidget(panels.cal, CAL_NumDruckOffs)), nullptr);
    ASSERT_NE(qobject_cast<QDoubleSpinBox *>(ControlWidget(panels.cal, CAL_NumDruckFakt)), nullptr);
    EXPECT_EQ(label(panels.cal, CAL_NumDruckOffs), "pressure offset");
    EXPECT_EQ(label(panels.cal, CAL_NumDruckFakt), "pressure factor");
    EXPECT_EQ(intAttribute(panels.cal, CAL_NumDruckOffs, ATTR_DATA_TYPE), VAL_SHORT_INTEGER);
    EXPECT_EQ(intAttribute(panels.cal, CAL_NumDruckFakt, ATTR_DATA_TYPE), VAL_FLOAT);
    // The limits are the whole range of a 16-bit signed integer, in keeping with the data type
    // checked above, so no offset of that type is cut off when shown.
    EXPECT_EQ(intAttribute(panels.cal, CAL_NumDruckOffs, ATTR_MIN_VALUE), -32768);
    EXPECT_EQ(intAttribute(panels.cal, CAL_NumDruckOffs, ATTR_MAX_VALUE), 32767);
    for (int control : {CAL_NumDruckOffs, CAL_NumDruckFakt}) {
        EXPECT_EQ(intAttribute(panels.cal, control, ATTR_CTRL_MODE), VAL_INDICATOR);
        EXPECT_TRUE(qobject_cast<QAbstractSpinBox *>(ControlWidget(panels.cal, control))->isReadOnly());
    }
}

TEST_F(Panels, CommunicationSettingsControls)
{
    auto *mode = qobject_cast<QPushButton *>(ControlWidget(panels.comset, COMSET_comMode));
    ASSERT_NE(mode, nullptr);
    EXPECT_TRUE(mode->isCheckable());
    EXPECT_EQ(label(panels.comset, COMSET_comMode), "__Port");
    int value = -1;
    GetCtrlVal(panels.comset, COMSET_comMode, &value);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(mode->text(), "LAN");
    // The button's text follows its value, 0 for LAN and 1 for RS232, and must change when the
    // program sets the value, not just on a click. The label "__Port" is separate from that text.
    SetCtrlVal(panels.comset, COMSET_comMode, 1);
    EXPECT_EQ(mode->text(), "RS232");

    EXPECT_NE(qobject_cast<QComboBox *>(ControlWidget(panels.comset, COMSET_comPort)), nullptr);
    EXPECT_NE(qobject_cast<QComboBox *>(ControlWidget(panels.comset, COMSET_serverIP)), nullptr);
    EXPECT_EQ(label(panels.comset, COMSET_comPort), "__ComPort");
    EXPECT_EQ(label(panels.comset, COMSET_serverIP), "__IP / Name");
}

TEST_F(Panels, FirmwareUpdateStatusControls)
{
    EXPECT_NE(qobject_cast<QPlainTextEdit *>(ControlWidget(panels.update, UPDATE_state)), nullptr);
    EXPECT_EQ(label(panels.update, UPDATE_state), "S__tate");
    const std::pair<int, const char *> labels[] = {
        {UPDATE_file, "__File"},   {UPDATE_select, "__Select"}, {UPDATE_write, "__Write"},
        {UPDATE_verify, "__Verify"}, {UPDATE_exit, "E__xit"},
    };
    for (const auto &[control, text] : labels)
        EXPECT_EQ(label(panels.update, control), text);
    EXPECT_NE(qobject_cast<QProgressBar *>(ControlWidget(panels.update, UPDATE_NUMERICSLIDE)), nullptr);
    EXPECT_EQ(intAttribute(panels.update, UPDATE_NUMERICSLIDE, ATTR_MIN_VALUE), 0);
    EXPECT_EQ(intAttribute(panels.update, UPDATE_NUMERICSLIDE, ATTR_MAX_VALUE), 100);
}

namespace {
// Kept outside the test because the callback is a plain function that can't capture a local
// variable. The test sets it to 0 first, so repeated runs in one process don't add up.
int closeEvents = 0;

int countCloseEvents(int, int event, void *, int, int)
{
    // Adds 1 for a close event and 0 for other events, so whatever else the panel reports while it
    // is shown leaves the count alone.
    closeEvents += event == EVENT_CLOSE;
    return 0;
}
}

TEST_F(Panels, PopupIsAModalWindowWhoseCloseBoxAsksItsCallback)
{
    closeEvents = 0;
    InstallPanelCallback(panels.comset, countCloseEvents, nullptr);
    ASSERT_EQ(InstallPopup(panels.comset), 0);
    QWidget *form = PanelWidget(panels.comset);
    // The same panel lies inside the main panel after loading, as the first test checks.
    // Installing it as a pop-up has to turn it into a window.
    EXPECT_TRUE(form->isWindow());
    EXPECT_EQ(form->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(form->windowTitle(), "Communication settings");
    EXPECT_TRUE(form->isVisible());
    // QWidget::close() sends the close event that a click on the close box would send. The
    // callback must hear of it exactly once, and the form must refuse to close by itself.
    form->close();
    EXPECT_EQ(closeEvents, 1);
    EXPECT_TRUE(form->isVisible()) << "only its callback removes the pop-up";
    RemovePopup(panels.comset);
    EXPECT_FALSE(form->isVisible());
}
