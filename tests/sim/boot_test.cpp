// The boot loader: the switch in and out with its restart, erase, write, verify
// and read on the flash window, and the dump of what was programmed.
#include "sim_fixture.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

using namespace simtest;

constexpr uint32_t kFlash = 0x08020000;
// The window ends before 0x08020000 + 0x1E0000 = 0x08200000, the first address that is refused
// below.
constexpr size_t kFlashSize = 0x1E0000;

// Seeds 1, 2 and 3 begin with 31, 62 and 93, so blocks of different seeds differ in every byte.
// The values repeat after 256 bytes.
Bytes block(uint8_t seed, size_t size = 256)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(seed * 31 + i);
    return bytes;
}

class SimBootLoader : public SimDeviceTest {
protected:
    // Sends a switch command: 0 and a restart, then asked again, 1.
    void switchWith(uint16_t cmd)
    {
        const auto first = talk(cmd);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->payload, Bytes{0});
        // The restart drops the connection, so a new one is needed before asking again. The answer
        // 1 then means that the controller is already in the wanted state and does not restart.
        EXPECT_TRUE(peer->closedByPeer());
        reconnect();
        const auto again = talk(cmd);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->payload, Bytes{1});
    }

    // Gives 0 when the reply is no error, so a command that wrongly succeeds shows up as a
    // mismatch with the expected code.
    int32_t flashError(uint16_t cmd, const Bytes &payload) { return errorCode(talk(cmd, payload)).value_or(0); }
};

TEST_F(SimBootLoader, RoundTripWithEraseWriteVerifyAndDump)
{
    EXPECT_EQ(talk(0xFF06)->payload, Bytes{1});   // already in the application
    switchWith(0xFF00);
    EXPECT_TRUE(sim->inBootLoader());

    // Two erases of 0x4000 each, at 0x08020000 and 0x08024000. They come first because flash that
    // has not been erased refuses a write.
    for (uint32_t address = kFlash; address < kFlash + 0x8000; address += 0x4000)
        EXPECT_EQ(talk(0xFF01, le32(address) + le32(0x4000))->cmd, 0xFF01);
    EXPECT_EQ(talk(0xFF02, le32(kFlash) + block(1))->cmd, 0xFF02);
    // Starts right after the 256 bytes of the first block. With its 4 address bytes the payload is
    // 1024 bytes long.
    EXPECT_EQ(talk(0xFF02, le32(kFlash + 0x100) + block(2, 1020))->cmd, 0xFF02);
    EXPECT_EQ(talk(0xFF03, le32(kFlash) + block(1))->cmd, 0xFF03);
    EXPECT_EQ(talk(0xFF03, le32(kFlash + 0x100) + block(2, 1020))->cmd, 0xFF03);
    EXPECT_EQ(talk(0xFF04, le32(kFlash + 0x100) + le32(1020))->payload, block(2, 1020));

    // From here on every command must fail. Verify and write both meet block 1, which is still in
    // place: the contents differ for the one, and for the other the flash is not empty.
    EXPECT_EQ(flashError(0xFF03, le32(kFlash) + block(3)), 7);            // differs
    EXPECT_EQ(flashError(0xFF02, le32(kFlash) + block(3)), 8);            // not erased
    EXPECT_EQ(flashError(0xFF01, le32(0x08000000) + le32(0x4000)), 6);    // below the window
    // Starts inside, but 0x081FC000 + 0x8000 = 0x08204000 lies 0x4000 past the end.
    EXPECT_EQ(flashError(0xFF01, le32(0x081FC000) + le32(0x8000)), 6);    // past its end
    // A single byte at the end address is already outside.
    EXPECT_EQ(flashError(0xFF02, le32(0x08200000) + block(1, 1)), 6);
    // The address is valid here; it is the length of 1025 that is refused.
    EXPECT_EQ(flashError(0xFF04, le32(kFlash) + le32(1025)), 6);

    switchWith(0xFF06);
    EXPECT_FALSE(sim->inBootLoader());
    EXPECT_EQ(talk(0x0200)->payload.size(), 4u);

    const Bytes image = sim->flashImage();
    ASSERT_EQ(image.size(), kFlashSize);
    EXPECT_EQ(Bytes(image.begin(), image.begin() + 256), block(1));
    EXPECT_EQ(Bytes(image.begin() + 0x100, image.begin() + 0x100 + 1020), block(2, 1020));
    // The first byte after the second block, at offset 1276, still has the erased value. So the
    // write did not run past its length.
    EXPECT_EQ(image[0x100 + 1020], 0xFF);

    const std::string path = dir.filePath(QStringLiteral("flash.bin")).toStdString();
    ASSERT_TRUE(sim->dumpFlash(path));
    std::ifstream file(path, std::ios::binary);
    EXPECT_EQ(Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()), image);
}

