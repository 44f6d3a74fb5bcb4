// The log files view against the simulator: the list, downloads into text log
// files in both profiles, what a bad sample or header does, and deletion.

#include "app/current_link.h"
#include "app/log_files_view.h"
#include "app/panels.h"
#include "app/uir.h"
#include "device/log_files.h"
#include "link/link.h"
#include "ui/ui.h"
#include "support/app_harness.h"
#include "support/log_samples.h"

#include <QDir>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
using Bytes = std::vector<uint8_t>;

// The defaulted comparison lets a whole vector of requests be compared at once, so order, offsets
// and lengths are all checked by one EXPECT_EQ.
struct BlockRequest {
    uint32_t number, offset, count;
    bool operator==(const BlockRequest &) const = default;
};

// Reads four bytes with the lowest first, so {2, 0, 0, 0} gives 2. There is no bounds check: the
// caller must have at + 4 bytes.
uint32_t u32(const Bytes &bytes, size_t at)
{
    // The top byte is widened to uint32_t before the shift, because shifting an int by 24 could
    // run into its sign bit.
    return uint32_t(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24);
}

class LogFilesView : public ::testing::Test {
protected:
    // The program connected over TCP to a controller with its three earlier log files.
    void startConnected(Profile profile = Profile::V1_22)
    {
        ASSERT_TRUE(dir.isValid());
        app.useProfile(profile);
        // ComMode 0 goes with the TCP setup here. The address comes from tcpController(), so the
        // simulator has to be set up before ServerName can be written, and both come before
        // start().
        app.setRegistryNumber("ComMode", 0);
        app.setRegistryNumber("ComPort", 1);
        const std::string address = app.tcpController();
        app.setRegistryText("ServerName", address);
        ASSERT_EQ(app.start({address}), 0);
        ASSERT_EQ(tcpConnected(), 1);
    }

    Simulator &sim() { return app.controller(); }

    void openView()
    {
        app.chooseMenu(MENUBAR_LOGFILES);
        ASSERT_TRUE(app.panelVisible(panels.logfiles));
    }

    int rows() const
    {
        // Starting at -1 keeps a failed call from passing for an empty table.
        int count = -1;
        EXPECT_EQ(GetNumTableRows(panels.logfiles, LOGFILES_TABLE, &count), 0);
        return count;
    }

    // Columns and rows count from 1, while the arrays in logList count from 0: row 3 belongs to
    // headers[2] and numbers[2]. The columns are date, mode, interval and samples.
    std::string cell(int column, int row) const
    {
        std::string text;
        EXPECT_EQ(GetTableCellVal(panels.logfiles, LOGFILES_TABLE, MakePoint(column, row), text), 0);
        return text;
    }

    void chooseRow(int row) { SetActiveTableCell(panels.logfiles, LOGFILES_TABLE, MakePoint(1, row)); }

    // Picks the recorded requests with this command and returns their payloads in the order of
    // sending. The command stands in bytes 3 and 4, low byte first. Seven bytes come before the
    // payload and two after it, so a 9-byte frame gives an empty payload and shorter ones are
    // skipped.
    std::vector<Bytes> payloadsOf(uint16_t cmd)
    {
        std::vector<Bytes> payloads;
        for (const Bytes &frame : sim().requests())
            if (frame.size() >= 9 && (frame[3] | frame[4] << 8) == cmd)
                payloads.emplace_back(frame.begin() + 7, frame.end() - 2);
        return payloads;
    }

    std::vector<BlockRequest> blockRequests()
    {
        std::vector<BlockRequest> blocks;
        // A block request carries three 32-bit numbers, which makes 12 payload bytes: file number,
        // byte offset and byte count.
        for (const Bytes &payload : payloadsOf(kCmdGetLogFile))
            blocks.push_back({u32(payload, 0), u32(payload, 4), u32(payload, 8)});
        return blocks;
    }

    // Adds the file, lists it and saves it through "write" into name; returns the path.
    QString downloadNewFile(const SimLogFile &file, const QString &name)
    {
        // The file has to be in the simulator before the view opens, since opening reads the list.
        // It then stands in the last row, which is why rows() picks it.
        sim().addLogFile(file);
        openView();
        chooseRow(rows());
        const QString path = dir.filePath(name);
        // The answer must be scripted before the button is committed, because the file dialog
        // opens inside that call.
        app.popups.expect(PopupKind::FileSelect, "Save log file", "*.trl", 1, path.toStdString());
        // Drops the list and header requests made by openView(), so that blockRequests()
        // afterwards sees the download alone.
        sim().clearRequests();
        app.commit(panels.logfiles, LOGFILES_Lesen);
        app.popups.verify();
        return path;
    }

