// Controls addressed by panel and constant: values, attributes, callbacks, timers,
// text boxes, and loading forms against the resource's tables.

#include "ui/ui.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {
// Values run from 2 to 7, so the 99 used below matches no registered control.
enum { kRing = 2, kSpin, kButton, kBox, kTimer, kSwitch };

// Lives at file scope because the callback is a plain function with no access to the fixture;
// SetUp empties it for each test.
std::vector<int> events;

// Keeps only the event code, so a test can check how many events came and in what order, but not
// which control sent them.
int recordEvent(int, int, int event, void *, int, int)
{
    events.push_back(event);
    return 0;
}

class Controls : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetUserInterface();
        events.clear();
        panel = RegisterPanel(form.get());
        auto *ring = new QComboBox(form.get());
        ring->addItems({"1 min", "1000 h", "3000 h"});
        // The item data holds the ring's value, apart from its index and label: index 2 shows
        // "3000 h" and carries 3000.
        for (int i : {0, 1, 2})
            ring->setItemData(i, QList<int>{1, 1000, 3000}[i]);
        RegisterControl(panel, kRing, ring);
        RegisterControl(panel, kSpin, new QSpinBox(form.get()));
        RegisterControl(panel, kButton, new QPushButton(QStringLiteral("s&end"), form.get()));
        RegisterControl(panel, kBox, new QPlainTextEdit(form.get()));
        auto *timer = new QTimer(form.get());
        timer->setInterval(100);
        RegisterControl(panel, kTimer, timer);
        auto *toggle = new QPushButton(form.get());
        // Without this, click() would not flip the button's state.
        toggle->setCheckable(true);
        toggle->setProperty("onText", QStringLiteral("ON"));
        toggle->setProperty("offText", QStringLiteral("OFF"));
        RegisterControl(panel, kSwitch, toggle);
        // kBox is left out, so edits to the text box never add to events.
        for (int control : {kRing, kSpin, kButton, kTimer, kSwitch})
            InstallCtrlCallback(panel, control, recordEvent, nullptr);
    }
    // Runs before the fixture's members are destroyed, so the reset happens while the form and its
    // widgets still exist.
    void TearDown() override { ResetUserInterface(); }

    // Asks for the count first, then fetches line by line. A negative count is clamped to 0, since
    // converting it to size_t would ask for a huge vector.
    std::vector<std::string> lines()
    {
        int count = 0;
        GetNumTextBoxLines(panel, kBox, &count);
        std::vector<std::string> text(size_t(std::max(count, 0)));
        for (int i = 0; i < count; ++i)
            GetTextBoxLine(panel, kBox, i, text[size_t(i)]);
        return text;
    }

    // Parent of every control made in SetUp, so deleting it deletes them too.
    std::unique_ptr<QWidget> form = std::make_unique<QWidget>();
    int panel = 0;
};
}

TEST_F(Controls, RingSelectsByItemValue)
{
    EXPECT_EQ(SetCtrlVal(panel, kRing, 3000), 0);
    int value = 0;
    GetCtrlVal(panel, kRing, &value);
    EXPECT_EQ(value, 3000);
    // No item carries 7, so the call is refused and the earlier selection of 3000 stays.
    EXPECT_EQ(SetCtrlVal(panel, kRing, 7), kUiNoSuchValue);
    GetCtrlVal(panel, kRing, &value);
    EXPECT_EQ(value, 3000);
    // The text matches an item's label, but a ring takes its integer value, not a string.
    EXPECT_EQ(SetCtrlVal(panel, kRing, std::string("3000 h")), kUiWrongKind);
    EXPECT_EQ(SetCtrlVal(panel, 99, 1), kUiNoSuchControl);
}

TEST_F(Controls, SettingValuesCallsNoCallbackButTheUserDoes)
{
    SetCtrlVal(panel, kSpin, 5);
    SetCtrlVal(panel, kRing, 1000);
    SetCtrlVal(panel, kSwitch, 1);
    EXPECT_TRUE(events.empty());
    // These calls act on the widgets themselves, as user input would, instead of going through
    // SetCtrlVal.
    static_cast<QPushButton *>(ControlWidget(panel, kButton))->click();
    static_cast<QSpinBox *>(ControlWidget(panel, kSpin))->stepUp();
    EXPECT_EQ(events, (std::vector<int>{EVENT_COMMIT, EVENT_COMMIT}));
}

TEST_F(Controls, ToggleTextFollowsItsPosition)
{
    auto *toggle = static_cast<QPushButton *>(ControlWidget(panel, kSwitch));
    SetCtrlVal(panel, kSwitch, 1);
    EXPECT_EQ(toggle->text(), "ON");
    toggle->click();
    EXPECT_EQ(toggle->text(), "OFF");
    // Starts at -1 so that the expected 0 must have been written by the call.
    int value = -1;
    GetCtrlVal(panel, kSwitch, &value);
    EXPECT_EQ(value, 0);
}

