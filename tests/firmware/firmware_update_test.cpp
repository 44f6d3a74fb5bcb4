// The firmware update against the simulator's boot loader, over loopback TCP and
// over a pseudo-terminal: what the controller receives, what its flash holds
// afterwards, and every line the procedure reports.
#include "device/serial_open.h"
#include "device/tcp_open.h"
#include "device/connection.h"
#include "device/controller.h"
#include "firmware/firmware_update.h"
#include "firmware/hex_image.h"
#include "firmware/hex_records.h"
#include "firmware/update_view.h"
#include "link/link.h"
#include "platform/profile.h"
#include "platform/rs232.h"
#include "simulator.h"
#include "support/popup_script.h"
#include "support/serial_sim.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace hexrec;

namespace {
using Bytes = std::vector<uint8_t>;

// Port number that SetUp maps to the simulator's serial device, so Dive_InitRS232 reaches the
// simulator instead of real hardware.
constexpr int kSerialPort = 7;
// Command words as requests() puts them together from frame bytes 3 and 4, low byte first: 0xFF01
// travels as 01 FF.
constexpr uint16_t kStartBoot = 0xFF00, kErase = 0xFF01, kWrite = 0xFF02, kVerify = 0xFF03, kExitBoot = 0xFF06;

// The test parameter: each TEST_P below runs once per link. Checks on the number of TCP
// connections apply to Tcp alone and are guarded by it.
enum class Via { Tcp, Serial };

struct Request {
    uint16_t cmd;
    Bytes payload;
};

// Low byte first: 00 80 04 08 gives 0x08048000. The casts come before the shifts so that a top
// byte of 0x80 or more is not shifted into the sign bit of an int. The caller must make sure that
// four bytes exist from at onwards.
uint32_t le32(const Bytes &bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// An Intel HEX file from (address, data) segments, in the order given.
std::string intelFile(const std::vector<std::pair<uint32_t, Bytes>> &segments)
{
    std::string text;
    // No 16-bit upper half can equal this start value, so the first record is preceded by its type
    // 4 record whatever its address.
    unsigned upper = 0x10000;
    for (const auto &[address, data] : segments) {
        for (size_t at = 0; at < data.size(); at += 32) {
            const uint32_t a = address + uint32_t(at);
            // A new type 4 record is due when the upper half changes in either direction.
            // kSegments goes 0x0802, 0x0804, 0x0802 and so gets three of them.
            if ((a >> 16) != upper) {
                upper = a >> 16;
                text += ihexLinear(upper);
            }
            // The last record of a segment may be short: 300 bytes make nine records of 32 and one
            // of 12.
            const size_t n = std::min<size_t>(32, data.size() - at);
            text += ihex(0, a & 0xFFFF, Bytes(data.begin() + long(at), data.begin() + long(at + n)));
        }
    }
    return text + kIhexEnd;
}

// The window as the file stores it.
Bytes windowOf(const std::vector<std::pair<uint32_t, Bytes>> &segments)
{
    // Bytes that no segment covers stay 0xFF, the value erased flash reads as here. Segments must
    // lie inside the window, since the copy has no bounds check; where they overlap, the later one
    // wins.
    Bytes window(kFlashWindowSize, 0xFF);
    for (const auto &[address, data] : segments)
        std::copy(data.begin(), data.end(), window.begin() + (address - kFlashFirst));
    return window;
}

// Joins a running simulator, an open link and an updater whose reports are collected in lines and
// progress. A test writes a file, calls run(), then compares the reports, the recorded requests
// and the simulator's flash.
class FirmwareUpdate : public ::testing::TestWithParam<Via> {
protected:
    // The order matters: the simulator must run before its TCP port and serial device are known,
    // and the link can be opened only then. The requests are cleared last, so that those sent
    // while opening the link do not count in a test.
    void SetUp() override
    {
        setProfile(Profile::V1_22);
        ASSERT_TRUE(dir.isValid());
        UpdateView view;
        // The kind of a line becomes a prefix, so one text comparison checks both: "! " for a
        // failure, "? " for a refusal, nothing for the rest.
        view.line = [this](const std::string &text, UpdateLine kind) {
            lines.push_back(std::string(kind == UpdateLine::Failure ? "! " : kind == UpdateLine::Refusal ? "? " : "") + text);
        };
        // Shares the list with the line callback, which keeps the load text in its true place
        // before the update's own lines.
        view.appendText = [this](const std::string &text) { lines.push_back(text); };
        view.progress = [this](const UpdateProgress &p) { progress.push_back(p); };
        update.setView(view);

        SimOptions options;
        // Port 0 names no fixed port; the number to connect to is asked from the simulator after
        // its start.
        options.tcpPort = 0;
        options.serial = true;
        options.restartSeconds = 0.3;
        sim = std::make_unique<Simulator>(options);
        ASSERT_TRUE(sim->start()) << sim->error();
        env.mapPort(kSerialPort, sim->serialDevice());
        openLink();
        sim->clearRequests();
    }

    // The link is closed while its peer still exists. Left to the destructors, the simulator would
    // go first, because it is declared after the connection.
    void TearDown() override
    {
        connection.close();
        sim.reset();
    }

    // A failed ASSERT in a helper leaves just the helper, so SetUp still runs on to its last line;
    // the test body is then skipped because of the fatal failure.
    void openLink()
    {
        if (GetParam() == Via::Tcp)
            ASSERT_EQ(controller.Dive_InitTCP("127.0.0.1", unsigned(sim->tcpPort()), 5), 0);
        else
            ASSERT_EQ(controller.Dive_InitRS232(kSerialPort, 5), 0);
    }

    // The running number gives each text its own file, which lets a table hold several at once.
    // The file is closed by the QFile destructor on return, so the data is written out before the
    // caller uses the path.
    std::string file(const std::string &text)
    {
        const QString path = dir.filePath(QString("fw%1.hex").arg(files++));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.data(), qint64(text.size()));
        return path.toStdString();
    }

    // Picks the frames of one command out of the simulator's record, in order of arrival. Bytes 3
    // and 4 hold the command, 5 and 6 the payload length, and the payload starts at 7 with two
    // more bytes after it. A payload of 8 bytes thus needs a frame of 17; shorter frames are
    // passed over rather than read beyond their end.
    std::vector<Request> requests(uint16_t cmd) const
    {
        std::vector<Request> found;
        for (const Bytes &frame : sim->requests()) {
            if (frame.size() < 9)
                continue;
            const uint16_t c = uint16_t(frame[3] | frame[4] << 8);
            const size_t len = size_t(frame[5] | frame[6] << 8);
            if (c == cmd && frame.size() >= 9 + len)
                found.push_back({c, Bytes(frame.begin() + 7, frame.begin() + 7 + long(len))});
        }
        return found;
    }

    // Takes the first four payload bytes as an address, so it suits erase, write and verify
    // requests but not commands with a shorter payload.
    std::vector<uint32_t> addresses(uint16_t cmd) const
    {
        std::vector<uint32_t> found;
        for (const Request &r : requests(cmd))
            found.push_back(le32(r.payload, 0));
        return found;
    }

    // A load failure is returned as it is and the controller is not contacted. Both steps use the
    // same small negative numbers: -2 may be a missing file or a failed switch, which is why the
    // tests also look at the reported line.
    int run(const std::string &path, int mode)
    {
        const int loaded = update.readHexFile(path);
        return loaded != 0 ? loaded : update.updateFirmware(controller, connection, mode, LinkChoice{});
    }

    QTemporaryDir dir;
    int files = 0;
    ScopedEnv env;
    // Must stay ahead of controller and connection: members are initialized in declaration order,
    // and both are constructed from this link.
    Link link;
    Controller controller{link};
    Connection connection{link};
    FirmwareUpdater update;
    std::unique_ptr<Simulator> sim;
    std::vector<std::string> lines;
    std::vector<UpdateProgress> progress;
};

// Segments apart from each other, the highest one not last in the file.
const std::vector<std::pair<uint32_t, Bytes>> kSegments = {
    {0x08020000, pattern(300, 1)},
    {0x08047F80, pattern(700, 3)},
    {0x08024010, pattern(40, 5)},
};
}