    AppHarness app;
    QTemporaryDir dir;
};

// A file with a fixed date and time, so the text written from it can be compared byte for byte:
// year 26 appears as 2026-12-14 - 13:30:05. The type is left at the default of SimLogFile; a test
// for the older type sets it afterwards.
SimLogFile fileOf(Bytes data)
{
    SimLogFile file;
    file.mode = 3;
    file.interval = 2;
    file.year = 26, file.month = 12, file.day = 14, file.hour = 13, file.minute = 30, file.second = 5;
    file.data = std::move(data);
    return file;
}
}

TEST_F(LogFilesView, PanelAsTheFormDefinesIt)
{
    startConnected();
    std::string text;
    GetCtrlVal(panels.logfiles, LOGFILES_TEXTMSG, text);
    EXPECT_EQ(text, "Log Files");
    GetCtrlAttribute(panels.logfiles, LOGFILES_TABLE, ATTR_LABEL_TEXT, text);
    EXPECT_EQ(text, "Log File Lis__t");
    // The double underscores belong to the label text as the attribute returns it, so they have to
    // be in the expected strings too.
    const std::pair<int, const char *> buttons[] = {
        {LOGFILES_getList, "__get list"}, {LOGFILES_Lesen, "__write"}, {LOGFILES_deleteLog, "delete"}};
    for (const auto &[control, label] : buttons) {
        GetCtrlAttribute(panels.logfiles, control, ATTR_LABEL_TEXT, text);
        EXPECT_EQ(text, label);
    }
    auto *table = qobject_cast<QTableWidget *>(ControlWidget(panels.logfiles, LOGFILES_TABLE));
    ASSERT_NE(table, nullptr);
    QStringList titles;
    for (int column = 0; column < table->columnCount(); ++column)
        titles << table->horizontalHeaderItem(column)->text();
    EXPECT_EQ(titles, QStringList({"Date / Time", "Mode", "Interval [sec]", "Samples"}));
    EXPECT_NE(PanelWidget(panels.logfiles)->layout(), nullptr);
}

TEST_F(LogFilesView, Profile115LabelsTheButtonRead)
{
    startConnected(Profile::V1_15);
    std::string text;
    // The same control carries "__write" in profile 1.22; only the label is compared here, not
    // what the button does.
    GetCtrlAttribute(panels.logfiles, LOGFILES_Lesen, ATTR_LABEL_TEXT, text);
    EXPECT_EQ(text, "__read");
}

TEST_F(LogFilesView, MenuShowsTheListAndKeepsPolling)
{
    startConnected();
    // The timer is switched off by hand first. Otherwise the check below would also pass if the
    // menu never touched it.
    SetCtrlAttribute(panels.meas, MEAS_TIMER, ATTR_ENABLED, 0);
    openView();
    EXPECT_FALSE(app.panelVisible(panels.meas));
    EXPECT_TRUE(app.timerEnabled(panels.meas, MEAS_TIMER));
    EXPECT_FALSE(app.timerEnabled(panels.test, TEST_TIMER));
    // The simulator's earlier runs: a day before it started.
    ASSERT_EQ(rows(), 3);
    EXPECT_EQ(logList.count, 3);
    EXPECT_EQ(cell(2, 1), "1");
    EXPECT_EQ(cell(3, 1), "5");
    EXPECT_EQ(cell(4, 1), "300");
    EXPECT_EQ(cell(1, 2).substr(0, 2), "20");
    // The date takes the first ten characters, so the rest from position 10 is the time. Only the
    // time is compared exactly, because the date depends on the day of the run.
    EXPECT_EQ(cell(1, 2).substr(10), " - 13:30:00");
    EXPECT_EQ(cell(4, 3), "120");
}

