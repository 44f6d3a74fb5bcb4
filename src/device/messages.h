#pragma once

#include <string>

class Link;

// The program's user-facing reports, told through a link's report (link_report.h),
// the current link's unless one is given: the program shows them as boxes, trmctl
// prints them. Texts are passed exactly as given.

// A note with the given title; the program suspends timer callbacks while its box is open.
void MELDUNG(const std::string &title, const std::string &text);
void MELDUNG(Link &link, const std::string &title, const std::string &text);
// "Error"; nothing while the link is quiet (QuietMode).
void Fehler(const std::string &text);
void Fehler(Link &link, const std::string &text);
// "Message".
void Hinweis(const std::string &text);
// "Warning".
void Warnung(const std::string &text);
