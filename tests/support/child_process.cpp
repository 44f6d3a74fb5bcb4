/*
 * Ties a child's life to the process that started it and collects its result. ChildProcess has
 * dieWithParent() run in the new child before its program starts; runChild() starts such a process
 * and leaves the wait, the kill at time-out and the output to finishChild().
 */
#include "support/child_process.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <csignal>
#include <unistd.h>

void dieWithParent(pid_t parent)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have ended before the line above took hold.
    if (getppid() != parent)
        _exit(127);
}

ChildProcess::ChildProcess(QObject *parent) : QProcess(parent) { setChildSetup({}); }

void ChildProcess::setChildSetup(std::function<void()> setup)
{
    // Read before the fork: inside the child, getpid() would give the child's own pid, the
    // comparison in dieWithParent() would fail and the child would exit with 127.
    const pid_t test = getpid();
    setChildProcessModifier([test, setup = std::move(setup)] {
        dieWithParent(test);
        if (setup)
            setup();
    });
}

QString trmctlProgram() { return QCoreApplication::applicationDirPath() + QStringLiteral("/trmctl"); }

ChildOutcome finishChild(QProcess &process, int waitMs)
{
    if (!process.waitForFinished(waitMs)) {
        process.kill();
        process.waitForFinished(waitMs);
        ADD_FAILURE() << process.program().toStdString() << " did not finish";
    }
    ChildOutcome result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput().toStdString();
    result.err = process.readAllStandardError().toStdString();
    return result;
}

ChildOutcome runChild(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
                      int waitMs)
{
    ChildProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    return finishChild(process, waitMs);
}
