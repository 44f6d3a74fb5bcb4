#include "device/messages.h"

#include "link/link.h"

void MELDUNG(const std::string &title, const std::string &text) { currentLink().report().message(title, text); }

void Fehler(const std::string &text)
{
    if (!currentLink().quiet())
        MELDUNG("Error", text);
}

void Hinweis(const std::string &text) { MELDUNG("Message", text); }

void Warnung(const std::string &text) { MELDUNG("Warning", text); }
