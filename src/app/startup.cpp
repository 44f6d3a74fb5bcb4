#include "app/startup.h"

#include "app/box_report.h"
#include "app/com_settings.h"
#include "app/current_link.h"
#include "app/device_info.h"
#include "app/link_recovery.h"
#include "app/main_window.h"
#include "app/panels.h"
#include "app/uir.h"
#include "app/update_status.h"
#include "device/connection.h"
#include "device/messages.h"
#include "device/serial_open.h"
#include "link/link.h"
#include "platform/registry.h"
#include "platform/site_config.h"
#include "platform/text.h"
#include "ui/display.h"
#include "ui/print_settings.h"
#include "ui/ui.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

StartupState startup;

void resetStartup() { startup = StartupState{}; }

namespace {
constexpr size_t kPortArgumentLimit = 4;  // shorter arguments are port numbers
constexpr char kNoSiteConfig[] =
    "No site configuration (trm440.ini) found: access codes and the password transform are off.";
constexpr char kNoLinkChosen[] =
    "No controller chosen yet - OFFLINE mode.\n"
    "Under Communication settings, choose the serial\n"
    "port or type the controller's network address,\n"
    "then press Connect.";

std::string programName(int argc, char **argv)
{
    if (argc < 1 || !argv[0])
        return isProfile115() ? "trm440" : "tr441";
    const std::string path = argv[0];
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is
    // the name; "/usr/bin/trm440" gives "trm440".
    return path.substr(path.find_last_of("/\\") + 1);
}

void printUsage(const std::string &program)
{
    std::printf("Usage: %s [PORT | SERVER [T]]\n"
                "Control and service program for TRM440-family vacuum controllers.\n"
                "\n"
                "  PORT     serial port number (up to 3 characters, e.g. 1): the controller on that\n"
                "           serial line\n"
                "  SERVER   network name or address (4 characters or more): the controller over\n"
                "           TCP, port 4000; NAME:PORT or [IPv6]:PORT for another port, such as a\n"
                "           trm440-mqtt gateway\n"
                "  T        as the second argument: the service test view instead of the live view\n"
                "\n"
                "Without an argument the link stored by the last run is used; a PORT or SERVER\n"
                "given here is stored for the next start.\n"
                "\n"
                "  --help     print this text and exit\n"
                "  --version  print the program's version and exit\n",
                program.c_str());
}

// The number that the decimal digits at the start of text spell; 0 when there are none.
int leadingNumber(const std::string &text)
{
    // "12a" goes through 1 to 12 and stops at the letter. linkArgument passes at most three
    // characters, so the value stays at 999 or below.
    int value = 0;
    for (char c : text) {
        // The cast is needed because isdigit is undefined for the negative values a plain char can
        // take.
        if (!std::isdigit(static_cast<unsigned char>(c)))
            break;
        value = value * 10 + (c - '0');
    }
    return value;
}

// ---- step 3

void setPrintAttributes()
{
    SetPrintAttribute(ATTR_ORIENTATION, VAL_LANDSCAPE);
    SetPrintAttribute(ATTR_PRINT_AREA_WIDTH, 2600);
    SetPrintAttribute(ATTR_PRINT_AREA_HEIGHT, 1600);
    SetPrintAttribute(ATTR_PAGE_OFFSET, 200);
}

// Without the file the access codes and the password transform are off; a user who
// expected them must be able to find out why.
void reportMissingSiteConfig()
{
    if (!SiteConfigPath().empty())
        return;
    UpdateMeldung(kNoSiteConfig);
    std::fprintf(stderr, "%s\n", kNoSiteConfig);
}

// ---- steps 4 and 5

StoredLink readStoredLink()
{
    const StoredChoice stored = Connection::load();
    // A first start is no read failure: it shows no box.
    return {stored.choice.kind, stored.choice.port, stored.choice.server, stored.complete || stored.nothingStored,
            stored.nothingStored};
}

void showServerName(const std::string &name)
{
    // The list is emptied first so that it holds just this one name, also when an argument
    // replaces the stored server.
    ClearListCtrl(panels.comset, COMSET_serverIP);
    InsertListItem(panels.comset, COMSET_serverIP, -1, name, 0);
}

void fillComSettings()
{
    fillComPortList();
    SetCtrlVal(panels.comset, COMSET_comMode, startup.linkKind);
    SetCtrlVal(panels.comset, COMSET_comPort, startup.startPort);
    showServerName(startup.serverName);
}

// ---- step 6

LinkChoice startupChoice()
{
    LinkChoice choice;
    // A linkKind other than 0 means serial and 0 means TCP; shutDown reads it the same way.
    choice.kind = startup.linkKind != 0 ? LinkChoice::Serial : LinkChoice::Tcp;
    choice.port = startup.startPort;
    choice.server = startup.serverName;
    return choice;
}

// Overrides only the part of the stored link that the argument names: a port leaves the server
// name as it was, and a server leaves the port. The startup state and the controls change before
// the choice is stored, and a failed store is only reported, so this run still uses the argument.
void applyLinkArgument(const LinkArgument &argument)
{
    switch (argument.kind) {
    case LinkArgument::None:
        return;
    case LinkArgument::ServerTooLong:
        Fehler("Server name too long (at most " + std::to_string(kServerNameMax) +
               " characters): the argument is ignored.");
        return;
    case LinkArgument::SerialPort:
        startup.startPort = argument.port;
        startup.linkKind = 1;
        SetCtrlVal(panels.comset, COMSET_comPort, startup.startPort);
        break;
    case LinkArgument::Server:
        startup.serverName = argument.server;
        startup.linkKind = 0;
        showServerName(startup.serverName);
        break;
    }
    SetCtrlVal(panels.comset, COMSET_comMode, startup.linkKind);
    if (!Connection::storeKind(startupChoice()))
        Fehler("Write COM settings failed!");
}

// ---- step 9

void applyAccessCode()
{
    unsigned long code = 0;
    const bool read = RegReadULong(REGKEY_HKCU, kAppRegistryKey, "AdminMode", &code) == 0;
    // A registry value that cannot be read is passed on as no value at all, which adminAccess
    // answers with no access, rather than as code 0.
    const AdminAccess access =
        adminAccess(read ? std::optional(code) : std::nullopt, accessCodesFromSiteConfig(), currentProfile());
    startup.readFactoryAtConnect = access.readFactoryAtConnect;
    if (access.adminInterface)
        SetAdminDim();
}

// ---- steps 10 to 12

int openLink() { return Connection(currentLink()).open(startupChoice()); }

void enterOfflineMode()
{
    Connection(currentLink()).enterOffline();
    SetCtrlAttribute(panels.meas, MEAS_TIMER, ATTR_ENABLED, 0);
    SetCtrlAttribute(panels.test, TEST_TIMER, ATTR_ENABLED, 0);
    showOfflineInTitle(true);
}

// The first start: no link is tried that nobody chose; one box says how to choose it.
void startWithoutLink()
{
    Hinweis(kNoLinkChosen);
    showOfflineInTitle(true);
}

void enableLiveTimer()
{
    // Follows the same testMode flag that chose the panel in startUp, so the timer that runs
    // belongs to the view on screen.
    if (startup.testMode)
        SetCtrlAttribute(panels.test, TEST_TIMER, ATTR_ENABLED, 1);
    else
        SetCtrlAttribute(panels.meas, MEAS_TIMER, ATTR_ENABLED, 1);
}
}

