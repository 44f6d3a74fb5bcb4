#pragma once

#include "platform/profile.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// Start-up and end of the program: the link configuration from the registry and
// the command line, the access code, opening the link or OFFLINE mode.

// The longest server name the program keeps.
inline constexpr size_t kServerNameMax = 259;

// Program-wide start-up state, written only before the event loop runs.
struct StartupState {
    int linkKind = 0;                 // 1 = RS-232, 0 = TCP: the link opened at start and closed at exit
    int startPort = 0;                // serial port number for an RS-232 start
    std::string serverName;           // network name or address for a TCP start
    bool testMode = false;            // TEST replaces MEAS as the live view
    bool readFactoryAtConnect = true; // the connection read-back also reads the factory record
};
extern StartupState startup;
void resetStartup();

// ---- the configuration, decided on plain values

// What the registry holds (step 4); complete is false when a read failed. A link
// never stored (no "ComMode" yet: the first start) is complete, with the defaults,
// and nothingStored.
struct StoredLink {
    int linkKind = 0;
    int startPort = 0;
    std::string serverName;
    bool complete = true;
    bool nothingStored = false;
};

// What the first command-line argument asks for.
struct LinkArgument {
    enum Kind { None, SerialPort, Server, ServerTooLong } kind = None;
    int port = 0;
    std::string server;
};
// arguments: the program's arguments after its name.
LinkArgument linkArgument(const std::vector<std::string> &arguments);
bool testModeArgument(const std::vector<std::string> &arguments);
// The first argument that starts with a dash, left over after the run time took its
// own options: a mistyped option, never a port or a server name.
std::optional<std::string> unknownOption(const std::vector<std::string> &arguments);
// --help or --version among the arguments: the answer is printed on stdout and the
// exit code returned; nothing when neither is given.
std::optional<int> answerInformationOption(const std::vector<std::string> &arguments, const std::string &program);
// The program's version text: "PC-Program TR441 V1.22" or "PC-Program TRM440 V1.15".
std::string programVersionText();
// Exit code of a usage error on the command line.
inline constexpr int kUsageError = 2;

// The access codes of the site configuration; a missing one matches nothing.
struct AccessCodes {
    std::optional<unsigned long> adminCode;              // administrator user interface
    std::optional<unsigned long> adminCodeNoFactoryRead; // the same, without reading the factory record
};
AccessCodes accessCodesFromSiteConfig();

struct AdminAccess {
    bool adminInterface = false;
    bool readFactoryAtConnect = true;
};
// adminMode: the registry's "AdminMode", nothing when it could not be read.
AdminAccess adminAccess(std::optional<unsigned long> adminMode, const AccessCodes &codes, Profile profile);

// ---- the program

// Steps up to enabling the live view: initialises the run time, loads the user
// interface, resolves and stores the link choice, shows the main window, opens the
// link or enters OFFLINE mode. Returns 0, kUsageError for an unknown option (then
// nothing is shown or stored), or -1 when the run time or a panel cannot be loaded.
int startUp(int &argc, char **argv);
// Closes the link of the start-up kind.
void shutDown();
// The whole program: --help and --version, the display check (exit 1 without one),
// start-up, the event loop, the end. Returns main's result.
int programMain(int argc, char **argv);