TEST_P(FirmwareUpdate, WriteThenVerifyProgramsUpToTheHighestAddress)
{
    const std::string path = file(intelFile(kSegments));
    // The connection opened by SetUp is already counted, so later checks compare with this number
    // and not with zero.
    const int accepted = sim->tcpConnectionCount();
    // The file has 300 + 700 + 40 = 1040 bytes, about 0.05 percent of the window, which the load
    // line shows as 0%.
    ASSERT_EQ(run(path, kUpdateWrite), 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"File with 1040 bytes loaded (0%)\n", "Starting boot loader...",
                                               "Erasing flash memory...", "Programing flash memory...",
                                               "Starting application...", "Firmware update successful!"}));
    EXPECT_FALSE(sim->inBootLoader());
    EXPECT_EQ(sim->flashImage(), windowOf(kSegments));

    // The file's last record ends at 0x08024038; its data reaches 0x0804823B.
    std::vector<uint32_t> erased;
    // Erasing runs from the window start without gaps, including blocks that get no data. The span
    // is 0x2823C bytes, a little over ten blocks of 0x4000, so eleven requests are expected, the
    // last at 0x08048000.
    for (uint32_t a = kFlashFirst; a < 0x0804823C; a += 0x4000)
        erased.push_back(a);
    EXPECT_EQ(addresses(kErase), erased);
    for (const Request &r : requests(kErase))
        EXPECT_EQ(le32(r.payload, 4), 0x4000u);
    // Writing goes by aligned blocks of 256 bytes in address order, not file order, and skips
    // blank blocks. The 300 bytes need two blocks, the 40 bytes at 0x08024010 one, and the 700
    // bytes from 0x08047F80 to 0x0804823B four.
    const std::vector<uint32_t> written = {0x08020000, 0x08020100, 0x08024000, 0x08047F00, 0x08048000,
                                           0x08048100, 0x08048200};
    EXPECT_EQ(addresses(kWrite), written);
    // Four address bytes and a full block, even where the file covers part of it, as with the 40
    // bytes in the block at 0x08024000.
    for (const Request &r : requests(kWrite))
        EXPECT_EQ(r.payload.size(), 4u + 256u);
    // In and out of the boot loader, each a restart and a second question.
    EXPECT_EQ(requests(kStartBoot).size(), 2u);
    EXPECT_EQ(requests(kExitBoot).size(), 2u);
    // Both restarts drop the TCP connection, so the way in and the way back cost one new
    // connection each.
    if (GetParam() == Via::Tcp) {
        EXPECT_EQ(sim->tcpConnectionCount(), accepted + 2);
    }

    // Progress: the load steps, then erase and program from 0 up to below 100 while
    // blocks go out, and 100 once the last one is done.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress[0].percent, 10);
    EXPECT_EQ(progress[1].percent, 20);
    // The bound leaves out the last entry, so 100 may appear there and nowhere earlier.
    for (size_t i = 0; i + 1 < progress.size(); ++i)
        EXPECT_LT(progress[i].percent, 100);
    const UpdateProgress &last = progress.back();
    EXPECT_EQ(last.percent, 100);
    EXPECT_EQ(last.stage, UpdateStage::Program);
    // Counts the blocks sent, 7 * 256 = 1792 bytes, and not the 1040 bytes of the file.
    EXPECT_EQ(last.bytesDone, 7 * 256);
    EXPECT_EQ(last.bytesTotal, 7 * 256);

    lines.clear();
    sim->clearRequests();
    // Depends on the write above: the flash now holds the image, so the same seven blocks are
    // compared without any erase.
    ASSERT_EQ(run(path, kUpdateVerify), 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"File with 1040 bytes loaded (0%)\n", "Starting boot loader...",
                                               "Verifying flash memory...", "Starting application...",
                                               "Firmware verify successful!"}));
    EXPECT_EQ(addresses(kVerify), written);
    EXPECT_TRUE(requests(kErase).empty());
    EXPECT_FALSE(sim->inBootLoader());
}