// ---------------------------------------------------------------------------
// Decisions on plain values

LinkArgument linkArgument(const std::vector<std::string> &arguments)
{
    if (arguments.empty())
        return {};
    const std::string &first = arguments.front();
    // Length alone decides, not content: "12" is port 12 and "ab" is port 0, while "COM1" has four
    // characters and is taken as a server name. A name of exactly kServerNameMax characters is
    // still accepted.
    if (CharacterCount(first) < kPortArgumentLimit)
        return {LinkArgument::SerialPort, leadingNumber(first), {}};
    if (CharacterCount(first) > kServerNameMax)
        return {LinkArgument::ServerTooLong, 0, {}};
    return {LinkArgument::Server, 0, first};
}

bool testModeArgument(const std::vector<std::string> &arguments)
{
    // Only the first letter counts, and it must be a capital: "Test" selects the test view, "t"
    // does not. A third argument turns the choice off.
    return arguments.size() == 2 && !arguments[1].empty() && arguments[1][0] == 'T';
}

std::string programVersionText()
{
    return isProfile115() ? "PC-Program TRM440 V1.15" : "PC-Program TR441 V1.22";
}

std::optional<std::string> unknownOption(const std::vector<std::string> &arguments)
{
    // Looks at every position, so a dash argument after a valid port is found too. Empty arguments
    // are skipped because front() on an empty string is undefined.
    for (const std::string &argument : arguments)
        if (!argument.empty() && argument.front() == '-')
            return argument;
    return std::nullopt;
}

