#include "app/factory_panel.h"

#include "app/current_link.h"
#include "app/field_controls.h"
#include "app/link_guard.h"
#include "app/panels.h"
#include "app/ring_values.h"
#include "device/time_texts.h"
#include "app/uir.h"
#include "device/commands.h"
#include "device/messages.h"
#include "link/crc16.h"
#include "link/link.h"
#include "platform/popup.h"
#include "platform/site_config.h"
#include "platform/text.h"
#include "ui/ui.h"
#include "app/working_records.h"

#include <array>
#include <cstring>
#include <optional>
#include <string>

namespace {
constexpr size_t kSaltLength = 4;
// The fixed part of a MAC address and the tail that tells whether it is set meet at the same
// character, so this length and kMacUnsetFrom belong together.
constexpr size_t kMacPrefixLength = 10;
constexpr size_t kMacUnsetFrom = 10;
constexpr char kMacUnsetTail[] = "0:00:00";
constexpr char kVersionUnset[] = "0.0";
// The display keeps at most 19 characters of the hardware version.
constexpr size_t kHardwareVersionSize = 20;
constexpr int kCtrlTypeMot4 = 2;
constexpr int kDefaultIntervalHours = 3000;
constexpr char kUnlockNotConfigured[] =
    "Factory settings cannot be written:\nthe site configuration holds no factory unlock salt and placeholder.";
constexpr char kMacNotAnAddress[] = "MAC address must be six hexadecimal numbers separated by colons!";
constexpr char kNameNotSendable[] =
    "The device name holds a character that the controller cannot store.\n"
    "It keeps one byte per character: only Latin-1 characters can be sent.\nNothing was sent.";
constexpr char kMacPrefixNotConfigured[] =
    "The MAC address cannot be set:\nthe site configuration holds no MAC prefix.";

// The configured text when it has exactly the length the handshake needs.
std::optional<std::string> siteText(const char *key, size_t length)
{
    std::optional<std::string> text = SiteConfigText(key);
    if (!text || text->size() != length)
        return std::nullopt;
    return text;
}

int intValue(int control)
{
    int value = 0;
    GetCtrlVal(panels.factory, control, &value);
    return value;
}

std::string textValue(int control)
{
    std::string value;
    GetCtrlVal(panels.factory, control, value);
    return value;
}

// A set value is shown read-only with its button dimmed; an unset one can be written.
void lockSetting(int control, int button, bool locked)
{
    // An indicator control still shows its value but takes no input, and the dimmed button keeps
    // the set callback from being started.
    SetCtrlAttribute(panels.factory, control, ATTR_CTRL_MODE, locked ? VAL_INDICATOR : VAL_NORMAL);
    SetCtrlAttribute(panels.factory, button, ATTR_DIMMED, locked ? 1 : 0);
}

void lockHardwareVersion(bool locked)
{
    // Two controls share one button: the major number is switched here, the minor number together
    // with the button by lockSetting.
    SetCtrlAttribute(panels.factory, FACTORY_hwMajor, ATTR_CTRL_MODE, locked ? VAL_INDICATOR : VAL_NORMAL);
    lockSetting(FACTORY_hwMinor, FACTORY_setHWver, locked);
}

// Splits inside the fourth byte: "AA:BB:CC:D0:00:00" has "0:00:00" from character 10 on and counts
// as unset, "AA:BB:CC:D1:00:00" counts as set. A text of 10 characters or fewer is never unset, so
// it locks the field.
bool macUnset(const std::string &mac) { return mac.size() > kMacUnsetFrom && mac.substr(kMacUnsetFrom) == kMacUnsetTail; }

void showMac()
{
    char mac[kMacTextSize] = {};
    if (Dive_GetMAC(mac, sizeof mac) != 0) {
        // Without the controller's answer nothing can be known to be unset.
        lockSetting(FACTORY_macAddress, FACTORY_setMac, true);
        return;
    }
    SetCtrlVal(panels.factory, FACTORY_macAddress, std::string(mac));
    lockSetting(FACTORY_macAddress, FACTORY_setMac, !macUnset(mac));
}

// The ring shows the stored interval; one that no entry stands for exactly is
// shown as it is and goes back unchanged.
void showInterval(uint32_t interval)
{
    // The conversion to a ring value can lose something, so it is turned back and compared, and
    // the ring must also list the result. Otherwise an interval of 5000 is entered as an extra
    // item labelled "5000 s".
    const int ring = intervalToRing(interval);
    if (intervalFromRing(ring) == interval && ringListsValue(panels.factory, FACTORY_interval, ring))
        showRingValue(panels.factory, FACTORY_interval, ring);
    else
        showUnlistedRingValue(panels.factory, FACTORY_interval, int(interval), std::to_string(interval) + " s");
}

uint32_t shownInterval()
{
    const int value = intValue(FACTORY_interval);
    // An unlisted item carries the interval itself, not a ring value, so converting it would
    // change it. The cast undoes the one to int in showInterval.
    if (ringShowsUnlisted(panels.factory, FACTORY_interval))
        return uint32_t(value);
    return intervalFromRing(value);
}

// ---- the record's fields

// The record the panel was given: a value its control cannot hold goes back from it.
FactoryRecord shownFactory{};

void showDeviceName(const FactoryRecord &record)
{
    const std::string name = Latin1ToUtf8(deviceNameText(record));
    // The length is taken from the record's Latin-1 bytes, not from name: a character such as "ü"
    // is one byte there but two in UTF-8.
    if (deviceNameText(record).size() < kDeviceNameSize) {
        SetCtrlVal(panels.factory, FACTORY_deviceName, name);
        return;
    }
    SetCtrlValKeepingOutOfRange(panels.factory, FACTORY_deviceName, name,
                                "The name fills all 20 bytes, without the zero that ends a name; "
                                "it is kept unless changed.");
}

void readDeviceName(FactoryRecord &record, const RecordField &field)
{
    // A kept field is copied byte for byte from the record that was shown, so a name that fills
    // its whole field does not pass through the text conversion.
    if (fieldKept(field)) {
        copyField(&shownFactory, &record, field);
        return;
    }
    // A name that cannot be sent byte for byte is never expanded; the record keeps its own.
    if (const std::optional<std::string> name = Utf8ToLatin1(textValue(FACTORY_deviceName)))
        setDeviceName(record, *name);
}

// Puts one field into its control, chosen by the field's kind. Kinds without a case here leave the
// panel as it is.
void showFactoryField(const FactoryRecord &record, const RecordField &field)
{
    const FieldPlace place = placeOf(field);
    switch (field.kind) {
    case ControlKind::Text:
        showDeviceName(record);
        break;
    case ControlKind::Ring:
        showRingValue(place.panel, place.control, int(fieldValue(&record, field)));
        break;
    case ControlKind::IntervalRing:
        showInterval(record.interval);
        break;
    case ControlKind::CheckBox:
        showCheckBox(&record, field);
        break;
    case ControlKind::Number:
        showNumber(&record, field);
        break;
    default:
        break;
    }
}

// Counterpart of showFactoryField. Kinds without a case leave the record's bytes alone, so the
// caller has to pass a record that is already filled, not an empty one.
void readFactoryField(FactoryRecord &record, const RecordField &field)
{
    const FieldPlace place = placeOf(field);
    switch (field.kind) {
    case ControlKind::Text:
        readDeviceName(record, field);
        break;
    case ControlKind::Ring:
        // The ring's value is cut to one byte, so an entry above 255 would not survive the way
        // back.
        setFieldValue(&record, field, uint8_t(intValue(place.control)));
        break;
    case ControlKind::IntervalRing:
        record.interval = shownInterval();
        break;
    case ControlKind::CheckBox:
        readCheckBox(&shownFactory, &record, field);
        break;
    case ControlKind::Number:
        readNumber(&shownFactory, &record, field);
        break;
    default:
        break;
    }
}

// Calibrate is usable in administrator mode, otherwise only while calibration is allowed.
void updateCalibrateMenu(int calAllowed)
{
    // The dimmed state of the Factory menu stands for "not administrator". Calibrate is dimmed
    // only when that menu is dimmed and calAllowed is 0.
    int factoryDimmed = 1;
    GetMenuBarAttribute(panels.menuBar, MENUBAR_FACTORY, ATTR_DIMMED, &factoryDimmed);
    SetMenuBarAttribute(panels.menuBar, MENUBAR_CALIBRATE, ATTR_DIMMED, factoryDimmed && calAllowed == 0);
}

void showOperatingTime()
{
    int seconds = 0;
    // When the request fails the control keeps the time it showed before.
    if (Dive_GetRuntime(seconds) == 0)
        SetCtrlVal(panels.factory, FACTORY_onTimeStr, secToHMSstring(seconds));
}

void showHardwareVersion()
{
    char version[kHardwareVersionSize] = {};
    if (Dive_GetHWver(version, sizeof version) != 0) {
        // An unknown version is treated as set: it is never written on a guess.
        lockHardwareVersion(true);
        return;
    }
    SetCtrlVal(panels.factory, FACTORY_hVerString, Latin1ToUtf8(version));
    // Only the exact text "0.0" leaves the version fields open for writing.
    lockHardwareVersion(std::strcmp(version, kVersionUnset) != 0);
}
}

