#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <string>

// A program a test runs as a separate process, judged by its exit status and output.
struct ChildOutcome {
    int exitCode = -1;  // -1 when the child crashed or had to be killed
    std::string out, err;
};

// Every wait on a child is bounded by this, in ms.
inline constexpr int kChildWaitMs = 60000;

// trmctl as built next to the test binary.
QString trmctlProgram();

// Waits for a started child; one that does not finish in time is killed and fails the test.
ChildOutcome finishChild(QProcess &process, int waitMs = kChildWaitMs);

// Runs program with these arguments and environment, its input the null device, to its end.
ChildOutcome runChild(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
                      int waitMs = kChildWaitMs);
