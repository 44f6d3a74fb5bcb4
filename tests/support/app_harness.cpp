/*
 * Runs the whole program inside the test process and acts on it as a user would. The constructor
 * clears the program's state, points its settings at a temporary folder and unmaps real serial
 * ports; start() then builds an argument list and calls the program's own startUp(). Simulated
 * controllers stay in sims_ and are reached through a mapped port number or a loopback address, so
 * they have to exist before start(). started_ and ended_ record whether the destructor or
 * restart() still has to shut the program down. RunTestInOwnNetwork() uses none of this and runs
 * the current test again in a child process.
 */
#include "support/app_harness.h"

#include "app/current_link.h"
#include "app/device_info.h"
#include "app/link_recovery.h"
#include "app/live_view.h"
#include "app/log_files_view.h"
#include "app/panels.h"
#include "app/paused_timer.h"
#include "app/settings_editor.h"
#include "app/uir.h"
#include "app/update_popup.h"
#include "app/startup.h"
#include "app/status_line.h"
#include "device/records.h"
#include "device/serial_open.h"
#include "device/tcp_open.h"
#include "link/link.h"
#include "ui/print_settings.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/rs232.h"
#include "ui/ui.h"
#include "app/working_records.h"
#include "support/child_process.h"
#include "support/event_loop.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {
constexpr int kHighestPortNumber = 255;
constexpr int kControllerPort = 4000;
constexpr char kDefaultSiteConfig[] =
    "[access]\n"
    "AdminCode=63427\n"
    "AdminCodeNoFactoryRead=41327\n";

void writeFile(const QString &path, const std::string &text)
{
    QFile file(path);
    // ASSERT_TRUE leaves only this function: the test is marked failed, but the caller carries on
    // without the file.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(text.data(), qint64(text.size()));
}

void useRegistryFolder(const QString &folder)
{
    // Both formats are redirected, so settings opened in either one land in the folder. setPath()
    // does not affect QSettings objects that already exist, hence the call before start-up.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}

// Resets everything the program keeps between runs.
void resetProgram()
{
    resetPanels();
    resetStartup();
    resetSettingsEditor();
    resetLinkRecovery();
    resetWorkingRecords();
    resetPausedTimer();
    resetLogList();
    resetLiveView();
    resetStatusLine();
    Dive_CloseTCP();
    resetLinkState();
    ResetPrintAttributes();
    // The same value as the default of profile_. A test's own choice is applied later, in start(),
    // so this reset does not undo it.
    setProfile(Profile::V1_22);
    resetPausedTimer();
    resetUpdatePopup();
}
}

AppHarness::AppHarness()
{
    // State left by an earlier test in the same process is cleared here, before the first setting
    // is written.
    resetProgram();
    useRegistryFolder(dir_.filePath(QStringLiteral("registry")));
    const QString config = dir_.filePath(QStringLiteral("trm440.ini"));
    writeSiteConfig(kDefaultSiteConfig);
    env.set("TRM440_CONFIG", config.toStdString());
    // Numbers without a device stay free for the device paths a test gives.
    for (int port = 1; port <= kHighestPortNumber; ++port)
        if (!SerialDeviceForPort(port).empty())
            env.mapPort(port, "");
}

AppHarness::~AppHarness()
{
    // A start that failed is shut down too, since start() sets started_ before it calls startUp().
    if (started_ && !ended_)
        shutDown();
    // Runs while dir_ and sims_ still exist, because members are destroyed only after this body.
    resetProgram();
}

void AppHarness::setRegistryNumber(const std::string &name, unsigned long value)
{
    ASSERT_EQ(RegWriteULong(REGKEY_HKCU, kAppRegistryKey, name, value), 0);
}

void AppHarness::setRegistryText(const std::string &name, const std::string &value)
{
    ASSERT_EQ(RegWriteString(REGKEY_HKCU, kAppRegistryKey, name, value), 0);
}

void AppHarness::breakRegistry()
{
    // A file where the settings folder should be: nothing can be created below it.
    const QString blocker = dir_.filePath(QStringLiteral("not-a-folder"));
    writeFile(blocker, "");
    useRegistryFolder(blocker);
}

void AppHarness::writeSiteConfig(const std::string &iniText)
{
    // The path is the one the constructor put in TRM440_CONFIG, so a new text needs no change to
    // the environment.
    writeFile(dir_.filePath(QStringLiteral("trm440.ini")), iniText);
}

Simulator &AppHarness::serialController(int port) { return serialController(port, SimOptions{}); }

