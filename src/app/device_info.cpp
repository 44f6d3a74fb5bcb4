#include "app/device_info.h"

#include "app/current_link.h"
#include "app/factory_panel.h"
#include "app/link_recovery.h"
#include "app/main_window.h"
#include "app/panels.h"
#include "app/settings_editor.h"
#include "app/status_line.h"
#include "app/startup.h"
#include "app/uir.h"
#include "device/commands.h"
#include "device/controller_text.h"
#include "device/messages.h"
#include "link/link.h"
#include "link/serial_transport.h"
#include "platform/clock.h"
#include "platform/popup.h"
#include "platform/profile.h"
#include "platform/site_config.h"
#include "platform/text.h"
#include "ui/ui.h"
#include "app/working_records.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace {
// Room for the five answers of the version probe.
constexpr size_t kVersionTextSize = 5 * 1024 + 64;
constexpr int kErrorListRoom = 40;
constexpr int kErrorListSelector = 0;
constexpr double kKeepAliveSilence = 10.0;
constexpr size_t kSerialLineMax = 81;
constexpr int kPasswordLength = 10;
constexpr unsigned long kOffsetMin = 1000;
constexpr unsigned long kOffsetMax = 9999;

// An error code's upper 16 bits name its area and the LED that shows it.
struct ErrorArea {
    uint16_t upperBits;
    int led;
};
constexpr ErrorArea kErrorAreas[] = {
    {0xFF8B, TEST_errorFlash},
    {0xFF86, TEST_errorEep},
    {0xFF8C, TEST_errorLog},
};

// The first line of the version text the last read-back gave; empty while none did.
std::string readVersionLine;

void showInBothBoxes(const std::string &text)
{
    SetCtrlVal(panels.panel, PANEL_TEXTBOX, text);
    SetCtrlVal(panels.test, TEST_TEXTBOX, text);
}

void addLineToBothBoxes(const std::string &line)
{
    InsertTextBoxLine(panels.panel, PANEL_TEXTBOX, -1, line);
    InsertTextBoxLine(panels.test, TEST_TEXTBOX, -1, line);
}

// A failed read is not reported: the factory panel keeps what it showed.
void readFactoryRecord(bool announce)
{
    if (Dive_ReadFactorySettings(workingFactory) != 0)
        return;
    trmFactoryAnz(workingFactory);
    if (announce)
        addLineToBothBoxes("Factory settings read");
}

int readSettings()
{
    const int result = Dive_ReadSettings(workingSettings);
    if (result == 3)
        Fehler("Settings size dont match device");
    else if (result != 0)
        Fehler("Read settings failed");
    return result;
}

int readVersion()
{
    std::string version(kVersionTextSize, '\0');
    if (Dive_ReadVersion(version.data(), version.size()) != 0) {
        Fehler("Read version failed");
        return 2;
    }
    version.resize(version.find('\0'));
    showInBothBoxes(Latin1ToUtf8(version));
    readVersionLine = Latin1ToUtf8(version.substr(0, version.find('\n')));
    return 0;
}

int readErrorList()
{
    std::array<int32_t, kErrorListRoom> codes{};
    int count = kErrorListRoom;
    if (Dive_GetErrorList(codes.data(), count, kErrorListSelector) != 0) {
        Fehler("Read errorList failed");
        return 3;
    }
    for (const ErrorArea &area : kErrorAreas)
        SetCtrlVal(panels.test, area.led, 0);
    for (int i = 0; i < count; ++i) {
        const auto code = uint32_t(codes[size_t(i)]);
        char line[32];
        std::snprintf(line, sizeof line, "Err%d: 0x%08X", i, code);
        InsertTextBoxLine(panels.test, TEST_TEXTBOX, -1, line);
        for (const ErrorArea &area : kErrorAreas)
            if (code >> 16 == area.upperBits)
                SetCtrlVal(panels.test, area.led, 1);
    }
    SetCtrlVal(panels.test, TEST_errorAll, count > 0 ? 1 : 0);
    return 0;
}

// ---- the administrator password

