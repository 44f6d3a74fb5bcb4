// The firmware update pop-up driven as a user would: File > Firmware update,
// Select, Write, Verify, Exit and the close box, against the simulator over TCP.
#include "app/current_link.h"
#include "app/panels.h"
#include "app/uir.h"
#include "firmware/hex_image.h"
#include "support/refused_files.h"
#include "firmware/hex_records.h"
#include "link/link.h"
#include "ui/ui.h"
#include "support/app_harness.h"
#include "online_program.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace hexrec;

namespace {
const char *const kFileTitle = "Firmware file";
const char *const kFilter = "*.hex";

// Copies the whole message box, oldest line first, so a test can compare the full history or just
// the last line.
std::vector<std::string> stateLines()
{
    int count = 0;
    GetNumTextBoxLines(panels.update, UPDATE_state, &count);
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        std::string line;
        GetTextBoxLine(panels.update, UPDATE_state, i, line);
        lines.push_back(line);
    }
    return lines;
}

int slide()
{
    // Starts at -1, which is no slide position, so a value that was never filled in cannot pass
    // for 0.
    int value = -1;
    GetCtrlVal(panels.update, UPDATE_NUMERICSLIDE, &value);
    return value;
}

int slideColour()
{
    int colour = -1;
    GetCtrlAttribute(panels.update, UPDATE_NUMERICSLIDE, ATTR_FILL_COLOR, &colour);
    return colour;
}

std::string text(int control)
{
    std::string value;
    GetCtrlVal(panels.update, control, value);
    return value;
}

// Every test gets its own application, controller and temporary folder; start() must run before
// the other helpers, since they work on the open program and its folder.
class UpdatePopup : public ::testing::Test {
protected:
    void start(Profile profile)
    {
        ASSERT_TRUE(dir.isValid());
        app.useProfile(profile);
        SimOptions options;
        options.restartSeconds = 0.3;
        // The controller has to exist first: the address returned here goes into both the registry
        // and the start argument.
        const std::string server = app.tcpController(options);
        app.setRegistryNumber("ComMode", 0);
        app.setRegistryText("ServerName", server);
        ASSERT_EQ(app.start({server}), 0);
        ASSERT_EQ(tcpConnected(), 1);
    }

    // Opened without text mode, so the bytes reach the disk unchanged. The file is closed when the
    // function returns, before the program reads it through the returned path.
    std::string firmwareFile(const std::string &name, const std::string &content)
    {
        const QString path = dir.filePath(QString::fromStdString(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content.data(), qint64(content.size()));
        return path.toStdString();
    }

    void select(const std::string &path)
    {
        // The answer is queued before the commit because the dialog is answered while the commit
        // runs; verify() then checks that it was really asked for.
        app.popups.expect(PopupKind::FileSelect, kFileTitle, kFilter, 1, path);
        app.commit(panels.update, UPDATE_select);
        app.popups.verify();
    }

    // Two segments 64 KiB apart.
    std::string image()
    {
        // The linear records set the upper 16 address bits, so the data lands at 0x08020000 (32
        // bytes) and 0x08030010 (16 bytes), 48 bytes in all.
        return ihexLinear(0x0802) + ihex(0, 0, pattern(32, 1)) + ihexLinear(0x0803) + ihex(0, 0x10, pattern(16, 2))
               + kIhexEnd;
    }

    std::vector<uint8_t> window()
    {
        // Gaps between the segments must read 0xFF, so the window starts out filled with it.
        std::vector<uint8_t> bytes(kFlashWindowSize, 0xFF);
        const auto a = pattern(32, 1), b = pattern(16, 2);
        std::copy(a.begin(), a.end(), bytes.begin());
        // 0x08030010 lies 0x10010 above the window's start at 0x08020000.
        std::copy(b.begin(), b.end(), bytes.begin() + 0x10010);
        return bytes;
    }

    AppHarness app;
    QTemporaryDir dir;
};
}