TEST_F(LogFilesView, ListHoldsAtMost64Files)
{
    startConnected();
    // With the three earlier files this makes 70, six more than the list takes. The mode holds the
    // loop index, so a row can be traced back to the file it shows.
    for (int i = 0; i < 67; ++i) {
        SimLogFile file = fileOf({});
        file.mode = uint8_t(i);
        sim().addLogFile(file);
    }
    sim().clearRequests();
    openView();
    EXPECT_EQ(payloadsOf(kCmdGetLogList).size(), 1u);
    // One header request per listed file: the files past the 64th are not even asked about.
    EXPECT_EQ(payloadsOf(kCmdGetLogInfo).size(), 64u);
    EXPECT_EQ(rows(), 64);
    EXPECT_EQ(logList.count, 64);
    EXPECT_EQ(logList.numbers[63], 64u);
    // Row 64 shows the 61st added file (three earlier ones come first).
    EXPECT_EQ(cell(2, 64), "60");
}

TEST_F(LogFilesView, DeletingEveryFileLeavesAnEmptyTable)
{
    startConnected();
    openView();
    ASSERT_EQ(rows(), 3);
    sim().clearRequests();
    chooseRow(2);
    app.commit(panels.logfiles, LOGFILES_deleteLog);
    ASSERT_EQ(payloadsOf(kCmdDeleteLogFile).size(), 1u);
    // The payload is the file number, low byte first, not a row index. The two are equal here only
    // because nothing has been deleted yet.
    EXPECT_EQ(payloadsOf(kCmdDeleteLogFile)[0], (Bytes{2, 0, 0, 0}));
    ASSERT_EQ(rows(), 2);
    // The remaining files keep their numbers, so row 2 now stands for file 3. Code that used the
    // row as the number would address the wrong file from here on.
    EXPECT_EQ(logList.numbers[1], 3u);
    // Deletes from the bottom: first row 2, which leaves one row, then row 1, which leaves none.
    for (int left = 2; left > 0; --left) {
        chooseRow(left);
        app.commit(panels.logfiles, LOGFILES_deleteLog);
        EXPECT_EQ(rows(), left - 1);
    }
    EXPECT_EQ(logList.count, 0);
    // None left: the list reads as empty, and write and delete do nothing.
    EXPECT_EQ(getLogFileList(), 0);
    sim().clearRequests();
    app.commit(panels.logfiles, LOGFILES_getList);
    app.commit(panels.logfiles, LOGFILES_Lesen);
    app.commit(panels.logfiles, LOGFILES_deleteLog);
    EXPECT_EQ(rows(), 0);
    // The single request is the one from "get list". With no files there is no header to ask for,
    // and the other two buttons send nothing.
    EXPECT_EQ(sim().requestCount(), 1);
}

TEST_F(LogFilesView, ARowIsCurrentAfterEveryRefresh)
{
    startConnected();
    openView();
    ASSERT_EQ(rows(), 3);
    // This local hides the fixture's cell() for the rest of the test, so table texts cannot be
    // read through it here.
    Point cell;
    GetActiveTableCell(panels.logfiles, LOGFILES_TABLE, &cell);
    EXPECT_EQ(cell.y, 1) << "the first row after opening";
    chooseRow(3);
    app.commit(panels.logfiles, LOGFILES_deleteLog);
    ASSERT_EQ(rows(), 2);
    GetActiveTableCell(panels.logfiles, LOGFILES_TABLE, &cell);
    EXPECT_EQ(cell.y, 2) << "the deleted last row's place, clamped";
    chooseRow(1);
    app.commit(panels.logfiles, LOGFILES_getList);
    GetActiveTableCell(panels.logfiles, LOGFILES_TABLE, &cell);
    EXPECT_EQ(cell.y, 1) << "the row the user was on";
    sim().clearRequests();
    // No row is chosen before this on purpose: the current row left by the refresh has to be
    // enough.
    app.commit(panels.logfiles, LOGFILES_deleteLog);
    EXPECT_EQ(payloadsOf(kCmdDeleteLogFile).size(), 1u) << "delete acts on the current row without a click";
}