// The code of today's password, or nothing when no offset is configured.
std::optional<unsigned long> expectedPasswordCode()
{
    const std::optional<unsigned long> offset = SiteConfigNumber("password/AdminOffset");
    if (!offset || *offset < kOffsetMin || *offset > kOffsetMax)
        return std::nullopt;
    int month = 0, day = 0, year = 0;
    GetSystemDate(&month, &day, &year);
    return (unsigned long)(day * 10000 + month * 100 + year % 100) - *offset;
}

// The number the leading hexadecimal digits spell; nothing when there are none
// or they spell more than 32 bits.
std::optional<unsigned long> leadingHexNumber(const std::string &text)
{
    unsigned long long value = 0;
    size_t digits = 0;
    for (char c : text) {
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0)
            break;
        value = value * 16 + unsigned(digit);
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
        ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    return (unsigned long)value;
}

bool passwordAccepted(const std::string &answer)
{
    const std::optional<unsigned long> expected = expectedPasswordCode();
    const std::optional<unsigned long> given = leadingHexNumber(answer);
    return expected && given && *given == *expected;
}

// ---- the timer

// Asks an idle network link for the MAC address. Only a request that goes
// unanswered counts as a loss (the exchange reports it); an answer of another
// length than a MAC address still comes from a live controller.
void keepAlive()
{
    if (tcpConnected() != 1 || Timer() - lastTalkTime() <= kKeepAliveSilence)
        return;
    char mac[kMacTextSize];
    Dive_GetMAC(mac, sizeof mac);
}

void insertSerialLine(std::string_view line)
{
    InsertTextBoxLine(panels.panel, PANEL_TEXTBOX, 0, Latin1ToUtf8(line));
}

// A line of the box holds 81 characters: a longer line goes on in the next.
void showSerialLine(std::string_view line)
{
    for (; line.size() >= kSerialLineMax; line.remove_prefix(kSerialLineMax))
        insertSerialLine(line.substr(0, kSerialLineMax));
    insertSerialLine(line);
}

// The controller's own lines, each once it is whole, whether the reader or the
// discard before a request took it off the line.
void readSerialText()
{
    if (!serialPortOf(currentLink()) || rs232Port() <= 0)
        return;
    for (const std::string &line : takeControllerLines(currentLink()))
        showSerialLine(line);
}
}

namespace {
// What a read-back leaves alone: edits on screen that were not sent yet.
struct KeptEdits {
    bool settings = false;
    bool factory = false;
};

int readInfo(KeptEdits kept)
{
    // The read-back completes a connection: a controller that answered the probe but
    // not this is no controller that went away, to be waited for.
    const OpeningLink opening(currentLink());
    ResetTextBox(panels.panel, PANEL_TEXTBOX, "");
    ResetTextBox(panels.test, TEST_TEXTBOX, "");
    readVersionLine.clear();
    if (!kept.settings) {
        if (readSettings() != 0)
            return 1;
        TRMDatAnz(workingSettings);
    }
    if (isProfile115() && !kept.factory)
        readFactoryRecord(false);
    if (const int failed = readVersion(); failed != 0)
        return failed;
    if (!isProfile115() && startup.readFactoryAtConnect && !kept.factory)
        readFactoryRecord(true);
    if (!startup.testMode)
        return 0;
    return readErrorList();
}
}

int ReadInfo(void) { return readInfo({}); }

std::string controllerVersion() { return readVersionLine; }

int ReadInfoKeepingEdits(void) { return readInfo({settingsEdited(), factoryEdited()}); }

void InfoCallback(int, int, void *, int)
{
    MessagePopup("Version info", programVersionText() + "\n");
}

void PasswordCallback(int, int, void *, int)
{
    SuspendTimerCallbacks();
    ResetMouseCursor();
    std::string answer;
    const bool given = PromptPopup("Admin options", "Password", answer, kPasswordLength, true) != 0;
    if (given && passwordAccepted(answer))
        SetAdminDim();
    else
        Fehler("Password invalid!");
    ResumeTimerCallbacks();
}

int TimeoutTimerCallback(int, int, int event, void *, int, int)
{
    if (event != EVENT_TIMER_TICK)
        return 0;
    keepAlive();
    watchLink();
    readSerialText();
    updateStatusLine();
    return 0;
}