TEST_P(FirmwareUpdate, AnAllBlankFileIsErasedButNothingIsWritten)
{
    // All 1024 bytes equal erased flash, so there is no block worth writing. The erase range still
    // follows the addresses the file covers, and they fit into one block of 0x4000.
    ASSERT_EQ(run(file(intelFile({{0x08020000, Bytes(1024, 0xFF)}})), kUpdateWrite), 0);
    EXPECT_EQ(addresses(kErase), std::vector<uint32_t>{0x08020000});
    EXPECT_TRUE(requests(kWrite).empty());
    EXPECT_EQ(lines.back(), "Firmware update successful!");
}

// A failed verify leaves the controller in its boot loader; the next run finds it
// there and does not restart it.
TEST_P(FirmwareUpdate, VerifyMismatchStaysInTheBootLoaderAndTheNextRunGoesOnFromThere)
{
    const std::string path = file(intelFile(kSegments));
    PopupScript popups;
    // The failing request leads to the question whether to exit; the answer false keeps the
    // program running and lets the update return its result.
    popups.expectConfirm("Error", "Communication error - EXIT program?", false);
    EXPECT_EQ(run(path, kUpdateVerify), -4);
    popups.verify();
    EXPECT_EQ(lines.back(), "! Firmware verify failed! ");
    EXPECT_TRUE(sim->inBootLoader());
    // The first block differs: three attempts at it, nothing after it.
    EXPECT_EQ(addresses(kVerify), std::vector<uint32_t>(3, 0x08020000));
    EXPECT_TRUE(requests(kExitBoot).empty());

    lines.clear();
    sim->clearRequests();
    const int accepted = sim->tcpConnectionCount();
    ASSERT_EQ(run(path, kUpdateWrite), 0);
    // A restart would have taken a second question, as in the plain write test. One request shows
    // that the first answer already reported the boot loader as running.
    EXPECT_EQ(requests(kStartBoot).size(), 1u);
    if (GetParam() == Via::Tcp) {
        EXPECT_EQ(sim->tcpConnectionCount(), accepted + 1);   // only the way back restarts
    }
    EXPECT_EQ(sim->flashImage(), windowOf(kSegments));
    EXPECT_FALSE(sim->inBootLoader());
}

