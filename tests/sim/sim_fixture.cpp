/*
 * Gives each device test a running simulator, a site configuration file and a connected TCP peer,
 * plus helpers to build and read payload bytes. startSim writes the file, points the environment
 * variable at it, starts the simulator and connects; a test may call it again to replace both.
 * talk carries the exchanges, and grant and unlockFactory use it with the same constants that went
 * into the file, so both sides compute the same codes.
 */
#include "sim_fixture.h"

#include "framing.h"

#include <QThread>

#include <cstring>
#include <fstream>

namespace simtest {

// Unsigned arithmetic wraps at 32 bits, and the wrapped value is the one sent.
uint32_t transformedCode(uint32_t code)
{
    return code * kTestMultiplier + kTestAddend;
}

// The CRC runs over the clock bytes first and the salt after them; another order gives another
// code.
uint16_t unlockCode(const Bytes &clock, const std::string &salt)
{
    Bytes buffer = clock;
    buffer.insert(buffer.end(), salt.begin(), salt.end());
    return simCrc16(buffer.data(), buffer.size());
}

Bytes le16(uint16_t value)
{
    return {uint8_t(value), uint8_t(value >> 8)};
}

Bytes le32(uint32_t value)
{
    return {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
}

Bytes operator+(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The low byte comes first, so FF 0F gives 4095. at() throws on a payload that is too short.
uint16_t get16(const Bytes &bytes, size_t at)
{
    return uint16_t(bytes.at(at) | bytes.at(at + 1) << 8);
}

uint32_t get32(const Bytes &bytes, size_t at)
{
    // The high half is widened before the shift; as a promoted int it could overflow from 0x8000
    // on.
    return uint32_t(get16(bytes, at)) | uint32_t(get16(bytes, at + 2)) << 16;
}

// A payload of any other size gives 0, so the caller has to check the size itself.
float floatOf(const Bytes &bytes)
{
    float value = 0;
    if (bytes.size() == 4)
        std::memcpy(&value, bytes.data(), 4);
    return value;
}

void SimDeviceTest::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    startSim(defaultOptions());
}

void SimDeviceTest::TearDown()
{
    peer.reset();
    sim.reset();
}

SimOptions SimDeviceTest::defaultOptions()
{
    SimOptions options;
    options.tcpPort = 0;
    options.restartSeconds = 0.2;
    return options;
}

void SimDeviceTest::startSim(const SimOptions &options, TestSiteConfig config)
{
    peer.reset();
    sim.reset();
    const std::string path = dir.filePath(QStringLiteral("trm440.ini")).toStdString();
    // The file is written anew at each start, so a section switched off in config is really
    // absent.
    std::ofstream file(path, std::ios::trunc);
    if (config.transform)
        file << "[password]\nTransformMultiplier=" << kTestMultiplier << "\nTransformAddend=" << kTestAddend << "\n";
    if (config.salt)
        file << "[factory]\nUnlockSalt=" << kTestSalt << "\n";
    // Closed before the simulator is built, so that the text is flushed by then.
    file.close();
    env.set("TRM440_CONFIG", path);
    sim = std::make_unique<Simulator>(options);
    ASSERT_TRUE(sim->start()) << sim->error();
    reconnect();
}

void SimDeviceTest::reconnect()
{
    // A connect can succeed before the simulator has accepted it. The count taken beforehand lets
    // the last wait see the new connection.
    const int accepted = sim->tcpConnectionCount();
    ASSERT_TRUE(waitUntil(
        [&] {
            peer = std::make_unique<RawTcpPeer>(sim->tcpPort());
            if (peer->connected())
                return true;
            QThread::msleep(20);
            return false;
        },
        3000));
    ASSERT_TRUE(waitUntil([&] { return sim->tcpConnectionCount() > accepted; }));
}

std::optional<Reply> SimDeviceTest::talk(uint16_t cmd, const Bytes &payload)
{
    return exchange(*peer, cmd, payload);
}

float SimDeviceTest::readFloat(uint16_t cmd)
{
    const auto reply = talk(cmd);
    EXPECT_TRUE(reply && reply->cmd == cmd && reply->payload.size() == 4) << "command " << cmd;
    return reply ? floatOf(reply->payload) : 0.0f;
}

// A failed ASSERT ends only this function; the calling test goes on.
void SimDeviceTest::grant(int level)
{
    const uint32_t code = level == 2 ? 5678 : 1234;
    const auto reply = talk(0x0409, le32(transformedCode(code)) + Bytes{uint8_t(level)});
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->payload, Bytes{uint8_t(level)});
}

void SimDeviceTest::unlockFactory()
{
    const auto clock = talk(0x0406);
    ASSERT_TRUE(clock && clock->payload.size() == 6);
    const auto reply = talk(0x060F, le16(unlockCode(clock->payload, kTestSalt)));
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->payload, Bytes{1});
}

} // namespace simtest
