// Every command of the controller over raw frames: the reply's command code and
// payload length, the error replies for wrong lengths and for commands the
// controller does not take in its current state.
#include "device_records.h"
#include "framing.h"

#include "sim_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace simtest;

// Copies the record as it lies in memory, so it suits plain structures only, without pointers or
// members that own something.
template <typename Record>
Bytes bytesOfRecord(const Record &record)
{
    const auto *bytes = reinterpret_cast<const uint8_t *>(&record);
    return {bytes, bytes + sizeof record};
}

struct CommandCase {
    uint16_t cmd;
    Bytes payload;
    // Bytes of payload in the reply, not counting the frame around it.
    size_t replyLength;
};

constexpr uint32_t kFlash = 0x08020000;

// Holds every byte value once, starting at seed and wrapping after 255.
Bytes block(uint8_t seed)
{
    Bytes bytes(256);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(seed + i);
    return bytes;
}

// In order: each command may rely on the ones before it (mode 1 runs when the
// setpoint is stepped, the factory is unlocked before it is written).
std::vector<CommandCase> applicationCases()
{
    // The version reply to 0x0002 is text, so its 3 bytes fit 0.0 and would not fit 3.12. The
    // writes 0x010D and 0x010E succeed only once per simulator, each on a value not yet set. In
    // 0x0502 the last number is the length wanted, which is why 512 bytes come back. 0x0409 and
    // 0x060F answer with one byte whatever the outcome.
    return {
        {0x0000, {}, 7},
        {0x0001, {}, 5},
        {0x0002, {}, 3},
        {0x0003, {}, 5},
        {0x0004, {}, 5},
        {0x000F, {0}, 12},
        {0x0101, {}, 232},
        {0x0100, bytesOfRecord(SimRecords::defaultSettings()), 0},
        {0x010D, le16(2) + le16(1), 0},
        {0x010E, {0x02, 0x54, 0x52, 0x41, 0x23, 0x45}, 0},
        {0x010F, {}, 6},
        {0x0200, {}, 4},
        {0x0201, {}, 8},
        {0x0300, {}, 1},
        {0x0301, {}, 8},
        {0x0302, {}, 4},
        {0x0400, {1}, 0},
        {0x0401, {4, 0}, 0},
        {0x0402, {64}, 0},
        {0x0403, le16(4095), 0},
        {0x0404, le16(250), 0},
        {0x0405, {75}, 0},
        {0x0406, {}, 6},
        {0x0407, {3, 3, 21, 14, 5, 9}, 0},
        {0x0408, {}, 1},
        {0x0409, le32(transformedCode(5678)) + Bytes{2}, 1},
        {0x040A, le16(uint16_t(-1)) + Bytes{1}, 0},
        {0x040B, {}, 0},
        {0x0500, {}, 16},
        {0x0501, le32(1), 32},
        {0x0502, le32(1) + le32(0) + le32(512), 512},
        {0x0503, le32(3), 0},
        {0x040C, {}, 0},
        {0x0600, {}, 40},
        {0x0601, bytesOfRecord(SimRecords::defaultFactory()), 0},
        {0x0602, {}, 0},
        {0x0603, {}, 8},
        {0x0604, le32(0), 0},
        {0x060E, {}, 1},
        {0x060F, le16(0), 1},
        {0x0400, {0}, 0},
    };
}

std::vector<CommandCase> bootLoaderCases()
{
    // Order matters here too: the erase has to precede the write, and the write the verify. 0xFF00
    // only confirms the state with one byte, so the connection lasts for the commands after it.
    return {
        {0x0001, {}, 5},
        {0x0002, {}, 3},
        {0x010F, {}, 6},
        {0xFF00, {}, 1},
        {0xFF01, le32(kFlash) + le32(0x4000), 0},
        {0xFF02, le32(kFlash) + block(1), 0},
        {0xFF03, le32(kFlash) + block(1), 0},
        {0xFF04, le32(kFlash) + le32(256), 256},
    };
}

class SimCommands : public SimDeviceTest {
protected:
    void SetUp() override
    {
        // Replaces the SetUp of the base class, so the directory is checked here as well.
        ASSERT_TRUE(dir.isValid());
        SimOptions options = defaultOptions();
        // An unset version, since 0x010D is refused once one has been written.
        options.hardwareVersion = "0.0";
        options.errors = {3, 17, 250};
        startSim(options);
    }

