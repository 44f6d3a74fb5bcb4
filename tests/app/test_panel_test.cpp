// The service test panel in test mode against the simulated controller: the
// output switches, the autotest stepping, the displays, the analogue output, the
// backlight and the automatic test, each through the real widgets.

#include "app/current_link.h"
#include "app/panels.h"
#include "app/test_panel.h"
#include "app/uir.h"
#include "device/commands.h"
#include "online_program.h"
#include "support/keyboard.h"
#include "ui/ui.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <utility>
#include <vector>

namespace {
// The tests put replies into the simulated controller, operate the test panel's widgets or its
// timer, and then compare the frames the controller received with what the panel shows. open()
// starts the program in test mode and empties the request list, so only the test's own commands
// are counted. A reply has to be set before the button or tick that reads it, and it stays in
// force until it is replaced. Two-byte values travel low byte first: 0xD2, 0x04 is 1234, and 0xFD,
// 0xFF is -3 because the encoder is signed.
std::vector<uint8_t> ioStateReply(uint8_t inputs)
{
    // encoder -3, DAC 1234, key 7, outputs 5, diagnosis 2, inputs
    return {0xFD, 0xFF, 0xD2, 0x04, 7, 5, 2, inputs};
}

// The sensor value is split low byte first like the others: 4095 becomes 0xFF, 0x0F. The fixed
// bytes work the same way, 0x2C, 0x01 being 300 and 0xC4, 0x0B being 3012.
std::vector<uint8_t> adcReply(int sensor)
{
    // current 300 mA, temperature 254, battery 3012 mV
    return {uint8_t(sensor & 0xFF), uint8_t(sensor >> 8), 0x2C, 0x01, 0xFE, 0x00, 0xC4, 0x0B};
}

class TestPanel : public ::testing::Test {
protected:
    Simulator &open()
    {
        OnlineStart how;
        how.testMode = true;
        Simulator &sim = startOnSerial(app, how);
        EXPECT_TRUE(app.panelVisible(panels.test));
        // Start-up has already exchanged frames with the controller; they are dropped here so that
        // they do not enter the counts.
        sim.clearRequests();
        return sim;
    }
    // This acts as the user's operation of the control and triggers its action, while set() below
    // only changes the value shown and sends nothing.
    void press(int control) { app.commit(panels.test, control); }
    void set(int control, int value) { SetCtrlVal(panels.test, control, value); }
    // The states byte of every output command, in order.
    std::vector<int> outputStates(const Simulator &sim)
    {
        std::vector<int> states;
        for (const std::vector<uint8_t> &frame : sim.requests()) {
            // start byte, destination, source, command (2), length (2), payload
            if (frame.size() >= 9 && (frame[3] | frame[4] << 8) == kCmdSetOutputs) {
                // The header takes seven bytes, so the mask is at index 7 and the states at 8, and
                // a shorter frame is skipped. The mask 31 is binary 11111, one bit for each of the
                // five outputs.
                EXPECT_EQ(frame[7], 31) << "mask";
                states.push_back(frame[8]);
            }
        }
        return states;
    }
    int shownBits()
    {
        int bits = 0;
        // The tests compare the returned value, not the one passed back through the pointer.
        return AusgangRead(&bits);
    }

    AppHarness app;
};
}

TEST_F(TestPanel, LabelsAsTheServiceTechnicianKnowsThem)
{
    open();
    auto labelOf = [](int control) {
        std::string text;
        GetCtrlAttribute(panels.test, control, ATTR_LABEL_TEXT, text);
        return text;
    };
    EXPECT_EQ(labelOf(TEST_NumInput), "Eingänge:");
    EXPECT_EQ(labelOf(TEST_NumKey), "Tastencode:");
    EXPECT_EQ(labelOf(TEST_NumOut), "Ausgänge:");
    EXPECT_EQ(labelOf(TEST_outDiag), "Diagnose:");
    EXPECT_EQ(labelOf(TEST_NumDac), "DAC: ");
    EXPECT_EQ(ctrlText(panels.test, TEST_TEXTMSG_2), "Testwerte");
    EXPECT_EQ(ctrlText(panels.test, TEST_TEXTMSG_4), "Ausgänge");
    const std::vector<std::string> switches{"Motor", "Vacuum", "Vent", "Water", "Teach"};
    // The order has to match the names above, since the loop pairs them by index and thereby also
    // fixes which output each bit switches.
    const int controls[] = {TEST_AusgBit0, TEST_AusgBit1, TEST_AusgBit2, TEST_AusgBit3, TEST_AusgBit4};
    for (size_t i = 0; i < switches.size(); ++i)
        EXPECT_EQ(labelOf(controls[i]), switches[i]);
}