void MenuFactoryCallback(int, int, void *, int)
{
    if (!linkOpen())
        return;
    // The timers of both views are switched off before the views are hidden, so they do not go on
    // ticking behind the factory panel.
    SetCtrlAttribute(panels.meas, MEAS_TIMER, ATTR_ENABLED, 0);
    SetCtrlAttribute(panels.test, TEST_TIMER, ATTR_ENABLED, 0);
    for (int view : {panels.meas, panels.test, panels.cal, panels.factory, panels.logfiles})
        HidePanel(view);
    DisplayPanel(panels.factory);
    // The connection reads the factory record but not the hardware version: without
    // this the panel would show the form's "0.0" (unset) for a version that is set.
    showHardwareVersion();
}

void trmFactoryAnz(FactoryRecord record)
{
    // Set before any control is filled, because reading kept values back relies on this copy
    // matching what is on screen. Showing a record also talks to the controller, through showMac
    // and showOperatingTime.
    shownFactory = record;
    for (const RecordField &field : factoryFields()) {
        showFactoryField(record, field);
        // The MAC address follows the name; the menu and the operating time follow calAllowed.
        if (field.kind == ControlKind::Text)
            showMac();
        // Compares addresses, not names: factoryField has to return a pointer into the same table
        // that factoryFields walks.
        if (&field == factoryField("calAllowed")) {
            updateCalibrateMenu(record.calAllowed);
            showOperatingTime();
        }
    }
}

