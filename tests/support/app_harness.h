#pragma once

#include "platform/profile.h"
#include "simulator.h"
#include "support/popup_script.h"
#include "support/serial_sim.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Runs the whole program in the test's process, headless: its start-up with the
// test's command line, against a registry and a site configuration of its own
// (temporary files), with controllers simulated on pseudo-terminals or on loopback
// TCP, and every pop-up answered by the script `popups`. The test then drives the
// program as a user would (menus, close boxes, controls, timer ticks), reads what
// the screen shows, and ends it. No serial port of the machine is ever opened:
// every port number stands for no device unless the test gives it a simulator.
class AppHarness {
public:
    AppHarness();
    ~AppHarness();
    AppHarness(const AppHarness &) = delete;
    AppHarness &operator=(const AppHarness &) = delete;

    // ---- before start

    void useProfile(Profile profile) { profile_ = profile; }
    void setRegistryNumber(const std::string &name, unsigned long value);
    void setRegistryText(const std::string &name, const std::string &value);
    // Makes the registry unwritable (writes fail, reads find nothing).
    void breakRegistry();
    // Replaces the site configuration (by default it holds the two access codes).
    void writeSiteConfig(const std::string &iniText);
    // A controller on a pseudo-terminal that serial port `port` stands for.
    Simulator &serialController(int port);
    // The same with options of the test's own (record files, identity); the link fields are set here.
    Simulator &serialController(int port, SimOptions options);
    // A controller listening on port 4000 of a loopback address of its own; returns
    // the address, to be given as the server name.
    std::string tcpController();
    std::string tcpController(SimOptions options);
    Simulator &controller() { return *sims_.back(); }

    // ---- the program

    // Runs the start-up with these arguments after the program name; returns its result.
    int start(const std::vector<std::string> &arguments = {});
    // Starts with the serial link chosen and no controller anywhere: the search finds
    // nothing, the two error boxes are answered, and the program runs OFFLINE.
    void startOffline();
    // Runs the event loop until a callback ends it, at most maxSeconds (then the test
    // fails). Returns true when it ended by itself.
    bool runEventLoop(double maxSeconds = 10);
    // Runs the event loop, with the program's timers and sockets as they come,
    // until done() holds (looked at between the loop's turns) or maxSeconds have
    // passed; returns done(). The program ending the loop itself ends it too.
    bool runEventLoopUntil(const std::function<bool()> &done, double maxSeconds);
    // Runs the event loop for this long, whatever happens in it.
    void runEventLoopFor(double seconds);
    // The end of the program: closes the link, whatever its kind.
    void shutDown();
    // The end of the program, then a new start with these arguments, on the same
    // registry, site configuration and controllers: the program's next run.
    int restart(const std::vector<std::string> &arguments = {});

    // ---- acting as the user

    // Picks a menu or menu item; a dimmed one does nothing, as on screen.
    void chooseMenu(int menuItem);
    // The close box of a panel.
    void closePanel(int panel);
    // Operates a control: a button is clicked, any other control commits its value.
    // Returns the callback's result (0 for a click).
    int commit(int panel, int control);
    // Ticks of a timer control; returns how many reached its callback.
    int tick(int panel, int control, int count = 1);
    // Ticks the main window's timer, as time goes by, until a link is open again
    // (at most maxSeconds); returns whether one is.
    bool waitForLink(double maxSeconds = 15);

    // ---- reading the screen and the registry

    std::string title() const;
    bool menuDimmed(int menuItem) const;
    bool panelVisible(int panel) const;
    bool timerEnabled(int panel, int control) const;
    int ctrlMode(int panel, int control) const;
    std::optional<unsigned long> registryNumber(const std::string &name) const;
    std::optional<std::string> registryText(const std::string &name) const;

    PopupScript popups;
    ScopedEnv env;

private:
    QTemporaryDir dir_;
    Profile profile_ = Profile::V1_22;
    std::vector<std::unique_ptr<Simulator>> sims_;
    bool started_ = false;
    bool ended_ = false;
};

// Runs the current test again in a child process that lives in a network namespace
// of its own (loopback only), so that name look-ups and connections cannot leave
// the machine. Returns true inside the child, where the test goes on; in the
// parent it waits for the child (bounded), fails the test unless the child passed,
// and returns false. Usage: if (!RunTestInOwnNetwork()) return;
bool RunTestInOwnNetwork();