// A failing flash cell: the write of one block is answered as done, but its first
// byte is stored changed, so its verify differs; the other blocks are whole.
TEST_F(SimBootLoader, CorruptedWriteIsFoundByTheVerify)
{
    switchWith(0xFF00);
    SimFaults faults;
    faults.corruptWriteAt = kFlash + 0x100;
    sim->setFaults(faults);
    EXPECT_EQ(talk(0xFF01, le32(kFlash) + le32(0x4000))->cmd, 0xFF01);
    for (uint32_t at = kFlash; at < kFlash + 0x300; at += 0x100)
        EXPECT_EQ(talk(0xFF02, le32(at) + block(uint8_t(at >> 8)))->cmd, 0xFF02) << at;
    EXPECT_EQ(talk(0xFF03, le32(kFlash) + block(uint8_t(kFlash >> 8)))->cmd, 0xFF03);
    EXPECT_EQ(flashError(0xFF03, le32(kFlash + 0x100) + block(uint8_t((kFlash + 0x100) >> 8))), 7);
    EXPECT_EQ(talk(0xFF03, le32(kFlash + 0x200) + block(uint8_t((kFlash + 0x200) >> 8)))->cmd, 0xFF03);
    Bytes stored = block(uint8_t((kFlash + 0x100) >> 8));
    stored[0] ^= 0x01;
    EXPECT_EQ(talk(0xFF04, le32(kFlash + 0x100) + le32(256))->payload, stored);
}

TEST_F(SimBootLoader, ARestartForgetsLevelAndUnlock)
{
    grant(2);
    unlockFactory();
    // Into the boot loader and back, since level and unlock are asked for with commands of the
    // application.
    switchWith(0xFF00);
    switchWith(0xFF06);
    EXPECT_EQ(talk(0x0408)->payload, Bytes{0});
    EXPECT_EQ(talk(0x060E)->payload, Bytes{0});
}

TEST_F(SimBootLoader, AModeStopsWithTheRestart)
{
    grant(1);
    ASSERT_EQ(talk(0x0400, {1})->cmd, 0x0400);
    switchWith(0xFF00);
    switchWith(0xFF06);
    // Mode 1 was accepted before the switch; the status after the way back must report 0.
    EXPECT_EQ(talk(0x0300)->payload, Bytes{0});
}

TEST_F(SimBootLoader, PortRefusesWhileRestarting)
{
    SimOptions options = defaultOptions();
    options.restartSeconds = 0.6;
    startSim(options);
    QElapsedTimer clock;
    // Started before the switch is requested, so the measured time covers the whole restart.
    clock.start();
    ASSERT_EQ(talk(0xFF00)->payload, Bytes{0});
    ASSERT_TRUE(peer->closedByPeer());
    RawTcpPeer early(sim->tcpPort());
    // On a slow machine the restart may be over before this attempt is made, so a refusal is only
    // demanded while less than 500 ms have passed.
    if (clock.elapsed() < 500) {
        EXPECT_FALSE(early.connected());
    }
    reconnect();
    EXPECT_GE(clock.elapsed(), 590);   // the restart's 600 ms, give or take the timer's millisecond
    EXPECT_EQ(talk(0xFF00)->payload, Bytes{1});
}

TEST(SimBootLoaderSerial, SilentOnTheLineWhileRestarting)
{
    SimOptions options;
    options.tcpPort = -1;
    options.serial = true;
    options.restartSeconds = 0.5;
    Simulator sim(options);
    ASSERT_TRUE(sim.start()) << sim.error();
    RawPtyPeer line(sim.serialDevice());
    ASSERT_TRUE(line.opened());
    QElapsedTimer clock;
    clock.start();
    // The answer still arrives before the line goes silent, as it does over TCP. There is no
    // connection to lose here, so the test goes on with the same line.
    ASSERT_EQ(exchange(line, 0xFF00)->payload, Bytes{0});
    line.send(requestFrame(0x0001));
    const Bytes during = line.read(1, 250);
    // The silence only counts if the read ended clearly within the 500 ms of the restart.
    if (clock.elapsed() < 450) {
        EXPECT_TRUE(during.empty());
    }
    // Lets the restart finish with 100 ms to spare. The 1 below then tells that the boot loader is
    // running.
    EXPECT_TRUE(waitUntil([&] { return clock.elapsed() > 600; }, 2000));
    const auto after = exchange(line, 0xFF00);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->payload, Bytes{1});
}

} // namespace