void trmFactoryGet(FactoryRecord *record)
{
    for (const RecordField &field : factoryFields())
        readFactoryField(*record, field);
}

bool factoryEdited()
{
    // Starts from the working record, so fields that the panel does not read compare equal and
    // only changes made on screen count. workingFactory itself is not touched.
    FactoryRecord shown = workingFactory;
    trmFactoryGet(&shown);
    for (const RecordField &field : factoryFields())
        if (field.kind != ControlKind::None && !sameFieldBytes(&shown, &workingFactory, field))
            return true;
    return false;
}

int enableFactorySettings()
{
    const std::optional<std::string> placeholder = siteText("factory/UnlockPlaceholder", kClockRecordSize);
    const std::optional<std::string> salt = siteText("factory/UnlockSalt", kSaltLength);
    if (!placeholder || !salt) {
        Fehler(kUnlockNotConfigured);
        return kFactoryUnlockNotConfigured;
    }
    std::array<uint8_t, kClockRecordSize + kSaltLength> buffer{};
    std::memcpy(buffer.data(), placeholder->data(), kClockRecordSize);
    std::memcpy(buffer.data() + kClockRecordSize, salt->data(), kSaltLength);
    // Without the clock the placeholder stays; the controller then refuses.
    Dive_GetClock(buffer.data());
    return Dive_FactEnable(crc16Of(buffer.data(), buffer.size()));
}

void setFactoryPanelProfile()
{
    // Emptied first, so that a repeated call does not list the entries twice.
    ClearListCtrl(panels.factory, FACTORY_interval);
    for (const RingEntry &entry : ringEntries(*factoryField("interval")))
        InsertListItem(panels.factory, FACTORY_interval, -1, entry.text, entry.ringValue);
    SetCtrlVal(panels.factory, FACTORY_interval, kDefaultIntervalHours);
}

int ReadFactoryCallback(int, int, int event, void *, int, int)
{
    if (!pressedOnline(event))
        return 0;
    if (Dive_ReadFactorySettings(workingFactory) == 0)
        trmFactoryAnz(workingFactory);
    // Asked for even when the record could not be read, since it is a separate request that sets
    // its own lock.
    showHardwareVersion();
    return 0;
}

