// The status line at the bottom of the main window, driven through the whole program
// against the simulator: the link, the mode the controller reported, the recording
// and its folder, all from the exchanges the views make anyway.

#include "app/panels.h"
#include "app/run_recording.h"
#include "app/uir.h"
#include "device/commands.h"
#include "support/app_harness.h"
#include "ui/ui.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QObject>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
constexpr int kPort = 5;

std::string shown(int control) { return qobject_cast<QLabel *>(ControlWidget(panels.panel, control))->text().toStdString(); }

QPushButton *recordingButton() { return qobject_cast<QPushButton *>(ControlWidget(panels.panel, PANEL_statusRecording)); }

std::vector<int> commands(const Simulator &sim)
{
    std::vector<int> found;
    for (const std::vector<uint8_t> &frame : sim.requests())
        if (frame.size() >= 5)
            found.push_back(frame[3] | frame[4] << 8);
    return found;
}

// Where a click on the recording would take the desktop.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    OpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    std::vector<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls.push_back(url); }
};

class StatusLine : public ::testing::Test {
protected:
    Simulator &start()
    {
        app.setRegistryNumber("ComMode", 1);
        app.setRegistryNumber("ComPort", kPort);
        app.setRegistryText(kRecordFolderValue, dir.path().toStdString());
        Simulator &sim = app.serialController(kPort);
        EXPECT_EQ(app.start(), 0);
        app.tick(panels.panel, PANEL_TIMER);
        return sim;
    }
    void polls(int count) { app.tick(panels.meas, MEAS_TIMER, count * 5); }

    QTemporaryDir dir;
    AppHarness app;
};
}

// The link and the mode come from what the views read: a poll of the live view makes
// its two reads and nothing more, ticks of the main timer add no exchange, and the
// state read of a recording poll is what the status line shows.
TEST_F(StatusLine, ShowsTheLinkAndTheModeWithoutAnExchangeOfItsOwn)
{
    Simulator &sim = start();
    EXPECT_EQ(shown(PANEL_statusLink), "Link: COM5");
    EXPECT_EQ(shown(PANEL_statusMode), "Mode: not read yet");
    EXPECT_FALSE(recordingButton()->isVisible());

    sim.clearRequests();
    polls(3);
    app.tick(panels.panel, PANEL_TIMER, 3);
    const std::vector<int> poll{kCmdReadPressure, kCmdReadSetpoint};
    EXPECT_EQ(commands(sim), (std::vector<int>{poll[0], poll[1], poll[0], poll[1], poll[0], poll[1]}));

    // Recording reads the state at each poll; the status line shows it, and reads nothing else.
    sim.setReplyOverride(kCmdReadSystemState, {2});
    app.chooseMenu(MENUBAR_RECORD_START);
    ASSERT_TRUE(recordingButton()->isVisible());
    sim.clearRequests();
    polls(2);
    app.tick(panels.panel, PANEL_TIMER, 2);
    const std::vector<int> recorded{kCmdReadPressure, kCmdReadSetpoint, kCmdReadSystemState};
    EXPECT_EQ(commands(sim), (std::vector<int>{recorded[0], recorded[1], recorded[2], recorded[0], recorded[1],
                                               recorded[2]}));
    EXPECT_EQ(shown(PANEL_statusMode).rfind("Mode: 2 - automatic mode (read ", 0), 0u) << shown(PANEL_statusMode);
    sim.setReplyOverride(kCmdReadSystemState, {0});
    polls(1);
    EXPECT_EQ(shown(PANEL_statusMode).rfind("Mode: idle (read ", 0), 0u) << shown(PANEL_statusMode);
}

// "Recording → FILE" while a run is recorded; a click opens the file's folder; it
// goes when the recording stops.
TEST_F(StatusLine, RecordingShowsItsFileAndOpensItsFolder)
{
    start();
    OpenedUrls opened;
    app.chooseMenu(MENUBAR_RECORD_START);
    polls(1);
    const QFileInfoList files = QDir(dir.path()).entryInfoList({QStringLiteral("*.csv")}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QPushButton *button = recordingButton();
    ASSERT_TRUE(button->isVisible());
    EXPECT_EQ(button->text(), QStringLiteral("Recording \u2192 ") + files[0].fileName());
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    ASSERT_EQ(opened.urls.size(), 1u);
    EXPECT_EQ(opened.urls[0], QUrl::fromLocalFile(QFileInfo(dir.path()).absoluteFilePath()));

    app.chooseMenu(MENUBAR_RECORD_STOP);
    EXPECT_FALSE(button->isVisible());
}

// With no controller the link reads OFFLINE.
TEST(StatusLineOffline, SaysOffline)
{
    AppHarness app;
    ASSERT_NO_FATAL_FAILURE(app.startOffline());
    app.tick(panels.panel, PANEL_TIMER);
    EXPECT_EQ(shown(PANEL_statusLink), "Link: OFFLINE");
}

#include "status_line_test.moc"
