#include "app/box_report.h"

#include "platform/popup.h"
#include "platform/runtime.h"

namespace {
BoxReport boxReport;
}

void BoxReport::exchangeFailed(const ExchangeFailure &)
{
    if (ConfirmPopup(kCommunicationErrorTitle, kCommunicationErrorQuestion))
        QuitUserInterface(1);
}

void BoxReport::message(const std::string &title, const std::string &text)
{
    SuspendTimerCallbacks();
    ResetMouseCursor();
    MessagePopup(title, text);
    ResumeTimerCallbacks();
}

void BoxReport::peerClosed() { MessagePopup(kPeerClosedTitle, kPeerClosedText); }

void installBoxReport() { setLinkReport(&boxReport); }