TEST_F(Controls, LabelsSpeakTheResourceMnemonics)
{
    std::string label;
    // Qt marks the mnemonic with "&", the resource with a double underscore, so "s&end" reads back
    // as "s__end".
    GetCtrlAttribute(panel, kButton, ATTR_LABEL_TEXT, label);
    EXPECT_EQ(label, "s__end");
    // The lone "&" is literal text here and must be doubled for Qt, which would otherwise take it
    // as a mnemonic mark.
    SetCtrlAttribute(panel, kButton, ATTR_LABEL_TEXT, std::string("__read & write"));
    EXPECT_EQ(static_cast<QPushButton *>(ControlWidget(panel, kButton))->text(), "&read && write");
    GetCtrlAttribute(panel, kButton, ATTR_LABEL_TEXT, label);
    EXPECT_EQ(label, "__read & write");
}

TEST_F(Controls, IndicatorModeMakesNumericsReadOnly)
{
    auto *spin = static_cast<QSpinBox *>(ControlWidget(panel, kSpin));
    SetCtrlAttribute(panel, kSpin, ATTR_CTRL_MODE, VAL_INDICATOR);
    EXPECT_TRUE(spin->isReadOnly());
    SetCtrlAttribute(panel, kSpin, ATTR_CTRL_MODE, VAL_NORMAL);
    EXPECT_FALSE(spin->isReadOnly());
    int mode = -1;
    GetCtrlAttribute(panel, kSpin, ATTR_CTRL_MODE, &mode);
    EXPECT_EQ(mode, VAL_NORMAL);
}

TEST_F(Controls, TimerTicksOnlyWhenEnabledAndNotSuspended)
{
    // The timer starts out disabled, so the tick reaches no callback and the result is 0.
    EXPECT_EQ(FireTimerTick(panel, kTimer), 0);
    SetCtrlAttribute(panel, kTimer, ATTR_ENABLED, 1);
    EXPECT_EQ(FireTimerTick(panel, kTimer), 1);
    SuspendTimerCallbacks();
    // The second suspend shows that suspension is a flag: one resume ends both.
    SuspendTimerCallbacks();
    EXPECT_EQ(FireTimerTick(panel, kTimer), 0);
    ResumeTimerCallbacks();  // not counted
    EXPECT_EQ(FireTimerTick(panel, kTimer), 1);
    EXPECT_EQ(events, (std::vector<int>{EVENT_TIMER_TICK, EVENT_TIMER_TICK}));
    double interval = 0;
    GetCtrlAttribute(panel, kTimer, ATTR_INTERVAL, &interval);
    // The QTimer holds 100 milliseconds; the attribute is in seconds.
    EXPECT_DOUBLE_EQ(interval, 0.1);
    EXPECT_EQ(FireTimerTick(panel, kSpin), kUiWrongKind);
}

TEST_F(Controls, TextBoxLines)
{
    EXPECT_TRUE(lines().empty());
    // Index -1 appends. One empty line must differ from an empty box, though both have the same
    // text.
    InsertTextBoxLine(panel, kBox, -1, "");
    EXPECT_EQ(lines(), std::vector<std::string>{""});
    // Returns the box to zero lines; otherwise the empty line would remain among the three
    // expected next.
    ResetTextBox(panel, kBox, "");
    InsertTextBoxLine(panel, kBox, -1, "second");
    InsertTextBoxLine(panel, kBox, 0, "first");
    InsertTextBoxLine(panel, kBox, -1, "third");
    EXPECT_EQ(lines(), (std::vector<std::string>{"first", "second", "third"}));
    // A value given to a text box is appended to it.
    SetCtrlVal(panel, kBox, std::string(" end\nfourth"));
    EXPECT_EQ(lines(), (std::vector<std::string>{"first", "second", "third end", "fourth"}));
}

TEST_F(Controls, DiscardingAPanelForgetsItsControls)
{
    // The failed load must leave the parent panel usable, as the discard after it still returns 0.
    const int other = LoadPanel(panel, "no such file", 1);
    EXPECT_EQ(other, kUiLoadFailed);
    EXPECT_EQ(DiscardPanel(panel), 0);
    EXPECT_EQ(ControlObject(panel, kRing), nullptr);
    EXPECT_EQ(SetCtrlVal(panel, kSpin, 1), kUiNoSuchControl);
}

TEST(UiLoad, FormMustHoldEveryControlOfItsTable)
{
    // Registers the compiled-in Qt resource explicitly, which is needed when it is linked from a
    // static library.
    Q_INIT_RESOURCE(TRM440);
    ResetUserInterface();
    // Panel 6 lists names its form has; panel 1 adds one that its form lacks, so loading it must
    // fail.
    DeclareUirFile("TRM440.uir", {{"PANEL", 6, {"TEXTBOX", "TIMER"}}, {"CAL", 1, {"NumDruckOffs", "noSuchControl"}}},
                   {{1, {"File"}}});
    const int main = LoadPanel(0, "TRM440.uir", 6);
    // Stops the test here on failure, because the later loads use this handle as their parent.
    ASSERT_GT(main, 0);
    EXPECT_EQ(LoadPanel(main, "TRM440.uir", 1), kUiLoadFailed);
    EXPECT_EQ(LoadPanel(main, "TRM440.uir", 2), kUiLoadFailed) << "a panel without a table";
    EXPECT_EQ(LoadMenuBar(main, "TRM440.uir", 1), kUiLoadFailed) << "the menu bar holds more than its table";
    ResetUserInterface();
}
