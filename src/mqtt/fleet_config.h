#pragma once

#include "platform/profile.h"

#include <optional>
#include <string>
#include <vector>

// The service's configuration file, trm440-mqtt.ini: the broker in [broker],
// one section [controller NAME] per controller.

// The topic level of the service's own session (trm440/bridge/state): no controller's name.
constexpr char kBridgeName[] = "bridge";

// Announcements for tools that find devices on the broker by themselves.
enum class Discovery { None, HomeAssistant };

struct BrokerConfig {
    std::string host = "127.0.0.1";
    unsigned port = 1883;
    std::string clientId = "trm440-mqtt";  // each controller's session adds "-<name>"
    int keepAlive = 30;                    // seconds
    std::string caFile;                    // TLS when given
    std::string certFile;                  // client certificate (optional, with keyFile)
    std::string keyFile;
    std::string credentials;               // file: user name on line 1, password on line 2
    int queue = 60;                        // state samples kept per controller while the broker is away
    Discovery discovery = Discovery::None; // discovery=homeassistant: Home Assistant's config messages
};

struct ControllerConfig {
    std::string name;                  // topic level: trm440/<name>/...
    std::string host;                  // TCP: address or network name
    unsigned tcpPort = 4000;
    int serialPort = 0;                // serial: port number, or
    std::string serialDevice;          // a device path
    Profile profile = Profile::V1_22;
    double interval = 1.0;             // seconds between polls
    std::string gatewayAddress;        // gateway=ADDRESS:PORT: where the gateway listens
    unsigned gatewayPort = 0;          // 0: no gateway
    double serviceTimeout = 30;        // seconds a silent service session holds the poller off
    bool gateway() const { return gatewayPort != 0; }
    bool serial() const { return !serialDevice.empty() || serialPort > 0; }
    // Where the controller is, in words: "192.168.1.20:4000", "COM3", "/dev/ttyUSB0".
    std::string where() const;
};

// [discover]: controllers found by the UDP search join by themselves.
struct DiscoverConfig {
    bool enabled = false;               // the section is there
    double interval = 60;               // seconds between searches
    std::vector<std::string> networks;  // local addresses, or networks ("10.44.0.0/24"), to search from
    double forgetAfter = 24;            // hours a controller that stopped answering is kept
};

struct FleetConfig {
    BrokerConfig broker;
    DiscoverConfig discover;
    ControllerConfig defaults;  // [defaults]: interval and profile of controllers that joined by themselves
    std::vector<ControllerConfig> controllers;
};

// Reads the file; nothing, with error set to the reason, when it cannot be read
// or a value is wrong.
// The longest configuration file taken: room for many thousand controllers.
inline constexpr int64_t kFleetConfigLongest = int64_t(4) << 20;
std::optional<FleetConfig> loadFleetConfig(const std::string &path, std::string &error);
// Parses the text of such a file; source names it in errors.
std::optional<FleetConfig> parseFleetConfig(const std::string &text, const std::string &source, std::string &error);
// trm440-mqtt.ini in the folder of the site configuration; empty when there is none.
std::string defaultFleetConfigPath();
