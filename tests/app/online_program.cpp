/*
 * Runs the program against a simulated controller and lets a test check it from two sides: the
 * request frames the controller received and the values in the user interface controls. Both start
 * functions write the site configuration and registry values and create the controller before the
 * program starts, so the start-up finds them in place. Failed expectations here are recorded
 * without ending the test, so the helpers still return a value.
 */
#include "online_program.h"

#include "ui/ui.h"


#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {
constexpr int kSerialPort = 2;

void prepare(AppHarness &app, const OnlineStart &how)
{
    app.writeSiteConfig(how.siteConfig);
    // An empty optional leaves AdminMode unwritten, which differs from writing 0.
    if (how.adminMode)
        app.setRegistryNumber("AdminMode", *how.adminMode);
}

// The command is 16 bits, low byte first: bytes 0x34, 0x12 at offsets 3 and 4 give 0x1234. Shorter
// frames give -1, which no real command can equal.
int commandOf(const std::vector<uint8_t> &frame) { return frame.size() >= 5 ? frame[3] | frame[4] << 8 : -1; }
}

Simulator &startOnSerial(AppHarness &app, const OnlineStart &how)
{
    prepare(app, how);
    app.setRegistryNumber("ComMode", 1);
    app.setRegistryNumber("ComPort", kSerialPort);
    Simulator &sim = app.serialController(kSerialPort, how.controller);
    // Test mode passes "2" and "T"; otherwise the list stays empty and the port comes from the
    // registry alone.
    std::vector<std::string> arguments;
    if (how.testMode)
        arguments = {std::to_string(kSerialPort), "T"};
    EXPECT_EQ(app.start(arguments), 0);
    return sim;
}

std::string startOnTcp(AppHarness &app, const OnlineStart &how)
{
    prepare(app, how);
    // The controller must exist first, because its address is what goes into ServerName.
    const std::string server = app.tcpController(how.controller);
    app.setRegistryNumber("ComMode", 0);
    app.setRegistryText("ServerName", server);
    EXPECT_EQ(app.start(), 0);
    return server;
}

std::vector<int> requestedCommands(const Simulator &sim)
{
    std::vector<int> commands;
    for (const std::vector<uint8_t> &frame : sim.requests())
        commands.push_back(commandOf(frame));
    return commands;
}

int requestsOf(const Simulator &sim, int command)
{
    const std::vector<int> commands = requestedCommands(sim);
    return int(std::count(commands.begin(), commands.end(), command));
}

std::vector<uint8_t> lastPayloadOf(const Simulator &sim, int command)
{
    constexpr size_t kHeaderEnd = 7;
    constexpr size_t kCrcSize = 2;
    std::vector<uint8_t> payload;
    // Later matches overwrite earlier ones. A 12-byte frame yields the 3 bytes at offsets 7 to 9;
    // a 9-byte frame yields an empty payload, the same result as no match.
    for (const std::vector<uint8_t> &frame : sim.requests())
        if (commandOf(frame) == command && frame.size() >= kHeaderEnd + kCrcSize)
            payload.assign(frame.begin() + kHeaderEnd, frame.end() - kCrcSize);
    return payload;
}

std::string writeFactoryFile(const QTemporaryDir &dir, const FactoryRecord &record)
{
    // The name is fixed, so a second call with the same directory replaces the first file.
    const std::string path = dir.filePath(QStringLiteral("factory.rec")).toStdString();
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char *>(&record), sizeof record);
    return path;
}

FactoryRecord readFactoryFile(const std::string &path)
{
    FactoryRecord record{};
    std::ifstream file(path, std::ios::binary);
    // Reading the whole file exposes one that is too long as well as too short; on a mismatch the
    // zeroed record is returned.
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.size(), sizeof record) << path;
    if (bytes.size() == sizeof record)
        std::memcpy(&record, bytes.data(), sizeof record);
    return record;
}

std::vector<std::string> textBoxLines(int panel, int control)
{
    int count = 0;
    EXPECT_EQ(GetNumTextBoxLines(panel, control, &count), 0);
    // A negative count would become a huge size_t, so it is clamped to 0.
    std::vector<std::string> lines(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        GetTextBoxLine(panel, control, i, lines[size_t(i)]);
    return lines;
}

std::string ctrlText(int panel, int control)
{
    std::string text;
    EXPECT_EQ(GetCtrlVal(panel, control, text), 0);
    return text;
}

int ctrlInt(int panel, int control)
{
    int value = -1;
    EXPECT_EQ(GetCtrlVal(panel, control, &value), 0);
    return value;
}

double ctrlDouble(int panel, int control)
{
    double value = -1;
    EXPECT_EQ(GetCtrlVal(panel, control, &value), 0);
    return value;
}

bool ctrlDimmed(int panel, int control)
{
    int dimmed = -1;
    EXPECT_EQ(GetCtrlAttribute(panel, control, ATTR_DIMMED, &dimmed), 0);
    return dimmed != 0;
}
