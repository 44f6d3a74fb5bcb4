#include "device/messages.h"

#include "link/link_state.h"
#include "platform/popup.h"
#include "platform/runtime.h"

void MELDUNG(const std::string &title, const std::string &text)
{
    SuspendTimerCallbacks();
    ResetMouseCursor();
    MessagePopup(title, text);
    ResumeTimerCallbacks();
}

void Fehler(const std::string &text)
{
    if (comSilent == 0)
        MELDUNG("Error", text);
}

void Hinweis(const std::string &text) { MELDUNG("Message", text); }

void Warnung(const std::string &text) { MELDUNG("Warning", text); }