TEST_F(LogFilesView, BlocksOf512AndTheIncompleteLastSampleLeftOut)
{
    startConnected();
    // A sample takes 8 bytes, so 163 of them are 1304 bytes. Cutting to 1300 leaves 162 whole
    // samples (1296 bytes) and 4 bytes of the last one. Those 4 bytes are still downloaded, as 512
    // + 512 + 276 = 1300, but give no line.
    Bytes data = logRun(163);
    data.resize(1300);
    const QString path = downloadNewFile(fileOf(data), "run.trl");
    const uint32_t number = logList.numbers[logList.count - 1];
    EXPECT_EQ(blockRequests(),
              (std::vector<BlockRequest>{{number, 0, 512}, {number, 512, 512}, {number, 1024, 276}}));
    const QList<QByteArray> lines = fileBytes(path).split('\n');
    // Five header lines, 162 samples, and one empty piece that split() returns after the final
    // line end.
    ASSERT_EQ(lines.size(), 5 + 162 + 1);
    EXPECT_EQ(lines[3], "Samples: 162");
    EXPECT_EQ(lines[5], "1000.0\t50.0\t0\t0x00");
    EXPECT_EQ(lines[166], "983.9\t50.0\t60\t0xA1");
    EXPECT_EQ(lines[167], "");
    int percent = -1;
    GetCtrlVal(panels.logfiles, LOGFILES_progress, &percent);
    EXPECT_EQ(percent, 100);
}

TEST_F(LogFilesView, EmptyLogGivesTheHeaderLinesOnly)
{
    startConnected();
    const QString path = downloadNewFile(fileOf({}), "empty.trl");
    // With no data there is nothing to request, yet the file is still created and gets its five
    // header lines.
    EXPECT_TRUE(blockRequests().empty());
    EXPECT_EQ(fileBytes(path), "TR441 log file from 2026-12-14 - 13:30:05\nMode 3\nIntervall: 2 sec\nSamples: 0\n"
                               "Pressure [mbar]\tSetpoint [mbar]\tSpeed [%]\tIO-State\n");
}

TEST_F(LogFilesView, TextFilesOfBothProfilesAsWrittenByHand)
{
    struct Case {
        Profile profile;
        SimLogFile file;
        const char *golden;
    };
    // The samples include the ends of the ranges, such as 0, 255 and 65535, where a wrong width or
    // sign in the conversion would show in the text.
    SimLogFile current = fileOf(joined({logSample(10, 9995, 0, 100), logSample(0, 10130, 1000, 0),
                                        logSample(0xFF, 5, 65535, 255)}));
    // Profile 1.15 reads the files of the older types, in its own layout.
    SimLogFile older = fileOf(
        joined({oldLogSample(10, 999, 45), oldLogSample(0, 0, 0), oldLogSample(0x81, 1013, 100)}));
    older.type = 1;
    older.mode = 2;
    older.interval = 10;
    older.year = 26, older.month = 1, older.day = 9, older.hour = 7, older.minute = 5, older.second = 0;
    const Case cases[] = {
        {Profile::V1_22, current, "golden/log_profile_1_22.trl"},
        {Profile::V1_15, older, "golden/log_profile_1_15.trl"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.golden);
        // Each case runs its own program in its own profile; the fixture's app is not started in
        // this test. The fixture's chooseRow() can still be used, because it reaches the table
        // through the shared panels and not through app.
        AppHarness harness;
        harness.useProfile(c.profile);
        harness.setRegistryNumber("ComMode", 0);
        harness.setRegistryNumber("ComPort", 1);
        const std::string address = harness.tcpController();
        harness.setRegistryText("ServerName", address);
        ASSERT_EQ(harness.start({address}), 0);
        // Comes after the three earlier files, hence row 4 below.
        harness.controller().addLogFile(c.file);
        harness.chooseMenu(MENUBAR_LOGFILES);
        chooseRow(4);
        // A name typed without the extension gets it.
        const QString path = dir.filePath(QString::number(int(c.profile)) + "-golden");
        harness.popups.expect(PopupKind::FileSelect, "Save log file", "*.trl", 1, path.toStdString());
        harness.commit(panels.logfiles, LOGFILES_Lesen);
        harness.popups.verify();
        const QByteArray expected = fileBytes(besideSource(__FILE__, c.golden));
        // Without this check, an empty golden file and an empty download would compare as equal.
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(fileBytes(path + ".trl"), expected);
    }
}

TEST_F(LogFilesView, OldFileTypeIsNotDownloaded)
{
    startConnected();
    openView();
    chooseRow(3);
    sim().clearRequests();
    app.popups.expectMessage("Error", "Old file type!");
    app.commit(panels.logfiles, LOGFILES_Lesen);
    app.popups.verify();
    // The type is known from the header already held in logList, so the refusal needs no exchange
    // with the controller.
    EXPECT_EQ(sim().requestCount(), 0);
    // Called directly, nothing is written either.
    app.popups.expectMessage("Error", "Old file type!");
    const std::string path = dir.filePath("old.trl").toStdString();
    // Row 3 lists 120 samples, and at 8 bytes each that is the 960 passed here. The function
    // checks the type itself and does not depend on the button's check.
    EXPECT_EQ(Dive_GetLogFile(logList.headers[2], logList.numbers[2], 960, path), kLogOldType);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
}