TEST_F(UpdatePopup, SelectWriteVerifyAndExit)
{
    start(Profile::V1_22);
    ASSERT_TRUE(app.timerEnabled(panels.meas, MEAS_TIMER));
    app.chooseMenu(MENUBAR_FILE_UPDATE);
    EXPECT_TRUE(app.panelVisible(panels.update));
    // Both polling timers stand still while the pop-up is open; the measuring timer must run again
    // after Exit.
    EXPECT_FALSE(app.timerEnabled(panels.meas, MEAS_TIMER));
    EXPECT_FALSE(app.timerEnabled(panels.test, TEST_TIMER));
    EXPECT_EQ(slide(), 0);

    // Nothing chosen yet: the note, and no progress, failed or not.
    app.commit(panels.update, UPDATE_write);
    EXPECT_EQ(stateLines(), std::vector<std::string>{"No file selected!"});
    EXPECT_EQ(slide(), 0);
    EXPECT_EQ(slideColour(), MakeColor(0, 255, 0));

    // Cancelled: nothing changes.
    app.popups.expect(PopupKind::FileSelect, kFileTitle, kFilter, 0);
    // The 0 stands for a cancelled dialog, so no path is passed.
    app.commit(panels.update, UPDATE_select);
    app.popups.verify();
    EXPECT_EQ(text(UPDATE_file), "");

    const std::string path = firmwareFile("fw.hex", image());
    select(path);
    EXPECT_EQ(text(UPDATE_file), path);
    EXPECT_EQ(stateLines().size(), 1u) << "profile 1.22 reads the file only when it is used";

    app.commit(panels.update, UPDATE_write);
    // The box is appended to, never cleared, so the note from the first attempt is still its first
    // line.
    const std::vector<std::string> written = {"No file selected!",
                                              "File with 48 bytes loaded (0%)",
                                              "Starting boot loader...",
                                              "Erasing flash memory...",
                                              "Programing flash memory...",
                                              "Starting application...",
                                              "Firmware update successful!"};
    EXPECT_EQ(stateLines(), written);
    // Compares the whole window, so a byte written outside the two segments fails the test as
    // well.
    EXPECT_EQ(app.controller().flashImage(), window());
    EXPECT_FALSE(app.controller().inBootLoader());
    // Done: the bar is full and green.
    EXPECT_EQ(slide(), 100);
    EXPECT_EQ(slideColour(), MakeColor(0, 255, 0));
    // rfind with position 0 tests for a prefix only, so text after the count may vary. The total
    // is 512, not the 48 bytes of the file.
    EXPECT_EQ(text(UPDATE_transfer).rfind("Programming 512 / 512 bytes", 0), 0u) << text(UPDATE_transfer);

    app.commit(panels.update, UPDATE_verify);
    EXPECT_EQ(stateLines().back(), "Firmware verify successful!");

    app.commit(panels.update, UPDATE_exit);
    EXPECT_FALSE(app.panelVisible(panels.update));
    EXPECT_TRUE(app.timerEnabled(panels.meas, MEAS_TIMER));
}

// After a successful update the application is read back (Messages shows the version
// it now runs); a stage that fails leaves no count of bytes on the transfer line.
TEST_F(UpdatePopup, ReadsTheNewVersionBackAndClearsTheTransferAfterAFailure)
{
    start(Profile::V1_22);
    const auto messages = [] {
        std::string shown;
        GetCtrlVal(panels.panel, PANEL_TEXTBOX, shown);
        return shown;
    };
    ASSERT_EQ(messages().find(" SV9.87"), std::string::npos);
    app.chooseMenu(MENUBAR_FILE_UPDATE);
    select(firmwareFile("fw.hex", image()));
    const std::string newVersion = "9.87";
    app.controller().setReplyOverride(3, std::vector<uint8_t>(newVersion.begin(), newVersion.end()));
    app.commit(panels.update, UPDATE_write);
    ASSERT_EQ(stateLines().back(), "Firmware update successful!");
    EXPECT_NE(messages().find(" SV9.87"), std::string::npos) << messages();

    // Another image: its first block does not match the flash.
    select(firmwareFile("other.hex", ihexLinear(0x0802) + ihex(0, 0, pattern(32, 7)) + kIhexEnd));
    app.popups.expectConfirm("Error", "Communication error - EXIT program?", false);
    app.commit(panels.update, UPDATE_verify);
    app.popups.verify();
    EXPECT_EQ(stateLines().back(), "Firmware verify failed! ");
    EXPECT_EQ(text(UPDATE_transfer), "");
}