TEST_P(FirmwareUpdate, AControllerThatKeepsRestartingFailsAfterSixAttempts)
{
    // With the answer fixed at {0}, the updater opens the link again and repeats its question
    // until it gives up. That makes six requests and, over TCP, six new connections.
    sim->setReplyOverride(kStartBoot, {0});
    const int accepted = sim->tcpConnectionCount();
    EXPECT_EQ(run(file(intelFile(kSegments)), kUpdateWrite), -2);
    EXPECT_EQ(lines.back(), "! Switching failed! ");
    EXPECT_EQ(requests(kStartBoot).size(), 6u);
    if (GetParam() == Via::Tcp) {
        EXPECT_EQ(sim->tcpConnectionCount(), accepted + 6);
    }
    EXPECT_TRUE(requests(kErase).empty());
    EXPECT_TRUE(link.open()) << "the link was opened again after every answer";
}

// The serial link is opened again quietly: when the controller then fails the
// version probe, the switch fails without asking to exit or reporting the
// controller as not powered.
TEST_P(FirmwareUpdate, QuietSerialReopenStaysQuietWhenTheVersionProbeFails)
{
    if (GetParam() != Via::Serial)
        GTEST_SKIP() << "only the serial re-open is quiet";
    sim->setReplyOverride(kStartBoot, {0});
    SimFaults faults;
    faults.errorReplyCmd = 3;  // the software version of the probe is refused
    faults.errorCode = 9;
    sim->setFaults(faults);
    // No popup is announced here, and the list of shown ones must be empty after the run.
    PopupScript noPopups;
    EXPECT_EQ(run(file(intelFile(kSegments)), kUpdateWrite), -2);
    EXPECT_EQ(lines.back(), "! Switching failed! ");
    EXPECT_TRUE(noPopups.shown().empty());
    // Quiet mode belongs to the re-open and must be lifted on the failing path too, or later
    // errors would go unreported.
    EXPECT_FALSE(link.quiet());
}

