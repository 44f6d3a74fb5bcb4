#pragma once

#include "link/link_report.h"

// The program's way of telling what the link and device layers report: its
// boxes, with their exact titles and texts. A failed exchange asks whether to
// end the program; No may start the wait for a controller that went away
// (link_recovery.h). A note is a box with one OK button, shown with the timer
// callbacks suspended.
class BoxReport : public LinkReport {
public:
    void exchangeFailed(const ExchangeFailure &failure) override;
    void message(const std::string &title, const std::string &text) override;
    void peerClosed() override;
    void busy(bool on) override;
    // A masked prompt box.
    std::optional<std::string> password(const std::string &prompt) override;
};

// Installs the program's boxes as the report of every link (start-up does).
void installBoxReport();

// "Communication error - EXIT program?"; yes ends the program and returns true.
bool askToExitProgram();
