// The factory panel's form as loaded: every control with its kind, label, range
// and default, and the error indicators of the test view.

#include "app/panels.h"
#include "app/uir.h"
#include "ui/ui.h"
#include "support/app_harness.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace {
// The harness is a member, so it is built before SetUp loads the panels. A failed load is a fatal
// failure in SetUp, and gtest then skips the test body, so no test reads controls of panels that
// were not loaded.
class FactoryForm : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(loadUserInterface(), 0); }

    AppHarness app;  // leaves nothing behind
};

// A failed read is reported here and gives an empty or partial text, so the caller's comparison
// still runs and adds its own message.
std::string labelOf(int panel, int control)
{
    std::string text;
    EXPECT_EQ(GetCtrlAttribute(panel, control, ATTR_LABEL_TEXT, text), 0);
    return text;
}

// The labels come in list order. The count is clamped at zero before the cast, because a negative
// int turned into size_t would ask for an enormous vector. A ring that cannot be read therefore
// gives an empty list, which fails the comparison in Rings.
std::vector<std::string> ringLabels(int control)
{
    int count = 0;
    GetNumListItems(panels.factory, control, &count);
    std::vector<std::string> labels(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        GetLabelFromIndex(panels.factory, control, i, labels[size_t(i)]);
    return labels;
}

// Uses the same index order as ringLabels, so entry i of both vectors belongs to the same ring
// item.
std::vector<int> ringValues(int control)
{
    int count = 0;
    GetNumListItems(panels.factory, control, &count);
    std::vector<int> values(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        GetValueFromIndex(panels.factory, control, i, &values[size_t(i)]);
    return values;
}

// The cast gives null for another widget class and also for a null pointer, so a control without a
// widget counts as the wrong kind. A subclass of Widget passes.
template <class Widget>
bool is(int control)
{
    return qobject_cast<Widget *>(ControlWidget(panels.factory, control)) != nullptr;
}
}

TEST_F(FactoryForm, ButtonsAndBoxes)
{
    struct Button {
        int control;
        const char *label;
    };
    for (const Button &b : {Button{FACTORY_Lesen, "__read"}, Button{FACTORY_Senden, "s__end"},
                            Button{FACTORY_timeReset, "Reset"}, Button{FACTORY_calFactory, "Save actual CAL"},
                            Button{FACTORY_setHWver, "set HWver"}, Button{FACTORY_setMac, "set MAC"},
                            Button{FACTORY_passwdDelete, "Delete Passwords"}}) {
        EXPECT_TRUE(is<QPushButton>(b.control)) << b.label;
        EXPECT_EQ(labelOf(panels.factory, b.control), b.label);
    }
    for (const Button &b : {Button{FACTORY_calAllowed, "calibration allowed"},
                            Button{FACTORY_showLogo, "show Halvor logo"}}) {
        EXPECT_TRUE(is<QCheckBox>(b.control)) << b.label;
        EXPECT_EQ(labelOf(panels.factory, b.control), b.label);
        // Starting at -1 keeps a read that stores nothing from passing as an unticked box, whose
        // value is 0.
        int value = -1;
        GetCtrlVal(panels.factory, b.control, &value);
        EXPECT_EQ(value, 0) << b.label;
    }
    // These are plain texts, so the wording is their value and is read with GetCtrlVal, not as a
    // label attribute.
    for (const Button &b : {Button{FACTORY_TEXTMSG, "factory settings"}, Button{FACTORY_TEXTMSG_11, "factory calibration"},
                            Button{FACTORY_TEXTMSG_2, "Hardware version"}}) {
        std::string text;
        GetCtrlVal(panels.factory, b.control, text);
        EXPECT_EQ(text, b.label);
    }
    for (int decoration : {FACTORY_DECORATION_5, FACTORY_DECORATION_6, FACTORY_DECORATION_7, FACTORY_DECORATION_8})
        EXPECT_TRUE(is<QFrame>(decoration));
}

TEST_F(FactoryForm, TextsAndNumbers)
{
    // One row for each text box. An empty label means that the label is not compared, as for
    // FACTORY_hVerString; the text and the mode are compared for every row.
    struct Text {
        int control;
        const char *label;
        const char *text;
        bool indicator;
    };
    for (const Text &t : {Text{FACTORY_onTimeStr, "active time [h:m:s]", "00:00:00", true},
                          Text{FACTORY_hVerString, "", "0.0", true},
                          Text{FACTORY_macAddress, "MAC address", "00:00:00:00:00:00", true},
                          Text{FACTORY_deviceName, "device name", "TRM440", false}}) {
        ASSERT_TRUE(is<QLineEdit>(t.control)) << t.text;
        if (*t.label)
            EXPECT_EQ(labelOf(panels.factory, t.control), t.label);
        std::string text;
        GetCtrlVal(panels.factory, t.control, text);
        EXPECT_EQ(text, t.text);
        // Compared both ways: a box that should be editable fails when it is an indicator, just as
        // an indicator fails when it can be edited.
        EXPECT_EQ(app.ctrlMode(panels.factory, t.control) == VAL_INDICATOR, t.indicator) << t.text;
    }

    struct Number {
        int control;
        const char *label;
        int dataType;
        double minimum, maximum, value;
    };
    for (const Number &n : {Number{FACTORY_CalLowPress, "low pressure", VAL_FLOAT, -100, 500, 0},
                            Number{FACTORY_CalHighPress, "high pressure", VAL_FLOAT, 500, 1100, 1013},
                            Number{FACTORY_hwMajor, "Major", VAL_UNSIGNED_SHORT_INTEGER, 0, 65535, 0},
                            Number{FACTORY_hwMinor, "Minor", VAL_UNSIGNED_SHORT_INTEGER, 0, 65535, 0}}) {
        // The trace names the row in each failure below, since the checks share one loop body and
        // would otherwise look alike.
        SCOPED_TRACE(n.label);
        EXPECT_EQ(labelOf(panels.factory, n.control), n.label);
        int type = -1;
        GetCtrlAttribute(panels.factory, n.control, ATTR_DATA_TYPE, &type);
        EXPECT_EQ(type, n.dataType);
        double minimum = 0, maximum = 0, value = -1;
        GetCtrlAttribute(panels.factory, n.control, ATTR_MIN_VALUE, &minimum);
        GetCtrlAttribute(panels.factory, n.control, ATTR_MAX_VALUE, &maximum);
        GetCtrlVal(panels.factory, n.control, &value);
        // Exact comparison is fine here, because the expected numbers are whole and small enough
        // for float and double to hold them without rounding.
        EXPECT_EQ(minimum, n.minimum);
        EXPECT_EQ(maximum, n.maximum);
        EXPECT_EQ(value, n.value);
    }
    // The record's name field and a MAC text hold no more.
    EXPECT_EQ(qobject_cast<QLineEdit *>(ControlWidget(panels.factory, FACTORY_deviceName))->maxLength(), 19);
    // A MAC text is six pairs of digits and five colons: 6 * 2 + 5 = 17 characters.
    EXPECT_EQ(qobject_cast<QLineEdit *>(ControlWidget(panels.factory, FACTORY_macAddress))->maxLength(), 17);
    // Set once the controller reports them unset.
    EXPECT_EQ(app.ctrlMode(panels.factory, FACTORY_hwMajor), VAL_INDICATOR);
    EXPECT_EQ(app.ctrlMode(panels.factory, FACTORY_hwMinor), VAL_INDICATOR);
}

TEST_F(FactoryForm, Rings)
{
    // The entry i of labels and of values describe the same item. The selected member is a value,
    // not an index: the interval ring starts at 3000, which is its third entry, at index 2.
    struct Ring {
        int control;
        const char *label;
        std::vector<std::string> labels;
        std::vector<int> values;
        int selected;
    };
    const Ring rings[] = {
        {FACTORY_ctrlType, "type of control system", {"cv", "frequency control", "mot4"}, {0, 1, 2}, 0},
        {FACTORY_numMot, "number of motors", {"1", "2", "3", "4"}, {1, 2, 3, 4}, 4},
        {FACTORY_interval, "Intervall", {"1 min", "1000 h", "3000 h", "5000 h", "10000 h"},
         {1, 1000, 3000, 5000, 10000}, 3000},
    };
    for (const Ring &r : rings) {
        SCOPED_TRACE(r.label);
        // Fatal, so a control of the wrong kind ends the whole test, and the rings after it are
        // not looked at.
        ASSERT_TRUE(is<QComboBox>(r.control));
        EXPECT_EQ(labelOf(panels.factory, r.control), r.label);
        EXPECT_EQ(ringLabels(r.control), r.labels);
        EXPECT_EQ(ringValues(r.control), r.values);
        int value = -1;
        GetCtrlVal(panels.factory, r.control, &value);
        EXPECT_EQ(value, r.selected);
    }
}

// The indicators are radio buttons used as lamps, so the user must not be able to switch them,
// hence the check for VAL_INDICATOR.
TEST_F(FactoryForm, TestViewErrorIndicators)
{
    EXPECT_TRUE(qobject_cast<QPlainTextEdit *>(ControlWidget(panels.test, TEST_TEXTBOX)) != nullptr);
    struct Led {
        int control;
        const char *label;
    };
    for (const Led &l : {Led{TEST_errorAll, "Error all"}, Led{TEST_errorEep, "Error EEP"},
                         Led{TEST_errorFlash, "Error Flash"}, Led{TEST_errorLog, "Error Logger"}}) {
        EXPECT_TRUE(qobject_cast<QRadioButton *>(ControlWidget(panels.test, l.control)) != nullptr) << l.label;
        EXPECT_EQ(labelOf(panels.test, l.control), l.label);
        EXPECT_EQ(app.ctrlMode(panels.test, l.control), VAL_INDICATOR);
    }
    // Each LED is on or off by itself.
    SetCtrlVal(panels.test, TEST_errorAll, 1);
    // Qt radio buttons with the same parent exclude each other by default, so lighting the second
    // could put out the first. That is why the first is read back after the second is set.
    SetCtrlVal(panels.test, TEST_errorEep, 1);
    int all = 0;
    GetCtrlVal(panels.test, TEST_errorAll, &all);
    EXPECT_EQ(all, 1);
}
