#include "app/box_report.h"

#include "app/link_recovery.h"
#include "platform/popup.h"
#include "platform/runtime.h"

namespace {
BoxReport boxReport;
}

void BoxReport::exchangeFailed(const ExchangeFailure &failure)
{
    // A lost link is decided as a whole on the next tick of the main timer.
    if (!takeOverExchangeFailure(failure))
        askToExitProgram();
}

void BoxReport::message(const std::string &title, const std::string &text)
{
    SuspendTimerCallbacks();
    ResetMouseCursor();
    MessagePopup(title, text);
    ResumeTimerCallbacks();
}

void BoxReport::peerClosed() { MessagePopup(kPeerClosedTitle, kPeerClosedText); }

void BoxReport::busy(bool on) { SetWaitCursor(on ? 1 : 0); }

void askToExitProgram()
{
    if (ConfirmPopup(kCommunicationErrorTitle, kCommunicationErrorQuestion))
        QuitUserInterface(1);
}

void installBoxReport() { setLinkReport(&boxReport); }