// Profile 1.15 knows only the older sample layout: a current-type file read in it
// would give wrong numbers, so it is refused, before a file name is asked for.
TEST_F(LogFilesView, Profile115RefusesCurrentTypeFiles)
{
    const std::string refusal = "New file type!\nThis log file holds samples of the current format (type 2), which\n"
                                "PC-Program TRM440 V1.15 cannot read. Download it with TR441 (tr441).";
    startConnected(Profile::V1_15);
    openView();
    // The precondition of the test: row 1 must be of the current type, or a refusal would prove
    // nothing about it.
    ASSERT_EQ(logList.headers[0].type, kLogCurrentType);
    chooseRow(1);
    sim().clearRequests();
    app.popups.expectMessage("Error", refusal);
    app.commit(panels.logfiles, LOGFILES_Lesen);
    app.popups.verify();
    EXPECT_EQ(sim().requestCount(), 0);

    app.popups.expectMessage("Error", refusal);
    const std::string path = dir.filePath("current.trl").toStdString();
    // The size is 300 samples of 8 bytes. The result differs from kLogOldType, so a caller can
    // tell the two refusals apart.
    EXPECT_EQ(Dive_GetLogFile(logList.headers[0], logList.numbers[0], 2400, path), kLogNewType);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
    EXPECT_EQ(sim().requestCount(), 0);
}

TEST_F(LogFilesView, CancelledFileSelectionDownloadsNothing)
{
    startConnected();
    openView();
    chooseRow(1);
    sim().clearRequests();
    // The 0 answers the dialog as cancelled, so no path is given.
    app.popups.expect(PopupKind::FileSelect, "Save log file", "*.trl", 0);
    app.commit(panels.logfiles, LOGFILES_Lesen);
    EXPECT_EQ(sim().requestCount(), 0);
}

TEST_F(LogFilesView, BadSampleStopsTheDownloadAndIsReported)
{
    struct Case {
        const char *name;
        Bytes bad;
        int result;
        const char *reason;
    };
    // Marker 0x55 under a CRC-8 that fits it; the marker is tested first, so a
    // wrong marker with a wrong CRC is -2 too.
    Bytes wrongBoth = sealedSample({0x55, 0, 1, 0, 1, 0, 1});
    // Byte 7 holds the checksum of a sample. Flipping all its bits makes sure that it no longer
    // fits.
    wrongBoth[7] ^= 0xFF;
    Bytes wrongCrc = logSample(1, 100, 100, 1);
    // A single flipped bit is enough to fail the checksum, while the marker stays right.
    wrongCrc[7] ^= 0x01;
    const Case cases[] = {
        {"marker", sealedSample({0x55, 0, 1, 0, 1, 0, 1}), kLogBadMarker, "wrong sample marker"},
        {"both", wrongBoth, kLogBadMarker, "wrong sample marker"},
        {"crc", wrongCrc, kLogBadCrc, "wrong sample checksum"},
    };
    startConnected();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // 70 good samples, so the bad one lies in the second block.
        Bytes data = logRun(70);
        // 70 samples take 560 bytes, so the bad one starts 48 bytes into the second block. The
        // five good ones after it make 76 in all and must not reach the file: the download does
        // not skip a bad sample and carry on.
        data.insert(data.end(), c.bad.begin(), c.bad.end());
        const Bytes more = logRun(5);
        data.insert(data.end(), more.begin(), more.end());
        const uint32_t number = sim().addLogFile(fileOf(data));
        // Rereads the list without opening the view. The files of earlier cases remain in the
        // simulator, so the new one is the last entry.
        getLogFileList();
        const int entry = logList.count - 1;
        ASSERT_EQ(logList.numbers[entry], number);
        const QString path = dir.filePath(QString(c.name) + ".trl");
        app.popups.expectMessage("Error", "Log file incomplete!\nThe download stopped at sample 71 of 76 ("
                                              + std::string(c.reason) + ").\n70 samples are in "
                                              + path.toStdString());
        EXPECT_EQ(Dive_GetLogFile(logList.headers[entry], number, int32_t(data.size()), path.toStdString()),
                  c.result);
        app.popups.verify();
        // The samples before the bad one stay in the file.
        EXPECT_EQ(fileBytes(path).count('\n'), 5 + 70);
    }
}