TEST_F(TestPanel, SetSendsTheSwitchesWithMask31)
{
    Simulator &sim = open();
    set(TEST_AusgBit0, 1);
    set(TEST_AusgBit3, 1);
    // Bits 0 and 3 give 1 + 8 = 9, sent as one command for both switches.
    press(TEST_ButtonAusgang);
    set(TEST_AusgBitAll, 1);
    press(TEST_ButtonAusgang);
    // The second command is 31 although only two single switches were set: the switch for all
    // outputs overrides them.
    EXPECT_EQ(outputStates(sim), (std::vector<int>{9, 31}));
}

TEST_F(TestPanel, AutotestCountsOnTheTimerAndWraps)
{
    Simulator &sim = open();
    press(TEST_ButtonAutotestAusgang);
    app.tick(panels.test, TEST_TIMER, 3);
    // Each tick sends the number the switches show and then counts it up, so after sending 0, 1
    // and 2 the panel already shows 3.
    EXPECT_EQ(outputStates(sim), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(shownBits(), 3);
    // Starting at the highest number shows the wrap: 31 is sent, then 0, and the switches stand at
    // 1.
    AusgangSet(31);
    sim.clearRequests();
    app.tick(panels.test, TEST_TIMER, 2);
    EXPECT_EQ(outputStates(sim), (std::vector<int>{31, 0}));
    EXPECT_EQ(shownBits(), 1);

    // Switching it off switches every output off.
    sim.clearRequests();
    press(TEST_ButtonAutotestAusgang);
    EXPECT_EQ(outputStates(sim), std::vector<int>{0});
    EXPECT_EQ(shownBits(), 0);
    app.tick(panels.test, TEST_TIMER);
    // The single 0 is still the one sent by switching off; the tick has added nothing.
    EXPECT_EQ(outputStates(sim), std::vector<int>{0}) << "no stepping while off";
}

TEST_F(TestPanel, AutotestWithAllOnSendsAllEveryTick)
{
    Simulator &sim = open();
    set(TEST_AusgBitAll, 1);
    press(TEST_ButtonAutotestAusgang);
    app.tick(panels.test, TEST_TIMER, 3);
    // With all outputs selected the count does not advance, so every tick repeats 31.
    EXPECT_EQ(outputStates(sim), (std::vector<int>{31, 31, 31}));
}

TEST_F(TestPanel, ReadShowsTheControllersValues)
{
    struct Case {
        int sensor;
        double volts;
        uint8_t inputs;
        int led;
    };
    // The voltage is the reading times 5 / 4095, so 819 gives 1.0 V. Input 0x80 has bit 0 clear
    // and still lights the lamp, which therefore stands for any input being set.
    const Case cases[] = {{4095, 5.0, 0, 0}, {0, 0.0, 1, 1}, {819, 1.0, 0x80, 1}};
    Simulator &sim = open();
    for (const Case &c : cases) {
        sim.setReplyOverride(kCmdReadIoState, ioStateReply(c.inputs));
        sim.setReplyOverride(kCmdReadAdc, adcReply(c.sensor));
        press(TEST_Lesen);
        EXPECT_NEAR(ctrlDouble(panels.test, TEST_uSensor), c.volts, 1e-3);
        EXPECT_EQ(ctrlInt(panels.test, TEST_NumInput), c.inputs);
        EXPECT_EQ(ctrlInt(panels.test, TEST_InputBit0), c.led);
    }
    // These values are the same in every reply, so they are checked once, after the last reading.
    EXPECT_EQ(ctrlInt(panels.test, TEST_Encoder), -3);
    EXPECT_EQ(ctrlInt(panels.test, TEST_NumDac), 1234);
    EXPECT_EQ(ctrlInt(panels.test, TEST_NumKey), 7);
    EXPECT_EQ(ctrlInt(panels.test, TEST_NumOut), 5);
    EXPECT_EQ(ctrlInt(panels.test, TEST_outDiag), 2);
    EXPECT_EQ(ctrlInt(panels.test, TEST_current), 300);
    EXPECT_EQ(ctrlInt(panels.test, TEST_uBattery), 3012);
    EXPECT_EQ(ctrlInt(panels.test, TEST_temperature), 254);
}

// The analogue readings are unsigned as received: a temperature the controller sends
// as 0xFFFB (-5 taken signed) shows 65531, marked as beyond a temperature's range,
// never the control's minimum; the next reading in range clears the mark.
TEST_F(TestPanel, ReadingsShowAsReceivedAndMarkATemperatureBeyondItsRange)
{
    struct Case {
        uint16_t temperature;
        int shown;
        bool marked;
    };
    // 0x7FFF is the last value in range and 0x8000 the first beyond it. The cases share one open
    // panel, so the third also shows that the mark from the second is cleared.
    const Case cases[] = {{0xFFFB, 65531, true}, {0x8000, 32768, true}, {0x7FFF, 32767, false}, {254, 254, false}};
    Simulator &sim = open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown);
        std::vector<uint8_t> reply = adcReply(819);
        // Bytes 4 and 5 hold the temperature, low byte first, so 0xFFFB goes out as 0xFB, 0xFF.
        reply[4] = uint8_t(c.temperature & 0xFF), reply[5] = uint8_t(c.temperature >> 8);
        reply[2] = 0xFB, reply[3] = 0xFF;  // current 65531 mA, inside its control's range
        sim.setReplyOverride(kCmdReadAdc, reply);
        press(TEST_Lesen);
        EXPECT_EQ(ctrlInt(panels.test, TEST_temperature), c.shown);
        EXPECT_EQ(CtrlHoldsValueOutOfRange(panels.test, TEST_temperature), c.marked);
        EXPECT_EQ(ctrlInt(panels.test, TEST_current), 65531);
        EXPECT_FALSE(CtrlHoldsValueOutOfRange(panels.test, TEST_current));
    }
}

