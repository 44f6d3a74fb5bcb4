#pragma once

#include <QStringList>

// One function per subcommand. Each gets the arguments after its name, prints
// only what was asked for on stdout, errors on stderr, and returns the exit status.
int hexCommand(const QStringList &arguments);