    void expectAnswers(const std::vector<CommandCase> &cases)
    {
        for (const CommandCase &c : cases) {
            const auto reply = talk(c.cmd, c.payload);
            // Guards the accesses below: without a reply there is nothing to look into, and the
            // rest of the table is left out. An error reply, however, lets the run go on and puts
            // its error number in the message.
            ASSERT_TRUE(reply) << "command " << std::hex << c.cmd;
            EXPECT_EQ(reply->cmd, c.cmd) << "command " << std::hex << c.cmd << ", error " << std::dec
                                         << errorCode(reply).value_or(0);
            EXPECT_EQ(reply->payload.size(), c.replyLength) << "command " << std::hex << c.cmd;
        }
    }

    void enterBootLoader()
    {
        const auto reply = talk(0xFF00);
        ASSERT_TRUE(reply);
        // Zero announces a restart, which ends the connection, so a new one follows at once.
        ASSERT_EQ(reply->payload, Bytes{0});
        reconnect();
    }
};

TEST_F(SimCommands, EveryApplicationCommandAnswersWithItsLength)
{
    // Both are needed: the table contains commands that ask for level 2 and others that ask for
    // the factory unlock.
    grant(2);
    unlockFactory();
    expectAnswers(applicationCases());
}

TEST_F(SimCommands, EveryBootLoaderCommandAnswersWithItsLength)
{
    enterBootLoader();
    expectAnswers(bootLoaderCases());
}

TEST_F(SimCommands, ResetIsAnsweredWithItsOwnCodeAndRestarts)
{
    const auto reply = talk(0xFFFF);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->cmd, 0xFFFF);
    // Unlike the switch to the boot loader, the reset carries no status byte. Its reply has to be
    // out before the connection closes.
    EXPECT_TRUE(reply->payload.empty());
    EXPECT_TRUE(peer->closedByPeer());
    reconnect();
    EXPECT_EQ(talk(0x0001)->cmd, 0x0001);
}

// One byte more than a command takes, and one less where it takes any (two
// less for the password, whose four bytes are the other length it takes).
TEST_F(SimCommands, WrongRequestLengthsGetErrorReplies)
{
    // With level and unlock in hand, error 2 must come from the length and cannot be hidden by
    // error 4 or 5.
    grant(2);
    unlockFactory();
    std::vector<CommandCase> wrong;
    for (const CommandCase &c : applicationCases()) {
        wrong.push_back({c.cmd, c.payload + Bytes{0}, 0});
        // The password request has 5 bytes. One less would be the accepted form without a level,
        // so 3 bytes are sent.
        const ptrdiff_t shorter = c.cmd == 0x0409 ? 2 : 1;
        if (!c.payload.empty())
            wrong.push_back({c.cmd, Bytes(c.payload.begin(), c.payload.end() - shorter), 0});
    }
    for (const CommandCase &c : wrong)
        EXPECT_EQ(errorCode(talk(c.cmd, c.payload)), 2) << "command " << std::hex << c.cmd << " with "
                                                          << std::dec << c.payload.size() << " bytes";
    enterBootLoader();
    // An address without data to write, an address without a size to erase, and a payload for a
    // command that takes none.
    EXPECT_EQ(errorCode(talk(0xFF02, le32(kFlash))), 2);
    EXPECT_EQ(errorCode(talk(0xFF01, le32(kFlash))), 2);
    EXPECT_EQ(errorCode(talk(0xFF06, {0})), 2);
}

TEST_F(SimCommands, UnknownCommandsGetErrorReplies)
{
    // No level has been granted, so an unknown code is reported as such and not as a lack of
    // access. 0xFF05 lies among the boot loader's codes but gets error 1 in the application too.
    for (uint16_t cmd : {0x0005, 0x0102, 0x0504, 0x0605, 0xFF05, 0xFFFE})
        EXPECT_EQ(errorCode(talk(cmd)), 1) << "command " << std::hex << cmd;
}

TEST_F(SimCommands, FlashCommandsOnlyInTheBootLoaderApplicationCommandsOnlyOutside)
{
    // Takes only the flash commands from the table; the others in it are answered in the
    // application as well. Their payloads are well formed, so error 3 is about the state alone.
    for (const CommandCase &c : bootLoaderCases())
        if (c.cmd >= 0xFF01 && c.cmd <= 0xFF04) {
            EXPECT_EQ(errorCode(talk(c.cmd, c.payload)), 3) << "command " << std::hex << c.cmd;
        }
    enterBootLoader();
    // Leaves out the codes up to 0x0004 and 0x010F, which are not bound to the application. No
    // level or unlock is held at this point, yet protected commands such as 0x0601 get error 3:
    // the state is checked before the access.
    for (const CommandCase &c : applicationCases())
        if (c.cmd > 0x0004 && c.cmd != 0x010F) {
            EXPECT_EQ(errorCode(talk(c.cmd, c.payload)), 3) << "command " << std::hex << c.cmd;
        }
}

} // namespace