TEST_F(LogFilesView, DownloadThatCannotCreateItsFileIsReported)
{
    startConnected();
    openView();
    // The folder is missing in a fresh temporary directory, so creating the file has to fail.
    const std::string path = dir.filePath("no-such-folder/run.trl").toStdString();
    app.popups.expectMessage("Error", "Cannot create log file!\n" + path);
    EXPECT_EQ(Dive_GetLogFile(logList.headers[0], logList.numbers[0], 2400, path), -1);
}

// A header that cannot be read stops the refresh: the list says once that it is
// incomplete, and a row without its header is refused by name, in both profiles (in
// 1.15 an empty header would pass for a file of the old type).
class LogFilesInBothProfiles : public LogFilesView, public ::testing::WithParamInterface<Profile> {};

TEST_P(LogFilesInBothProfiles, BadHeaderStopsTheRefreshAndItsRowsAreRefused)
{
    startConnected(GetParam());
    openView();
    struct Case {
        Bytes header;
        int result;
    };
    // A 32-byte header with the right marker 0xA1 and type 2 in byte 10. The checksum in bytes 24
    // and 25 stays zero and does not fit, which makes this the bad checksum case.
    Bytes header(32, 0);
    header[0] = 0xA1;
    header[10] = 2;
    Bytes badMarker = header;
    badMarker[0] = 0xA2;
    // The last reply is one byte short of 32; it counts as a short reply although its first byte
    // is the right marker.
    const Case cases[] = {{header, kLogBadCrc}, {badMarker, kLogBadMarker}, {Bytes(31, 0xA1), kLogShortReply}};
    for (const Case &c : cases) {
        // The override answers each header request, so the refresh already fails at row 1. That is
        // why the message names rows 1 to 3.
        sim().setReplyOverride(kCmdGetLogInfo, c.header);
        app.popups.expectMessage("Error", "The log file list is incomplete: the header of row 1 could not "
                                               "be read, so rows 1 to 3 show no file.\nPress \"get list\" to read "
                                               "the list again.");
        EXPECT_EQ(getLogFileList(), c.result);
        app.popups.verify();
        // The rows are there, none filled.
        EXPECT_EQ(rows(), 3);
        // openView() had filled this cell, so an empty text also shows that the failed refresh
        // removed the old contents.
        EXPECT_EQ(cell(1, 1), "");
    }
    // A row without a header is no file to download: nothing is asked, written or sent.
    chooseRow(2);
    sim().clearRequests();
    app.popups.expectMessage(
        "Error", "Row 2 shows no file: its header could not be read.\nPress \"get list\" to read the list again.");
    app.commit(panels.logfiles, LOGFILES_Lesen);
    app.popups.verify();
    EXPECT_TRUE(payloadsOf(kCmdGetLogFile).empty());
    // No file has been created in the directory, not even an empty one.
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}
// The lambda names the two runs after their profile; without it they would be numbered 0 and 1.
INSTANTIATE_TEST_SUITE_P(Profiles, LogFilesInBothProfiles, ::testing::Values(Profile::V1_22, Profile::V1_15),
                         [](const auto &info) { return info.param == Profile::V1_15 ? "V1_15" : "V1_22"; });

// A header reply longer than 32 bytes gives its first 32, as a block reply does.
TEST_F(LogFilesView, HeaderRepliesLongerThanAskedUseTheirFirstBytes)
{
    startConnected();
    openView();
    Bytes header(32, 0);
    header[0] = 0xA1;
    header[10] = 2;
    // Computed while bytes 24 and 25 are still zero, then stored there with the low byte first.
    const uint16_t crc = logHeaderCrc(header.data());
    header[24] = uint8_t(crc);
    header[25] = uint8_t(crc >> 8);
    // Eight bytes too many, 40 in all. They come after the checksum is stored and must have no
    // effect on the result.
    header.insert(header.end(), 8, 0x55);
    sim().setReplyOverride(kCmdGetLogInfo, header);
    EXPECT_EQ(getLogFileList(), 0);
    EXPECT_EQ(rows(), 3);
    EXPECT_NE(cell(1, 1), "");
}