std::optional<int> answerInformationOption(const std::vector<std::string> &arguments, const std::string &program)
{
    // The first information option in argument order wins: "--version --help" prints just the
    // version. The value returned is the exit status, and no value means the program should go on
    // starting.
    for (const std::string &argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            printUsage(program);
            return 0;
        }
        if (argument == "--version") {
            std::printf("%s\n", programVersionText().c_str());
            return 0;
        }
    }
    return std::nullopt;
}

AccessCodes accessCodesFromSiteConfig()
{
    return {SiteConfigNumber("access/AdminCode"), SiteConfigNumber("access/AdminCodeNoFactoryRead")};
}

AdminAccess adminAccess(std::optional<unsigned long> adminMode, const AccessCodes &codes, Profile profile)
{
    if (!adminMode)
        return {};
    // Tested before the general code, so in profile 1.22 the factory read stays off if both codes
    // are the same number. In other profiles this code has no meaning of its own.
    if (profile == Profile::V1_22 && *adminMode == codes.adminCodeNoFactoryRead)
        return {true, false};
    if (*adminMode == codes.adminCode)
        return {true, true};
    return {};
}

// ---------------------------------------------------------------------------
// The program

int startUp(int &argc, char **argv)
{
    installBoxReport();
    startWatchingTheLink();
    if (InitUserInterface(argc, argv) != 0)
        return -1;
    // The run time has taken its own options out of the arguments; what is left
    // with a dash is a mistyped option, never a server name.
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    if (const auto option = unknownOption(arguments)) {
        std::fprintf(stderr, "%s: unknown option \"%s\" (see %s --help)\n", programName(argc, argv).c_str(),
                     option->c_str(), programName(argc, argv).c_str());
        return kUsageError;
    }
    if (loadUserInterface() != 0)
        return -1;
    showUpdateLinesIn(panels.update, UPDATE_state, UPDATE_NUMERICSLIDE);
    reportMissingSiteConfig();
    setPrintAttributes();

    const StoredLink stored = readStoredLink();
    // These values are taken over even when the read was incomplete; then a box appears and the
    // controls are not filled from them.
    startup.linkKind = stored.linkKind;
    startup.startPort = stored.startPort;
    startup.serverName = stored.serverName;
    if (!stored.complete)
        Fehler("Read COM settings failed!");
    else
        fillComSettings();

    const LinkArgument argument = linkArgument(arguments);
    applyLinkArgument(argument);
    startup.testMode = testModeArgument(arguments);
    // An argument that is too long does not count as a choice: on a first start it leads to the
    // hint on choosing a link, not to a connection attempt.
    const bool linkChosen =
        !stored.nothingStored || argument.kind == LinkArgument::SerialPort || argument.kind == LinkArgument::Server;

    DisplayPanel(panels.panel);
    DisplayPanel(startup.testMode ? panels.test : panels.meas);
    applyAccessCode();

    // Each outcome ends in a usable window and a result of 0. The live timer starts only when the
    // link is open and ReadInfo has succeeded.
    if (!linkChosen)
        startWithoutLink();
    else if (openLink() != 0)
        enterOfflineMode();
    else if (ReadInfo() == 0)
        enableLiveTimer();
    return 0;
}

void shutDown()
{
    endLinkRecovery();
    if (startup.linkKind != 0)
        Dive_CloseRS232();
    else
        Dive_CloseTCP();
    // A link of the other kind, opened since start-up, goes too: nothing of it may
    // outlive the objects its line uses.
    currentLink().close();
}

int programMain(int argc, char **argv)
{
    // With argc 0 the minimum makes both ends of the range equal and the list empty; a fixed argv
    // + 1 would start past the end.
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    // Answered before the display check, so --help and --version also work in a session without a
    // display.
    if (const auto answered = answerInformationOption(arguments, programName(argc, argv)))
        return *answered;
    if (!DisplayAvailable()) {
        std::fprintf(stderr, "%s: %s\n", programName(argc, argv).c_str(), kNoDisplayText);
        return 1;
    }
    // A failed start returns its code as the exit status, and neither the event loop nor shutDown
    // runs.
    if (const int failed = startUp(argc, argv); failed != 0)
        return failed;
    RunUserInterface();
    shutDown();
    return 0;
}
