#pragma once

#include "framing.h"

#include <cstdint>
#include <string>
#include <vector>

// What the simulated controller knows about itself.
struct SimDevice {
    std::string identity;
    std::string softwareVersion;
    std::string hardwareVersion;
    std::string bootVersion;
    std::string notice;
    float pressure = 1013.25f;    // mbar
    float setpoint = 100.0f;      // mbar
};

struct SimReply {
    uint16_t cmd = 0;
    std::vector<uint8_t> payload;
};

// Error code of the reply to a command the controller does not know.
constexpr int32_t kSimUnknownCommand = 1;

// The controller's answer to a request addressed to it.
SimReply handleSimCommand(SimDevice &device, const SimFrame &request);

// Reply with command 0xFFFF carrying code as a little-endian int32.
SimReply simErrorReply(int32_t code);
