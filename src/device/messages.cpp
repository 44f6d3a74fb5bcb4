/*
 * Passes user-facing texts to the link's report under fixed or given titles; a quiet link drops
 * errors, but not notes or warnings.
 */
#include "device/messages.h"

#include "link/link.h"

void MELDUNG(Link &link, const std::string &title, const std::string &text) { link.report().message(title, text); }

void Fehler(Link &link, const std::string &text)
{
    if (!link.quiet())
        MELDUNG(link, "Error", text);
}

void Hinweis(Link &link, const std::string &text) { MELDUNG(link, "Message", text); }

void Warnung(Link &link, const std::string &text) { MELDUNG(link, "Warning", text); }