TEST_F(TestPanel, FailedReadingLeavesTheDisplays)
{
    Simulator &sim = open();
    sim.setReplyOverride(kCmdReadIoState, ioStateReply(3));
    sim.setReplyOverride(kCmdReadAdc, adcReply(819));
    press(TEST_Lesen);
    // A reply of the wrong length fails the reading without a link failure.
    sim.setReplyOverride(kCmdReadIoState, {1, 2, 3});
    // This reply is valid and would show 5.0 V. The display has to stay at 1.0 V, because a
    // failure in one of the two reads discards the whole reading.
    sim.setReplyOverride(kCmdReadAdc, adcReply(4095));
    // Called directly instead of through the button, because the result code is wanted here.
    EXPECT_NE(TestwerteAnzeigen(), 0);
    EXPECT_EQ(ctrlInt(panels.test, TEST_NumInput), 3);
    EXPECT_NEAR(ctrlDouble(panels.test, TEST_uSensor), 1.0, 1e-3);

    // Continuous reading switches itself off on a failure.
    press(TEST_ButtonDauertest);
    // The short reply is still in force, so this tick's reading fails as well.
    app.tick(panels.test, TEST_TIMER);
    EXPECT_EQ(ctrlInt(panels.test, TEST_ButtonDauertest), 0);
}

TEST_F(TestPanel, AnalogueOutputBacklightAndBuzzer)
{
    Simulator &sim = open();
    press(TEST_ButtonDATest);
    // 0xFF, 0x0F is 4095, the full output. The button keeps its state, so the next press sends 0.
    EXPECT_EQ(lastPayloadOf(sim, kCmdSetDac), (std::vector<uint8_t>{0xFF, 0x0F}));
    press(TEST_ButtonDATest);
    EXPECT_EQ(lastPayloadOf(sim, kCmdSetDac), (std::vector<uint8_t>{0, 0}));
    press(TEST_lcdBacklight);
    // The backlight button alternates too: 25 on the first press and 75 on the second.
    EXPECT_EQ(lastPayloadOf(sim, kCmdSetBacklight), std::vector<uint8_t>{25});
    press(TEST_lcdBacklight);
    EXPECT_EQ(lastPayloadOf(sim, kCmdSetBacklight), std::vector<uint8_t>{75});
    press(TEST_ButtonBeepTest);
    // 0xF4, 0x01 is 500, a different value from the 250 of the automatic test, so the two beeps
    // can be told apart.
    EXPECT_EQ(lastPayloadOf(sim, kCmdBeep), (std::vector<uint8_t>{0xF4, 0x01}));
}