Simulator &AppHarness::serialController(int port, SimOptions options)
{
    options.tcpPort = -1;
    options.serial = true;
    // Held by pointer, so a Simulator reference already given to a test stays valid when the
    // vector grows.
    sims_.push_back(std::make_unique<Simulator>(options));
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value; after a
    // failed start the caller still gets a valid reference.
    EXPECT_TRUE(sims_.back()->start()) << sims_.back()->error();
    env.mapPort(port, sims_.back()->serialDevice());
    return *sims_.back();
}

std::string AppHarness::tcpController() { return tcpController(SimOptions{}); }

std::string AppHarness::tcpController(SimOptions base)
{
    // The program always connects to port 4000, so each controller gets an address
    // of its own in 127.0.0.0/8 instead of a port of its own.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const quint32 host = QRandomGenerator::global()->bounded(1u << 16);
        SimOptions options = base;
        options.tcpPort = kControllerPort;
        // The high byte becomes the third number and the low byte is folded into 1 to 254, which
        // avoids 0 and 255. For host 4863 (0x12FF) that gives 18 and 1 + 255 % 254 = 2, so
        // 127.77.18.2.
        options.tcpAddress = "127.77." + std::to_string(host >> 8) + "." + std::to_string(1 + (host & 0xFF) % 254);
        auto sim = std::make_unique<Simulator>(options);
        if (sim->start()) {
            // Only a simulator that started is kept; one whose address was taken is destroyed at
            // the end of its attempt, and the next attempt draws another.
            sims_.push_back(std::move(sim));
            return options.tcpAddress;
        }
    }
    ADD_FAILURE() << "no loopback address with a free port 4000";
    return {};
}

void AppHarness::startOffline()
{
    setRegistryNumber("ComMode", 1);
    setRegistryNumber("ComPort", 9);
    // The boxes appear during start(), so their answers must be scripted before it.
    popups.expectMessage("Error", "TRM_Init:\nTRM not powered or no communication found!\n")
        .expectMessage("Error", "TRM_Init failed - OFFLINE mode");
    // A port argument without digits: every port is searched, none answers.
    ASSERT_EQ(start({"abc"}), 0);
    popups.verify();
}

int AppHarness::start(const std::vector<std::string> &arguments)
{
    setProfile(profile_);
    std::vector<std::string> texts{"tr441"};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    // The pointers lead into the strings of texts, which must not change from here on and live
    // only until start() returns.
    for (std::string &text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    // Leaves out the closing null pointer: start({"abc"}) passes argc 2 with "tr441", "abc" and
    // null.
    int argc = int(texts.size());
    started_ = true;
    return startUp(argc, argv.data());
}

bool AppHarness::runEventLoop(double maxSeconds)
{
    bool timedOut = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        timedOut = true;
        QuitUserInterface(0);
    });
    // Armed before RunUserInterface(), which blocks until something quits the loop.
    guard.start(int(maxSeconds * 1000));
    RunUserInterface();
    EXPECT_FALSE(timedOut) << "the event loop did not end within " << maxSeconds << " s";
    return !timedOut;
}

bool AppHarness::runEventLoopUntil(const std::function<bool()> &done, double maxSeconds)
{
    RunEventLoopUntil([&] { return done() || QuitRequested(); }, maxSeconds);
    // Asked again because a quit request or the time limit may have ended the wait with the
    // condition unmet.
    return done();
}

void AppHarness::runEventLoopFor(double seconds)
{
    // The condition never holds, so the time limit ends the wait, or earlier a quit the program
    // requests.
    runEventLoopUntil([] { return false; }, seconds);
}

void AppHarness::shutDown()
{
    // Set first, so the destructor does not shut down a second time. The leading :: below picks
    // the program's function; without it this method would call itself.
    ended_ = true;
    ::shutDown();
}

int AppHarness::restart(const std::vector<std::string> &arguments)
{
    if (started_ && !ended_)
        shutDown();
    resetProgram();
    // start() sets started_ but leaves ended_ alone; if it stayed true, the destructor would skip
    // the shutdown of the new run.
    ended_ = false;
    return start(arguments);
}

void AppHarness::chooseMenu(int menuItem)
{
    QAction *action = MenuItemAction(panels.menuBar, menuItem);
    ASSERT_NE(action, nullptr) << "menu item " << menuItem;
    action->trigger();
}

