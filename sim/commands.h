#pragma once

#include "framing.h"

#include <cstdint>
#include <vector>

struct SimDevice;

struct SimReply {
    uint16_t cmd = 0;
    std::vector<uint8_t> payload;
    bool restart = false;   // the controller restarts once this reply is out
};

// Codes of the error reply (command 0xFFFF); never 0.
enum SimErrorCode : int32_t {
    kSimUnknownCommand = 1,
    kSimBadLength = 2,        // request payload of a length the command does not take
    kSimWrongState = 3,       // boot-loader command in the application or the other way round,
                              // or a setpoint command in a mode without a setpoint to change
    kSimAccessDenied = 4,     // access level too low
    kSimFactoryLocked = 5,    // factory unlock missing
    kSimBadArgument = 6,      // a value out of range, an unknown mode, an impossible date
    kSimVerifyFailed = 7,     // flash differs from the bytes sent
    kSimNotErased = 8,        // flash write over bytes that hold data
    kSimNoSuchLog = 9,
    kSimAlreadySet = 10,      // MAC address or hardware version, writable once
};

// The controller's answer to a request addressed to it.
SimReply handleSimCommand(SimDevice &device, const SimFrame &request);

// Reply with command 0xFFFF carrying code as a little-endian int32.
SimReply simErrorReply(int32_t code);
