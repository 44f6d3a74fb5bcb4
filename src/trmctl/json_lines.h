#pragma once

// The --json output of trmctl: one JSON object a line (JSON Lines) in UTF-8, its
// keys the names the text output uses, numbers as numbers with a '.' whatever the
// locale, texts the controller sent as the program shows them (Latin-1).

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <string>

// Writes object as one line on standard output.
void printJsonLine(const QJsonObject &object);

// A float as the number the text output writes at full precision (its shortest
// form: 12.3, not 12.300000190734863). JSON has no NaN or infinity: those are
// given as the text shows them, "nan", "inf" or "-inf".
QJsonValue jsonNumber(float value);
// The same for a double.
QJsonValue jsonNumber(double value);
// Seconds to the millisecond, as the text output shows them.
QJsonValue jsonSeconds(double seconds);

// Bytes the controller sent (a version, a name), decoded as Latin-1.
QString controllerText(const std::string &bytes);