void AppHarness::closePanel(int panel)
{
    QWidget *form = PanelWidget(panel);
    ASSERT_NE(form, nullptr);
    // A top-level panel's close box belongs to the window around it; a pop-up is a
    // window of its own.
    auto *window = form->isWindow() ? nullptr : qobject_cast<QMainWindow *>(form->parentWidget());
    (window ? static_cast<QWidget *>(window) : form)->close();
}

int AppHarness::commit(int panel, int control)
{
    if (auto *button = qobject_cast<QAbstractButton *>(ControlWidget(panel, control))) {
        EXPECT_TRUE(button->isEnabled()) << "a dimmed button, or one under another view, cannot be operated";
        button->click();
        return 0;
    }
    int result = 0;
    EXPECT_EQ(CallCtrlCallback(panel, control, EVENT_COMMIT, 0, 0, &result), 0) << "no control " << control;
    return result;
}

int AppHarness::tick(int panel, int control, int count)
{
    int ran = 0;
    // Adds 1 only for a call that returned exactly 1: results 1, 0, 1 give 2.
    for (int i = 0; i < count; ++i)
        ran += FireTimerTick(panel, control) == 1;
    return ran;
}

bool AppHarness::waitForLink(double maxSeconds)
{
    constexpr double kStep = 0.05;
    const double end = Timer() + maxSeconds;
    // A link that is already open returns at once without a tick. Otherwise a tick comes about
    // every 0.05 s, at most some 300 in the default 15 s.
    while (!linkOpen() && Timer() < end) {
        tick(panels.panel, PANEL_TIMER);
        Delay(kStep);
    }
    return linkOpen();
}

std::string AppHarness::title() const
{
    std::string text;
    GetPanelAttribute(panels.panel, ATTR_TITLE, text);
    return text;
}

bool AppHarness::menuDimmed(int menuItem) const
{
    int dimmed = 0;
    EXPECT_EQ(GetMenuBarAttribute(panels.menuBar, menuItem, ATTR_DIMMED, &dimmed), 0);
    return dimmed != 0;
}

bool AppHarness::panelVisible(int panel) const
{
    int visible = 0;
    EXPECT_EQ(GetPanelAttribute(panel, ATTR_VISIBLE, &visible), 0);
    return visible != 0;
}

bool AppHarness::timerEnabled(int panel, int control) const
{
    int enabled = 0;
    EXPECT_EQ(GetCtrlAttribute(panel, control, ATTR_ENABLED, &enabled), 0);
    return enabled != 0;
}

int AppHarness::ctrlMode(int panel, int control) const
{
    int mode = -1;
    EXPECT_EQ(GetCtrlAttribute(panel, control, ATTR_CTRL_MODE, &mode), 0);
    return mode;
}

std::optional<unsigned long> AppHarness::registryNumber(const std::string &name) const
{
    unsigned long value = 0;
    // An empty result keeps a value that cannot be read apart from a stored 0.
    if (RegReadULong(REGKEY_HKCU, kAppRegistryKey, name, &value) != 0)
        return std::nullopt;
    return value;
}

std::optional<std::string> AppHarness::registryText(const std::string &name) const
{
    std::string value;
    if (RegReadString(REGKEY_HKCU, kAppRegistryKey, name, value, kServerNameMax + 1) != 0)
        return std::nullopt;
    return value;
}

bool RunTestInOwnNetwork()
{
    constexpr char kMarker[] = "TRM440_OWN_NETWORK";
    // The marker is set only in the child's environment, and it stops the child from starting a
    // child of its own.
    if (qEnvironmentVariableIsSet(kMarker))
        return true;
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString filter = QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name());
    ChildProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kMarker, QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // A new network namespace starts with loopback down, so the shell brings it up first. It then
    // replaces itself through exec with the test binary ($0) and the filter ($@), so the exit
    // status seen here is the test's own.
    child.start(QStringLiteral("unshare"),
                {QStringLiteral("--net"), QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                 QStringLiteral("ip link set lo up && exec \"$0\" \"$@\""), QCoreApplication::applicationFilePath(),
                 filter});
    // Also false when unshare could not be started at all.
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished(5000);
        ADD_FAILURE() << "the test in its own network did not finish: " << child.readAll().toStdString();
        return false;
    }
    const QByteArray output = child.readAll();
    // The exit code alone is not enough: googletest also exits with 0 when the filter matches
    // nothing or the test is skipped, and then it reports 0 tests passed.
    EXPECT_TRUE(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
                output.contains("[  PASSED  ] 1 test"))
        << "the test in its own network failed:\n"
        << output.toStdString();
    // False even after success, so the parent does not run the test body as well.
    return false;
}
