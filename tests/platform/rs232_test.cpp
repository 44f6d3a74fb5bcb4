/*
 * Exercises a serial port object against a pseudo-terminal, and the mapping from port numbers to
 * device paths without one. The fixture publishes the slave's path through an environment
 * variable, opens the port by number, and then reads and writes the master end as the device
 * would. Results are checked twice where it matters: by the return value and by the error
 * indicator that the last operation left behind. The mapping tests change the process environment,
 * so each variable they set is removed again at the end.
 */
#include "platform/rs232.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {
// Numbers above 96 have no default device, so this one leads nowhere but to the pseudo-terminal
// set in the environment.
constexpr int kPort = 201;

std::string envName(int port) { return "TRM440_COM" + std::to_string(port); }

// A pseudo-terminal whose slave side is reachable as COM<kPort>; the test plays
// the device on the master side.
class Rs232PtyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[128] = {};
        // openpty writes the slave's path into name; the variable must hold it before the port is
        // opened by number.
        ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        setenv(envName(kPort).c_str(), name, 1);
        ASSERT_EQ(port.OpenComConfig(kPort, "", 38400, kParityNone, 8, 1, 128, 128), 0);
        // Short enough that tests which expect a time-out finish quickly.
        ASSERT_EQ(port.SetComTime(0.2), 0);
    }
    // Also runs after tests that closed the port or the descriptors themselves. A second CloseCom
    // only returns an error, and close(-1) fails without touching another descriptor.
    void TearDown() override
    {
        port.CloseCom();
        unsetenv(envName(kPort).c_str());
        close(slave);
        close(master);
    }

    void deviceSends(const std::string &bytes)
    {
        // A failed assertion leaves only this helper, not the calling test, which then goes on.
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // What the device received, waiting up to 2 s for count bytes.
    std::string deviceReceives(size_t count)
    {
        std::string got;
        while (got.size() < count) {
            // The 2 s start anew for each chunk. On a time-out or read error the bytes collected
            // so far are returned, and the caller's comparison fails on the short string.
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 2000) <= 0)
                break;
            char chunk[256];
            const ssize_t n = read(master, chunk, sizeof chunk);
            if (n <= 0)
                break;
            got.append(chunk, size_t(n));
        }
        return got;
    }
    // Waits (bounded) until the port has count bytes queued.
    void awaitQueued(int count)
    {
        // 200 rounds of 10 ms make about 2 s.
        for (int i = 0; i < 200 && port.GetInQLen() < count; ++i)
            usleep(10000);
        ASSERT_GE(port.GetInQLen(), count);
    }

    int master = -1;
    int slave = -1;
    SerialPort port;
};

TEST_F(Rs232PtyTest, BytesTravelBothWaysUnchanged)
{
    // The length is given because the frame contains zero bytes, at which a plain literal would
    // end. 0x11 and 0x13 are the XON and XOFF characters, which a line with software flow control
    // would swallow.
    const std::string frame("\x02\x10\x00\x01\x00\x00\x00\x7b\x56\x11\x13\xff", 12);
    EXPECT_EQ(port.ComWrt(frame.data(), int(frame.size())), int(frame.size()));
    EXPECT_EQ(port.GetRs232Err(), 0);
    EXPECT_EQ(deviceReceives(frame.size()), frame);

    deviceSends(frame);
    // The first byte is taken alone and the other 11 as a block, so both reads must draw on the
    // same stream without losing or repeating a byte.
    EXPECT_EQ(port.ComRdByte(), 0x02);
    char rest[11] = {};
    EXPECT_EQ(port.ComRd(rest, 11), 11);
    EXPECT_EQ(port.GetRs232Err(), 0);
    EXPECT_EQ(std::string(rest, 11), frame.substr(1));
}

TEST_F(Rs232PtyTest, ReadsEndAtTheTimeOut)
{
    EXPECT_EQ(port.ComRdByte(), kRs232Timeout);
    EXPECT_EQ(port.GetRs232Err(), kRs232Timeout);

    deviceSends("ab");
    char buffer[4] = {};
    // A partial read returns the 2 bytes it has, not an error code; only the indicator tells that
    // the other 2 never came.
    EXPECT_EQ(port.ComRd(buffer, 4), 2);
    EXPECT_EQ(port.GetRs232Err(), kRs232Timeout);
    EXPECT_EQ(std::string(buffer, 2), "ab");

    // A later success clears the indicator.
    deviceSends("c");
    EXPECT_EQ(port.ComRdByte(), 'c');
    EXPECT_EQ(port.GetRs232Err(), 0);
}

TEST_F(Rs232PtyTest, FlushInQDropsEverythingPending)
{
    deviceSends("trace line\r\n");
    // All 12 bytes must have arrived before the flush, or a late one would be read in place of the
    // X.
    awaitQueued(12);
    EXPECT_EQ(port.FlushInQ(), 0);
    EXPECT_EQ(port.GetInQLen(), 0);
    deviceSends("X");
    EXPECT_EQ(port.ComRdByte(), 'X');
}

TEST_F(Rs232PtyTest, FlushInQDropsBytesNotYetFetchedFromTheSystem)
{
    deviceSends("unseen");
    // Gives the bytes time to arrive without asking the port for its queue length, since that call
    // could already fetch them.
    usleep(50000);
    EXPECT_EQ(port.FlushInQ(), 0);
    EXPECT_EQ(port.ComRdByte(), kRs232Timeout);
}

TEST_F(Rs232PtyTest, OpeningAnOpenPortAgainReplacesIt)
{
    // The device allows one user at a time, so this only succeeds when the first
    // handle was closed.
    EXPECT_EQ(port.OpenCom(kPort, ""), 0);
    deviceSends("z");
    // Set again after the reopening, so the test does not depend on the earlier time-out surviving
    // it.
    EXPECT_EQ(port.SetComTime(0.2), 0);
    EXPECT_EQ(port.ComRdByte(), 'z');
}