// A request the boot loader refuses ends the run at once, with its own line and
// result; the controller stays in its boot loader, and the next Write finishes.
TEST_P(FirmwareUpdate, RefusedEraseOrWriteStaysInTheBootLoaderAndTheNextWriteFinishes)
{
    // The -4 of a refused write is also the result of a failed verify, so the line is what tells
    // them apart. A refused erase has a number of its own.
    const struct {
        uint16_t refused;
        int result;
        const char *line;
    } cases[] = {
        {kErase, -13, "! Erasing flash failed! "},
        {kWrite, -4, "! Firmware write failed! "},
    };
    const std::string path = file(intelFile(kSegments));
    // Each pass ends with the controller back in its application, so the second case starts from
    // the same mode as the first. Its flash already holds the image, yet the write requests are
    // still sent.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        SimFaults faults;
        faults.errorReplyCmd = c.refused;
        faults.errorCode = 9;
        sim->setFaults(faults);
        lines.clear();
        sim->clearRequests();
        PopupScript popups;
        popups.expectConfirm("Error", "Communication error - EXIT program?", false);
        EXPECT_EQ(run(path, kUpdateWrite), c.result);
        popups.verify();
        EXPECT_EQ(lines.back(), c.line);
        EXPECT_EQ(requests(c.refused).size(), 3u) << "three attempts at the first request, nothing after it";
        EXPECT_TRUE(requests(kExitBoot).empty());
        EXPECT_TRUE(sim->inBootLoader());

        // Default faults refuse nothing. The controller is still in its boot loader, and the next
        // run has to start from there.
        sim->setFaults(SimFaults{});
        lines.clear();
        ASSERT_EQ(run(path, kUpdateWrite), 0);
        EXPECT_EQ(lines.back(), "Firmware update successful!");
        EXPECT_EQ(sim->flashImage(), windowOf(kSegments));
        EXPECT_FALSE(sim->inBootLoader());
    }
}

// Programmed, but the controller does not come back into its application: the
// success line stands, then the switch fails.
TEST_P(FirmwareUpdate, FailedSwitchBackFollowsTheSuccessLine)
{
    // Affects the way back alone: entering the boot loader, erasing and writing go normally, so
    // the flash is complete although the run returns -3.
    sim->setReplyOverride(kExitBoot, {0});
    EXPECT_EQ(run(file(intelFile(kSegments)), kUpdateWrite), -3);
    const std::vector<std::string> tail(lines.end() - 3, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Starting application...", "Firmware update successful!",
                                              "! Switching failed! "}));
    EXPECT_EQ(requests(kExitBoot).size(), 6u);
    EXPECT_EQ(sim->flashImage(), windowOf(kSegments));
}

// The progress of one image of 1000 bytes, step by step: the load, one erase
// step, four blocks at 0, 25.6, 51.2 and 76.8 percent (truncated), then full.
TEST_P(FirmwareUpdate, ProgressOfOneKnownImage)
{
    // The percentages are taken of the 1000 image bytes, not of the four whole blocks: 512 of 1000
    // gives 51, where 512 of 1024 would give 50.
    ASSERT_EQ(run(file(intelFile({{0x08020000, pattern(1000, 7)}})), kUpdateWrite), 0);
    std::vector<int> percents;
    for (const UpdateProgress &p : progress)
        percents.push_back(p.percent);
    EXPECT_EQ(percents, (std::vector<int>{10, 20, 0, 0, 0, 25, 51, 76, 100}));
}