// A block reply longer than asked for gives its first bytes; a shorter one is refused.
TEST_F(LogFilesView, BlockRepliesLongerThanAskedUseTheirFirstBytes)
{
    startConnected();
    // 64 samples are exactly 512 bytes, so the whole file is one block request.
    const uint32_t number = sim().addLogFile(fileOf(logRun(64)));
    getLogFileList();
    const int entry = logList.count - 1;
    // 520 bytes instead of 512. The extra sample must not be written: the file ends up with 64
    // sample lines.
    sim().setReplyOverride(kCmdGetLogFile, logRun(65));
    const std::string longer = dir.filePath("longer.trl").toStdString();
    EXPECT_EQ(Dive_GetLogFile(logList.headers[entry], number, 512, longer), 0);
    EXPECT_EQ(fileBytes(QString::fromStdString(longer)).count('\n'), 5 + 64);

    // 504 bytes instead of 512. The block is refused as a whole, so its 63 good samples are not
    // used and the message says 0 samples.
    sim().setReplyOverride(kCmdGetLogFile, logRun(63));
    const std::string shorter = dir.filePath("shorter.trl").toStdString();
    app.popups.expectMessage("Error", "Log file incomplete!\nThe download stopped at sample 1 of 64 (wrong block "
                                      "length).\n0 samples are in " + shorter);
    EXPECT_EQ(Dive_GetLogFile(logList.headers[entry], number, 512, shorter), kLogShortReply);
    app.popups.verify();
}

TEST_F(LogFilesView, SaveDialogAllowsNewFolders)
{
    startConnected();
    openView();
    chooseRow(1);
    std::vector<PopupRequest> asked;
    // Replaces the harness's script for one call in order to look at the dialog's options, which
    // the script does not compare here.
    const PopupHandler script = SetPopupHandler([&](const PopupRequest &request) {
        asked.push_back(request);
        return PopupAnswer{};
    });
    app.commit(panels.logfiles, LOGFILES_Lesen);
    // The script has to be put back before "asked" goes out of scope, because the temporary
    // handler refers to it.
    SetPopupHandler(script);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Save log file");
    EXPECT_TRUE(asked[0].file.restrictExtension);
    EXPECT_TRUE(asked[0].file.allowMakeDirectory);
}

TEST_F(LogFilesView, ProgressFollowsTheBlocks)
{
    startConnected();
    const uint32_t number = sim().addLogFile(fileOf(logRun(163)));
    getLogFileList();
    const int entry = logList.count - 1;
    std::vector<std::pair<int32_t, int32_t>> told;
    const std::string path = dir.filePath("progress.trl").toStdString();
    // The file holds 1304 bytes but 1300 are asked for, so the total reported is the size passed
    // in.
    EXPECT_EQ(Dive_GetLogFile(logList.headers[entry], number, 1300, path,
                              [&](int32_t done, int32_t total) { told.emplace_back(done, total); }),
              0);
    // One report at 0 before the first block, then one after each block. The last step is 276
    // bytes, so it ends at 1300 and not at 1536.
    EXPECT_EQ(told, (std::vector<std::pair<int32_t, int32_t>>{{0, 1300}, {512, 1300}, {1024, 1300}, {1300, 1300}}));
}

TEST_F(LogFilesView, ControllerThatStopsAnsweringLeavesTheOldFileAsItWas)
{
    startConnected();
    openView();
    chooseRow(2);
    const QString path = dir.filePath("cut.trl");
    SimFaults silent;
    silent.silent = true;
    // The failed exchange asks its exit question (Enter: No) before the report.
    app.popups.expect(PopupKind::FileSelect, "Save log file", "*.trl", 1, path.toStdString())
        .expectConfirm("Error", "Communication error - EXIT program?", false)
        .expectMessage("Error", "Log file not saved!\nThe download stopped at sample 1 of 700 (no answer from the "
                                "controller).\nNothing was written to " + path.toStdString());
    // The earlier file must exist before the download starts, as the test is about what happens to
    // it.
    ASSERT_TRUE(writeBytes(path, "an earlier download\n"));
    // The controller falls silent only now; the list had to be read first so that row 2 has a
    // header and its 700 samples.
    sim().setFaults(silent);
    app.commit(panels.logfiles, LOGFILES_Lesen);
    app.popups.verify();
    EXPECT_EQ(fileBytes(path), "an earlier download\n");
    // Hidden files are listed too, so a temporary file left behind by the failed download would be
    // noticed. Unlike a bad sample after good ones, this failure leaves nothing new on disk.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"cut.trl"});
}
