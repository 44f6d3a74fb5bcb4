#pragma once

// The running program against a simulated controller, as the device information
// and factory panel tests start it, and what they read from the controller's side.

#include "support/app_harness.h"

#include "device/records.h"

#include <QTemporaryDir>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A site configuration with every value the service functions use.
inline constexpr char kServiceSiteConfig[] =
    "[access]\n"
    "AdminCode=63427\n"
    "AdminCodeNoFactoryRead=41327\n"
    "[password]\n"
    "TransformMultiplier=0x9E3779B1\n"
    "TransformAddend=0x2545F491\n"
    "AdminOffset=2718\n"
    "[factory]\n"
    "UnlockSalt=QW44\n"
    "UnlockPlaceholder=TRM440\n"
    "MacPrefix=02:54:52:4\n";

// Internal linkage: another test header names its own kAdminCode.
constexpr unsigned long kAdminCode = 63427;
inline constexpr unsigned long kAdminCodeNoFactoryRead = 41327;

struct OnlineStart {
    SimOptions controller;
    std::optional<unsigned long> adminMode = kAdminCode;
    bool testMode = false;
    std::string siteConfig = kServiceSiteConfig;
};

// Starts the program on serial port 2 with a controller of these options; the
// start-up shows no box. Returns the controller.
Simulator &startOnSerial(AppHarness &app, const OnlineStart &how = {});
// The same over TCP; returns the server address.
std::string startOnTcp(AppHarness &app, const OnlineStart &how = {});

// Command codes of the requests the controller received, in order.
std::vector<int> requestedCommands(const Simulator &sim);
int requestsOf(const Simulator &sim, int command);
// Payload of the last request with this command; empty when there was none.
std::vector<uint8_t> lastPayloadOf(const Simulator &sim, int command);

// Writes a factory record file in dir for a controller to start from; returns its path.
std::string writeFactoryFile(const QTemporaryDir &dir, const FactoryRecord &record);
FactoryRecord readFactoryFile(const std::string &path);

// The lines of a text box.
std::vector<std::string> textBoxLines(int panel, int control);
std::string ctrlText(int panel, int control);
int ctrlInt(int panel, int control);
double ctrlDouble(int panel, int control);
bool ctrlDimmed(int panel, int control);