TEST_F(UpdatePopup, Profile115ReadsTheFileWhenItIsChosen)
{
    start(Profile::V1_15);
    app.chooseMenu(MENUBAR_FILE_UPDATE);
    app.commit(panels.update, UPDATE_verify);
    // This profile words the note differently from 1.22, which says "No file selected!".
    EXPECT_EQ(stateLines(), std::vector<std::string>{"No firmware file selected!"});
    EXPECT_EQ(slide(), 0);
    EXPECT_EQ(slideColour(), MakeColor(0, 255, 0));

    select(firmwareFile("fw.hex", image()));
    EXPECT_EQ(stateLines().back(), "File with 48 bytes loaded (0%)");
    // Loading alone already moves the bar to 20, whereas profile 1.22 loads nothing until Write.
    EXPECT_EQ(slide(), 20);
    app.commit(panels.update, UPDATE_write);
    EXPECT_EQ(stateLines().back(), "Firmware update successful!");
    EXPECT_EQ(app.controller().flashImage(), window());

    // A selection that does not load leaves nothing to program.
    select(firmwareFile("bad.hex", "S1 broken\n"));
    EXPECT_EQ(stateLines().back(), "Hex digit expected");
    app.controller().clearRequests();
    app.commit(panels.update, UPDATE_write);
    EXPECT_EQ(stateLines().back(), "No firmware file selected!");
    // The refusal comes before any traffic: not one request reaches the controller.
    EXPECT_EQ(app.controller().requestCount(), 0);

    // The close box must restore the measuring timer just as Exit does.
    app.closePanel(panels.update);
    EXPECT_FALSE(app.panelVisible(panels.update));
    EXPECT_TRUE(app.timerEnabled(panels.meas, MEAS_TIMER));
}

// The dialog offers firmware files only: a file of another kind is never taken.
TEST_F(UpdatePopup, FileDialogIsRestrictedToHexFiles)
{
    start(Profile::V1_22);
    app.chooseMenu(MENUBAR_FILE_UPDATE);
    std::vector<PopupRequest> asked;
    const std::string notes = firmwareFile("notes.txt", "not firmware");
    // Replaces the scripted answers with a handler that records the request and insists on a .txt
    // file. The previous handler is kept so it can be put back.
    const PopupHandler script = SetPopupHandler([&](const PopupRequest &request) {
        asked.push_back(request);
        return PopupAnswer{VAL_EXISTING_FILE_SELECTED, notes};
    });
    app.commit(panels.update, UPDATE_select);
    // Put back before the test ends, because the lambda refers to the local variables asked and
    // notes.
    SetPopupHandler(script);
    // Stops here if no dialog came up, since the next lines read asked[0].
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].file.restrictExtension);
    EXPECT_FALSE(asked[0].file.allowMakeDirectory);
    EXPECT_EQ(text(UPDATE_file), "") << "notes.txt.hex does not exist, so nothing is selected";
}

// What is no firmware file ends the load at once with its reason.
TEST_F(UpdatePopup, FirmwareFileThatIsNoFileIsRefused)
{
    start(Profile::V1_15);
    app.chooseMenu(MENUBAR_FILE_UPDATE);
    for (const RefusedFile &file : refusedFiles(dir.path(), kFirmwareFileLongest, ".hex")) {
        SCOPED_TRACE(file.kind);
        select(file.path.toStdString());
        const std::vector<std::string> lines = stateLines();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], "Cant open file!");
        EXPECT_EQ(lines.back(), file.path.toStdString() + file.reason);
    }
}

// Opened while the factory view covers the test panel (whose timer is then off), the
// pop-up leaves that timer off on exit, although an earlier pop-up noted it.
TEST(UpdatePopupTimers, ExitRestartsOnlyTheTimerThisPopupStopped)
{
    AppHarness app;
    OnlineStart how;
    how.testMode = true;
    startOnSerial(app, how);
    ASSERT_TRUE(app.timerEnabled(panels.test, TEST_TIMER));
    app.chooseMenu(MENUBAR_FILE_UPDATE);
    EXPECT_FALSE(app.timerEnabled(panels.test, TEST_TIMER));
    app.commit(panels.update, UPDATE_exit);
    EXPECT_TRUE(app.timerEnabled(panels.test, TEST_TIMER));

    app.chooseMenu(MENUBAR_FACTORY);
    ASSERT_FALSE(app.timerEnabled(panels.test, TEST_TIMER));
    app.chooseMenu(MENUBAR_FILE_UPDATE);
    app.commit(panels.update, UPDATE_exit);
    EXPECT_FALSE(app.timerEnabled(panels.test, TEST_TIMER)) << "the test panel is covered";
}
