#pragma once

#include <string>

// The program's user-facing reports. Texts are shown exactly as given.

// Modal box with the given title; timer callbacks are suspended while it is open.
void MELDUNG(const std::string &title, const std::string &text);
// "Error" box; shows nothing while comSilent is set.
void Fehler(const std::string &text);
// "Message" box.
void Hinweis(const std::string &text);
// "Warning" box.
void Warnung(const std::string &text);
