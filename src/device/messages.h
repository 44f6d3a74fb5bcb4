#pragma once

#include <string>

class Link;

// The program's user-facing reports, told through the link's report (link_report.h):
// the program shows them as boxes, trmctl prints them. Texts are passed exactly as given.

// A note with the given title; the program suspends timer callbacks while its box is open.
void MELDUNG(Link &link, const std::string &title, const std::string &text);
// "Error"; nothing while the link is quiet (QuietMode).
void Fehler(Link &link, const std::string &text);
// "Message".
void Hinweis(Link &link, const std::string &text);
// "Warning".
void Warnung(Link &link, const std::string &text);
