// A simulator a test starts ends with the test process, however that ends: a
// sanitizer's abort, a crash, or ctest's kill at its time-out. The test runs
// itself again as a second process that starts the simulator and then ends so.
#include "support/child_process.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace {
constexpr char kEnding[] = "TRM440_TEST_ENDS_BY";

// Gone, or a zombie that nobody has reaped yet.
bool gone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype end = text.lastIndexOf(')');
    return end < 0 || text.mid(end + 2, 1) == "Z";
}

// The second process: a simulator on a pseudo-terminal, its pid told, then the end.
[[noreturn]] void startSimulatorAndEnd(const QByteArray &ending)
{
    ChildProcess sim;
    // No pipe to this process that could end it when this process is gone: like
    // a service that polls and says nothing.
    sim.setStandardOutputFile(QProcess::nullDevice());
    sim.setStandardErrorFile(QProcess::nullDevice());
    sim.start(QCoreApplication::applicationDirPath() + "/trm440-sim",
              {"--serial", "--no-tcp", "--udp-address", "off"});
    if (!sim.waitForStarted(kChildWaitMs))
        std::_Exit(3);
    std::printf("simulator %lld\n", static_cast<long long>(sim.processId()));
    std::fflush(stdout);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (ending == "abort")
        std::abort();
    if (ending == "crash")
        std::raise(SIGSEGV);
    for (;;)
        pause();  // till the first process kills it, as ctest does at its time-out
}

TEST(TestChildren, EndWithTheTestHoweverItEnds)
{
    if (const QByteArray ending = qgetenv(kEnding); !ending.isEmpty())
        startSimulatorAndEnd(ending);
    for (const char *ending : {"abort", "crash", "kill"}) {
        SCOPED_TRACE(ending);
        ChildProcess test;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kEnding, ending);
        test.setProcessEnvironment(environment);
        test.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        test.start(QCoreApplication::applicationFilePath(),
                   {"--gtest_filter=TestChildren.EndWithTheTestHoweverItEnds"});
        ASSERT_TRUE(test.waitForStarted(kChildWaitMs));
        qint64 sim = 0;
        while (sim == 0 && test.waitForReadyRead(kChildWaitMs))
            while (test.canReadLine())
                std::sscanf(test.readLine().constData(), "simulator %lld", reinterpret_cast<long long *>(&sim));
        ASSERT_GT(sim, 0) << "the second process started no simulator";
        if (std::string(ending) == "kill")
            kill(pid_t(test.processId()), SIGKILL);
        ASSERT_TRUE(test.waitForFinished(kChildWaitMs));
        EXPECT_EQ(test.exitStatus(), QProcess::CrashExit);
        // The kernel's kill takes its moment; what is asserted is that it comes.
        for (int i = 0; i < 3000 && !gone(sim); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(gone(sim)) << "the simulator outlived its test";
        if (!gone(sim))
            kill(pid_t(sim), SIGKILL);
    }
}
}