TEST_F(TestPanel, FunctionKeysOperateTheirButtons)
{
    Simulator &sim = open();
    // Keys go to the window that has the focus, so the main window has to be active first.
    activateWindowOf(PanelWidget(panels.panel));
    pressKey(Qt::Key_F4);
    // A function key does not act at once, so events are processed for a while before the result
    // is checked.
    QTest::qWait(300);
    // Counted before F3 is pressed, because the continuous reading sends the same command on its
    // own.
    EXPECT_EQ(requestsOf(sim, kCmdReadAdc), 1) << "F4 reads once";
    pressKey(Qt::Key_F2);
    QTest::qWait(300);
    EXPECT_EQ(lastPayloadOf(sim, kCmdSetDac), (std::vector<uint8_t>{0xFF, 0x0F})) << "F2 switches the DA test on";
    pressKey(Qt::Key_F3);
    QTest::qWait(300);
    EXPECT_EQ(ctrlInt(panels.test, TEST_ButtonDauertest), 1) << "F3 switches the continuous reading on";
    pressKey(Qt::Key_F3);
    QTest::qWait(300);
    EXPECT_EQ(ctrlInt(panels.test, TEST_ButtonDauertest), 0) << "and, with its text changed, off again";
    pressKey(Qt::Key_F5);
    QTest::qWait(300);
    // The 250 shows that the beep came from the automatic test and not from the buzzer button.
    EXPECT_EQ(lastPayloadOf(sim, kCmdBeep), (std::vector<uint8_t>{250, 0})) << "F5 runs the automatic test";
}

// The access key of a button's label switches the button at once, while its view is
// on screen. A click that lands a moment later could come after the next key changed
// the view, and act from a panel the user no longer sees.
TEST_F(TestPanel, LabelAccessKeysSwitchTheirButtonsAtOnceAndNothingFollowsFromTheHiddenView)
{
    const std::pair<Qt::Key, int> labelled[] = {
        {Qt::Key_D, TEST_ButtonDATest}, {Qt::Key_T, TEST_ButtonAutotestAusgang}, {Qt::Key_U, TEST_ButtonDauertest}};
    Simulator &sim = open();
    activateWindowOf(PanelWidget(panels.panel));
    for (const auto &[key, button] : labelled) {
        // As the window system delivers it, with no event processed before the next step.
        QTest::keyClick(focusedWidget(), key, Qt::AltModifier);
        // No wait comes before this check, so a button that switched only after a delay would fail
        // here.
        EXPECT_EQ(ctrlInt(panels.test, button), 1) << "Alt+" << QKeySequence(key).toString().toStdString();
    }
    EXPECT_EQ(lastPayloadOf(sim, kCmdSetDac), (std::vector<uint8_t>{0xFF, 0x0F})) << "DA Test sent at once";

    app.chooseMenu(MENUBAR_EINST);
    ASSERT_FALSE(app.panelVisible(panels.test));
    // The output command from Alt+D is already in the list and has to go, or it would look like
    // one sent from the hidden panel.
    sim.clearRequests();
    // As long as the function keys are given, so a late click would have arrived by the end of it.
    QTest::qWait(300);
    EXPECT_EQ(requestsOf(sim, kCmdSetDac), 0) << "the hidden panel sent the analogue output";
    for (const auto &[key, button] : labelled)
        EXPECT_EQ(ctrlInt(panels.test, button), 1) << "Alt+" << QKeySequence(key).toString().toStdString()
                                                   << " switched back on the hidden panel";
}

TEST_F(TestPanel, AutoPressedDuringTheRunIsIgnored)
{
    Simulator &sim = open();
    activateWindowOf(PanelWidget(panels.panel));
    // Pressed again while the first run waits between its steps.
    QTimer::singleShot(1500, [] { pressKey(Qt::Key_F5); });
    QTimer::singleShot(2500, [] {
        qobject_cast<QAbstractButton *>(ControlWidget(panels.test, TEST_Auto))->click();
    });
    press(TEST_Auto);
    // Gives an attempt that was held back during the run the time to start a second one.
    QTest::qWait(300);
    // The beep is sent once in a run, so a count of 1 means one run; the six output commands below
    // say the same.
    EXPECT_EQ(requestsOf(sim, kCmdBeep), 1);
    EXPECT_EQ(outputStates(sim), (std::vector<int>{1, 2, 4, 8, 16, 0}));
    EXPECT_FALSE(ctrlDimmed(panels.test, TEST_Auto)) << "usable again after the run";
}

TEST_F(TestPanel, AutomaticTestStepsEachOutputAloneThenAllOff)
{
    Simulator &sim = open();
    press(TEST_Auto);
    // One bit at a time, 1 to 16 for the five outputs, and a final 0 so that none stays on.
    EXPECT_EQ(outputStates(sim), (std::vector<int>{1, 2, 4, 8, 16, 0}));
    EXPECT_EQ(lastPayloadOf(sim, kCmdBeep), (std::vector<uint8_t>{250, 0}));
    // The run leaves the continuous reading switched on.
    EXPECT_EQ(ctrlInt(panels.test, TEST_ButtonDauertest), 1);
    EXPECT_EQ(shownBits(), 0);
    // Only a lower limit, because the number of reads depends on how long the run takes.
    EXPECT_GE(requestsOf(sim, kCmdReadErrorList), 1) << "the read-back ran";
}
