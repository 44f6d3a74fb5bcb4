/*
 * Sends a title and text to the report of a link, the current one unless another is given; only
 * the error form first asks whether the link is quiet.
 */
#include "device/messages.h"

#include "link/link.h"

void MELDUNG(Link &link, const std::string &title, const std::string &text) { link.report().message(title, text); }

void MELDUNG(const std::string &title, const std::string &text) { MELDUNG(currentLink(), title, text); }

void Fehler(Link &link, const std::string &text)
{
    if (!link.quiet())
        MELDUNG(link, "Error", text);
}

void Fehler(const std::string &text) { Fehler(currentLink(), text); }

void Hinweis(const std::string &text) { MELDUNG("Message", text); }

void Warnung(const std::string &text) { MELDUNG("Warning", text); }