// Another port of the same number is a port of its own: it cannot take the
// device away, and the first goes on working.
TEST_F(Rs232PtyTest, ASecondPortOfTheSameNumberLeavesTheFirstAlone)
{
    SerialPort second;
    EXPECT_EQ(second.OpenComConfig(kPort, "", 38400, kParityNone, 8, 1, 128, 128), kRs232CannotOpen);
    EXPECT_EQ(second.openProblem().kind, SerialOpenFailure::Busy);
    EXPECT_EQ(port.GetRs232Err(), 0);
    // The failed open leaves the second object closed, so it has nothing to release.
    EXPECT_EQ(second.CloseCom(), kRs232PortNotOpen);
    deviceSends("q");
    EXPECT_EQ(port.ComRdByte(), 'q');
}

TEST_F(Rs232PtyTest, AVanishedDeviceIsAnErrorNotAWait)
{
    // Far longer than the failure should take. A port that merely waited would end with the
    // time-out code after 30 s.
    port.SetComTime(30.0);
    close(slave);
    close(master);
    // TearDown closes these again; by then the old numbers could belong to other descriptors.
    slave = master = -1;
    EXPECT_EQ(port.ComRdByte(), kRs232ReadFailed);
    EXPECT_EQ(port.GetRs232Err(), kRs232ReadFailed);
}

TEST_F(Rs232PtyTest, ClosedPortRefusesEveryOperation)
{
    EXPECT_EQ(port.CloseCom(), 0);
    char byte = 0;
    // A braced list is evaluated from left to right and completely before the loop starts, so all
    // seven calls are made on the closed port, and the indicator checked afterwards is what they
    // left.
    for (int result : {port.ComWrt("x", 1), port.ComRd(&byte, 1), port.ComRdByte(), port.FlushInQ(),
                       port.GetInQLen(), port.SetComTime(1.0), port.CloseCom()}) {
        EXPECT_EQ(result, kRs232PortNotOpen);
    }
    EXPECT_EQ(port.GetRs232Err(), kRs232PortNotOpen);
}

TEST(Rs232Ports, DefaultDeviceForEachNumber)
{
    struct Case {
        int port;
        const char *device;
    };
    // The cases sit on the edges of three blocks of 32 numbers, each counting its devices from 0:
    // port 64 is 64 - 33 = 31 in the ttyUSB block, port 96 is 96 - 65 = 31 in the ttyACM block.
    // Numbers outside 1 to 96 give an empty path.
    const Case cases[] = {
        {0, ""},           {1, "/dev/ttyS0"},    {32, "/dev/ttyS31"},  {33, "/dev/ttyUSB0"},
        {64, "/dev/ttyUSB31"}, {65, "/dev/ttyACM0"}, {96, "/dev/ttyACM31"}, {97, ""},
        {255, ""},         {256, ""},            {-1, ""},
    };
    for (const Case &c : cases) {
        unsetenv(envName(c.port).c_str());
        EXPECT_EQ(SerialDeviceForPort(c.port), c.device) << "COM" << c.port;
    }
}

TEST(Rs232Ports, EnvironmentOverridesOneNumber)
{
    setenv(envName(5).c_str(), "/dev/pts/77", 1);
    // An empty value is an override too: it takes away the default, which would be /dev/ttyS5 for
    // port 6.
    setenv(envName(6).c_str(), "", 1);
    setenv(envName(200).c_str(), "/tmp/adapter", 1);
    EXPECT_EQ(SerialDeviceForPort(5), "/dev/pts/77");
    EXPECT_EQ(SerialDeviceForPort(6), "");
    EXPECT_EQ(SerialDeviceForPort(200), "/tmp/adapter");
    // A neighbouring number without a variable keeps its default.
    EXPECT_EQ(SerialDeviceForPort(4), "/dev/ttyS3");
    for (int port : {5, 6, 200})
        unsetenv(envName(port).c_str());
}

TEST(Rs232Ports, OpenFailuresAndTheirTexts)
{
    setenv(envName(6).c_str(), "", 1);
    struct Case {
        int port;
        std::string device;
        int parity;
        int error;
        const char *text;
    };
    // Numbers outside 1 to 255 are invalid, while a valid number without a device cannot be
    // opened. The last two cases share a missing device, so the bad parity of 9 must win over the
    // failure to open.
    const Case cases[] = {
        {0, "", kParityNone, kRs232InvalidPort, "Invalid port number"},
        {256, "", kParityNone, kRs232InvalidPort, "Invalid port number"},
        {6, "", kParityNone, kRs232CannotOpen, "Unable to open port"},
        {120, "", kParityNone, kRs232CannotOpen, "Unable to open port"},
        {7, "/nonexistent/tty", kParityNone, kRs232CannotOpen, "Unable to open port"},
        {7, "/nonexistent/tty", 9, kRs232InvalidParameter, "Invalid parameter"},
    };
    for (const Case &c : cases) {
        SerialPort port;
        EXPECT_EQ(port.OpenComConfig(c.port, c.device, 38400, c.parity, 8, 1, 128, 128), c.error) << c.port;
        EXPECT_EQ(port.GetRs232Err(), c.error);
        EXPECT_EQ(GetRS232ErrorString(port.GetRs232Err()), c.text);
    }
    EXPECT_EQ(GetRS232ErrorString(kRs232Timeout), "Timeout error");
    EXPECT_EQ(GetRS232ErrorString(kRs232PortNotOpen), "Port is not open");
    unsetenv(envName(6).c_str());
}
}
