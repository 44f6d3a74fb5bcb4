#pragma once

#include <QStringList>

// One function per subcommand. Each gets the arguments after its name, prints
// only what was asked for on stdout, errors on stderr, and returns the exit status.
int hexCommand(const QStringList &arguments);
int discoverCommand(const QStringList &arguments);
int infoCommand(const QStringList &arguments);
int settingsCommand(const QStringList &arguments);
// "settings show FILE.trm": needs no controller. isSettingsShow tells it apart
// from the other settings actions.
bool isSettingsShow(const QStringList &arguments);
int settingsShowCommand(const QStringList &arguments);
int pressureCommand(const QStringList &arguments);
// "record FILE" records a run; "record show FILE" needs no controller.
int recordCommand(const QStringList &arguments);
int modeCommand(const QStringList &arguments);
int stopCommand(const QStringList &arguments);
int clockSetCommand(const QStringList &arguments);
int logsCommand(const QStringList &arguments);
int flashCommand(const QStringList &arguments);