int SendFactoryCallback(int, int, int event, void *, int, int)
{
    if (!pressedOnline(event))
        return 0;
    // Checked before the panel is read: readDeviceName would silently keep the old name, and the
    // record would go out without the change the user typed.
    if (!Utf8ToLatin1(textValue(FACTORY_deviceName))) {
        Fehler(kNameNotSendable);
        return 0;
    }
    trmFactoryGet(&workingFactory);
    // Unlike the time reset and the password deletion, this stops at any result but 0, so a
    // refused unlock is not followed by a write.
    if (enableFactorySettings() != 0)
        return 0;
    Dive_WriteFactorySettings(workingFactory);
    return 0;
}

int NoCalCallback(int, int, int event, void *, int, int)
{
    if (event == EVENT_COMMIT)
        updateCalibrateMenu(intValue(FACTORY_calAllowed));
    return 0;
}

int ControlTypeCallback(int, int, int event, void *, int, int)
{
    if (event == EVENT_COMMIT)
        SetCtrlAttribute(panels.factory, FACTORY_numMot, ATTR_DIMMED, intValue(FACTORY_ctrlType) != kCtrlTypeMot4);
    return 0;
}

int timeResetCallback(int, int, int event, void *, int, int)
{
    if (!pressedOnline(event) || !ConfirmPopup("Warning", "Do you really want to reset?"))
        return 0;
    // The controller decides whether the reset is unlocked; only a missing
    // configuration stops it here.
    if (enableFactorySettings() == kFactoryUnlockNotConfigured)
        return 0;
    // What the controller holds, also when it refuses the reset.
    if (Dive_SetRuntime(0) == 0)
        SetCtrlVal(panels.factory, FACTORY_onTimeStr, std::string("00:00:00"));
    else
        showOperatingTime();
    return 0;
}

int SetFactoryCalCallback(int, int, int event, void *, int, int)
{
    if (!pressedOnline(event))
        return 0;
    // Changes only the working record and the panel; the controller gets the values with the next
    // SendFactoryCallback.
    copyCalibration(workingSettings, workingFactory);
    trmFactoryAnz(workingFactory);
    return 0;
}

int SetHWverCallback(int, int, int event, void *, int, int)
{
    if (!pressedOnline(event))
        return 0;
    const int major = intValue(FACTORY_hwMajor);
    const int minor = intValue(FACTORY_hwMinor);
    // Locked as soon as the numbers are read, so a second press cannot send again.
    // showHardwareVersion later sets the lock by what the controller answers.
    lockHardwareVersion(true);
    Dive_SetHWver(major, minor);
    return 0;
}

int SetMacCallback(int, int, int event, void *, int, int)
{
    if (!pressedOnline(event))
        return 0;
    const std::string mac = textValue(FACTORY_macAddress);
    const std::optional<std::string> prefix = siteText("factory/MacPrefix", kMacPrefixLength);
    if (!prefix) {
        Fehler(kMacPrefixNotConfigured);
        return 0;
    }
    // A text shorter than the prefix compares as different too, so it ends here. The comparison is
    // exact, including upper and lower case.
    if (mac.compare(0, kMacPrefixLength, *prefix) != 0) {
        Fehler("First 10 MAC characters are fixed, no change!\nThe MAC address must begin with " + *prefix + ".");
        return 0;
    }
    // Only a text rejected as no address opens the field again below; after any other result it
    // stays locked until showMac finds the address unset.
    lockSetting(FACTORY_macAddress, FACTORY_setMac, true);
    // A text that is no address is never sent, so it can be corrected.
    if (Dive_SetMAC(mac) == kMacBadText) {
        Fehler(kMacNotAnAddress);
        lockSetting(FACTORY_macAddress, FACTORY_setMac, false);
    }
    return 0;
}

int PasswordDeleteCallback(int, int, int event, void *, int, int)
{
    if (!pressedOnline(event))
        return 0;
    // A refusal by the controller does not stop the request here; only the absence of the
    // configured texts does, as in timeResetCallback.
    if (enableFactorySettings() == kFactoryUnlockNotConfigured)
        return 0;
    Dive_DeletePasswords();
    return 0;
}