// Nothing reaches the controller when the file does not load.
TEST_P(FirmwareUpdate, LoadFailuresReportTheirTextAndSendNothing)
{
    // A good file that two rows spoil with one leading character. The format is chosen by the
    // first character, so a newline or a space there is enough for result 1000.
    const std::string valid = intelFile({{0x08020000, pattern(16, 1)}});
    // Results -1 and -2 appear twice, once for the path and once for the content, and differ by
    // their lines. The file at 0x0801FFF0 ends one byte below the window. In :0100000011EF the
    // bytes before the checksum add up to 0x12, which calls for EE, so EF is wrong by one.
    const struct {
        std::string path;
        int result;
        std::string line;
    } cases[] = {
        {"", -1, "? No file selected!"},
        {dir.filePath("missing.hex").toStdString(), -2,
         "! Cant open file!\n" + dir.filePath("missing.hex").toStdString() + ": cannot be read (No such file or directory)"},
        {file("\n" + valid), 1000, "! Wrong file format found - EXIT"},
        {file(" " + valid), 1000, "! Wrong file format found - EXIT"},
        {file(ihexLinear(0x0801) + ihex(0, 0xFFF0, pattern(16, 1)) + kIhexEnd), 1, "! File dont match chip"},
        {file(ihexLinear(0x0802) + ihex(0, 0, pattern(16, 1))), -1, "! Unexpected EOF"},
        {file(ihexLinear(0x0802) + ":10000000abcdef\n"), -2, "! Hex digit expected"},
        {file(ihex(2, 0, {0x10, 0x00}) + kIhexEnd), -3, "! record type unexpected"},
        {file(ihexLinear(0x0802) + ":0100000011EF\n" + kIhexEnd), -4, "! Checksum error"},
        {file(srec('3', 0x08020000, pattern(16, 1)) + "S9030000FC\n"), 0, "File with 16 bytes loaded (0%)\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        lines.clear();
        EXPECT_EQ(update.readHexFile(c.path), c.result);
        EXPECT_EQ(lines, std::vector<std::string>{c.line});
    }
    // A failed load is not programmed, even over an earlier good one.
    lines.clear();
    // The last row of the table loaded a good file. The empty path must discard that image, or the
    // update below would program a file the user no longer has selected.
    EXPECT_EQ(update.readHexFile(""), -1);
    EXPECT_EQ(update.updateFirmware(controller, connection, kUpdateWrite, LinkChoice{}), -1);
    EXPECT_EQ(lines.back(), "? No firmware file selected!");
    // Covers the whole test: neither the loads nor the refused update may have sent anything.
    EXPECT_EQ(sim->requestCount(), 0);
}

// The lambda turns the parameter into the end of the test name, so a failure shows which link it
// came from.
INSTANTIATE_TEST_SUITE_P(Links, FirmwareUpdate, ::testing::Values(Via::Tcp, Via::Serial),
                         [](const auto &info) { return info.param == Via::Tcp ? "Tcp" : "Serial"; });

// A controller that stays away for seconds while it restarts is waited for: each
// refused connection attempt of the re-open lasts its second.
TEST(FirmwareSwitch, ARestartOfSecondsIsWaitedForOverTcp)
{
    SimOptions options;
    options.tcpPort = 0;
    options.restartSeconds = 3.0;
    Simulator sim(options);
    ASSERT_TRUE(sim.start()) << sim.error();
    Link link;
    Controller controller(link);
    Connection connection(link);
    ASSERT_EQ(controller.Dive_InitTCP("127.0.0.1", unsigned(sim.tcpPort()), 5), 0);
    std::vector<std::string> lines;
    UpdateView view;
    view.line = [&](const std::string &text, UpdateLine) { lines.push_back(text); };
    FirmwareUpdater update(view);
    // The link settings are handed over explicitly here, with the port the running simulator
    // reports.
    LinkChoice choice;
    choice.server = "127.0.0.1";
    choice.tcpPort = unsigned(sim.tcpPort());
    EXPECT_EQ(update.switchMode(controller, connection, kToBootLoader, choice), 0);
    EXPECT_TRUE(sim.inBootLoader());
    // A switch that succeeds adds no line, even after waiting; its result is the sole sign.
    EXPECT_TRUE(lines.empty());
    connection.close();
}

// The load line's percentage is truncated; a file that fills the window is 100%.
TEST(FirmwareLoad, PercentageOfTheWindow)
{
    QTemporaryDir dir;
    std::vector<std::string> texts;
    UpdateView view;
    view.appendText = [&](const std::string &text) { texts.push_back(text); };
    FirmwareUpdater update(view);
    const auto load = [&](size_t count) {
        std::string text = srec('0', 0, {});
        // An S3 record counts its bytes in one byte: 4 for the address, 250 data and 1 checksum
        // make 255, so 250 is the longest step possible.
        for (size_t at = 0; at < count; at += 250)
            text += srec('3', kFlashFirst + uint32_t(at), Bytes(std::min<size_t>(250, count - at), 0x5A));
        QFile f(dir.filePath("fw.s37"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.data(), qint64(text.size()));
        // Closed by hand because the load happens inside this same scope; buffered data would
        // otherwise still be missing from the file.
        f.close();
        texts.clear();
        EXPECT_EQ(update.readHexFile(f.fileName().toStdString()), 0);
        return texts.empty() ? std::string() : texts.back();
    };
    // One percent of 1966080 bytes is 19660.8, so 19660 still shows 0 and 19661 is the first size
    // to show 1.
    EXPECT_EQ(load(19660), "File with 19660 bytes loaded (0%)\n");
    EXPECT_EQ(load(19661), "File with 19661 bytes loaded (1%)\n");
    EXPECT_EQ(load(kFlashWindowSize), "File with 1966080 bytes loaded (100%)\n");
}

// The program hands its stored link settings to the switch, which needs them.
TEST(FirmwareSwitch, MissingLinkSettingsInTheRegistry)
{
    QTemporaryDir dir;
    // Redirects the user settings into the temporary directory. It applies to settings objects
    // created afterwards, so it has to stand before registry and before the call of
    // Connection::stored().
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    Link link;
    Controller controller(link);
    Connection connection(link);
    const QuietMode quiet(link);   // no link: the boot request fails without asking to exit
    std::vector<std::string> lines;
    UpdateView view;
    view.line = [&](const std::string &text, UpdateLine) { lines.push_back(text); };
    FirmwareUpdater update(view);
    QSettings registry(QSettings::NativeFormat, QSettings::UserScope, "QW", "TRM440");
    // The stored mode decides which setting is needed: 1 needs ComPort, 0 needs ServerName. A
    // missing mode or a missing needed setting gives -10, while the other one may be absent.
    const struct {
        int comMode;          // -1: not stored
        bool portStored, serverStored;
        int result;
    } cases[] = {
        {-1, true, true, -10},
        {1, false, true, -10},
        {0, true, false, -10},
        {1, true, false, -3},   // the settings are there; no link is open
        {0, false, true, -3},
    };
    for (const auto &c : cases) {
        registry.clear();
        if (c.comMode >= 0)
            registry.setValue("ComMode", c.comMode);
        if (c.portStored)
            registry.setValue("ComPort", 7);
        if (c.serverStored)
            registry.setValue("ServerName", "controller");
        // Writes the values out before Connection::stored() reads the settings.
        registry.sync();
        lines.clear();
        EXPECT_EQ(update.switchMode(controller, connection, kToBootLoader, Connection::stored()), c.result);
        EXPECT_EQ(lines, std::vector<std::string>{c.result == -10 ? "IP-Adresse nicht gefunden!" : "Switching failed! "});
    }
}

// The estimate extends the time used so far: 25 of 100 in 2 s makes 8 s in all, so 6 are left.
// With nothing done there is no rate and the result is negative, for which the line leaves out the
// time. 3725 s prints as 1:02:05, and the load stage has no line.
TEST(FirmwareProgress, TimeLeftAndTheLine)
{
    EXPECT_LT(estimateSecondsLeft(1.0, 0, 100), 0);
    EXPECT_DOUBLE_EQ(estimateSecondsLeft(2.0, 25, 100), 6.0);
    EXPECT_DOUBLE_EQ(estimateSecondsLeft(2.0, 100, 100), 0.0);
    EXPECT_EQ(describeProgress({UpdateStage::Program, 5, 12800, 1966080, 42}),
              "Programming 12800 / 1966080 bytes, 0:42 left");
    EXPECT_EQ(describeProgress({UpdateStage::Erase, 0, 0, 16384, -1}), "Erasing 0 / 16384 bytes");
    EXPECT_EQ(describeProgress({UpdateStage::Verify, 50, 1, 2, 3725}), "Verifying 1 / 2 bytes, 1:02:05 left");
    EXPECT_EQ(describeProgress({UpdateStage::Load, 10}), "");
}
