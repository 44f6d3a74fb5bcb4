#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>

#include <sys/types.h>

// A process a test starts that dies with the test process, however that ends (a
// crash, a sanitizer's abort, ctest's kill at its time-out): the kernel kills it
// when the thread that started it ends. Left running, a simulator or a service
// would go on serving or polling a pseudo-terminal number the next tests reuse.
class ChildProcess : public QProcess {
public:
    explicit ChildProcess(QObject *parent = nullptr);
    // Runs setup in the child as well, before its program starts.
    void setChildSetup(std::function<void()> setup);
};

// The same for a process the test forks itself, or a test binary run again in a
// child: called in the child, with the pid of the process it must die with.
void dieWithParent(pid_t parent);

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
