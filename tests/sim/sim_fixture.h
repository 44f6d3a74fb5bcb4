#pragma once

#include "simulator.h"

#include "raw_peer.h"
#include "support/serial_sim.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace simtest {

// The site configuration the simulator's device tests run with.
inline constexpr uint32_t kTestMultiplier = 0x9E3779B1;
inline constexpr uint32_t kTestAddend = 0x2545F491;
inline const std::string kTestSalt = "QW44";

struct TestSiteConfig {
    bool transform = true;
    bool salt = true;
};

// The value the program sends for a four-digit code.
uint32_t transformedCode(uint32_t code);
// The factory unlock code for the clock bytes the controller reported and a salt.
uint16_t unlockCode(const Bytes &clock, const std::string &salt);

Bytes le16(uint16_t value);
Bytes le32(uint32_t value);
Bytes operator+(Bytes a, const Bytes &b);
uint16_t get16(const Bytes &bytes, size_t at);
uint32_t get32(const Bytes &bytes, size_t at);
float floatOf(const Bytes &bytes);

// A simulator on a free loopback port with a site configuration of its own, and a
// raw TCP peer connected to it.
class SimDeviceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static SimOptions defaultOptions();
    // (Re)starts the simulator with these options and connects a new peer.
    void startSim(const SimOptions &options, TestSiteConfig config = {});
    // A new connection, once the controller takes one again (after a restart).
    void reconnect();

    std::optional<Reply> talk(uint16_t cmd, const Bytes &payload = {});
    float readFloat(uint16_t cmd);
    // Presents the code of that level (1 user, 2 admin) and checks it is granted.
    void grant(int level);
    // Reads the clock and presents the unlock code built from it; checks it is accepted.
    void unlockFactory();

    ScopedEnv env;
    QTemporaryDir dir;
    std::unique_ptr<Simulator> sim;
    std::unique_ptr<RawTcpPeer> peer;
};

} // namespace simtest
