/*
 * Answers the link layer's reports with boxes and the wait cursor; setLinkReport gets the address
 * of the one static object, which therefore stays valid after start-up.
 */
#include "app/box_report.h"

#include "app/link_recovery.h"
#include "platform/popup.h"
#include "ui/runtime.h"

namespace {
BoxReport boxReport;
}

void BoxReport::exchangeFailed(const ExchangeFailure &failure)
{
    // Checked first, so that an expected failure neither asks the question nor reaches
    // exitQuestionDeclined.
    if (linkFailuresAreNoNews())
        return;
    if (!askToExitProgram())
        exitQuestionDeclined(failure);
}

void BoxReport::message(const std::string &title, const std::string &text)
{
    SuspendTimerCallbacks();
    ResetMouseCursor();
    MessagePopup(title, text);
    ResumeTimerCallbacks();
}

void BoxReport::busy(bool on) { SetWaitCursor(on ? 1 : 0); }

std::optional<std::string> BoxReport::password(const std::string &prompt)
{
    std::string answer;
    // A result of 0 becomes nullopt, which keeps no answer apart from an empty one.
    if (PromptPopup(kPasswordPromptTitle, prompt, answer, kPasswordMaxLength, true) == 0)
        return std::nullopt;
    return answer;
}

void BoxReport::peerClosed()
{
    MessagePopup(kPeerClosedTitle, kPeerClosedText);
    noteConnectionClosedByController();
}

bool askToExitProgram()
{
    if (!ConfirmPopup(kCommunicationErrorTitle, kCommunicationErrorQuestion))
        return false;
    QuitUserInterface(1);
    return true;
}

void installBoxReport() { setLinkReport(&boxReport); }
