// tr441 and trm440 as a user starts them from a shell: --help, --version, a
// mistyped option, no display. Run as processes with a settings folder of their own.

#include "support/child_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace {
// run() starts a program from the folder of the test binary with a prepared environment, waits for
// its end and returns the exit code and both output streams, which the tests compare with the
// texts a user sees. The codes tell the outcomes apart: 0 for an answered question, 1 for a
// missing display, 2 for a wrong option. The settings folder belongs to the fixture, so the runs
// of one test share it and nothingStored() can look at it after them.
constexpr int kWait = 20000;  // ms

struct Outcome {
    int exitCode = -1;
    std::string out, err;
};

class ProgramCommandLine : public ::testing::Test {
protected:
    // env: changes to the environment; an empty value removes the variable.
    Outcome run(const QString &program, const QStringList &arguments,
                const std::vector<std::pair<QString, QString>> &env = {})
    {
        ChildProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", home.path());
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        // These changes come after the two defaults and so win over them: {"QT_QPA_PLATFORM", ""}
        // takes offscreen away again and leaves the choice of the platform to Qt.
        for (const auto &[name, value] : env) {
            if (value.isEmpty())
                environment.remove(name);
            else
                environment.insert(name, value);
        }
        process.setProcessEnvironment(environment);
        // A program that reads its standard input gets the end of file at once and cannot hang on
        // the terminal.
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(QCoreApplication::applicationDirPath() + "/" + program, arguments);
        Outcome outcome;
        if (!process.waitForFinished(kWait)) {
            process.kill();
            // Without this second wait the exit status and the output below would be read from a
            // process that is still ending. A killed process gives -1.
            process.waitForFinished(kWait);
            ADD_FAILURE() << program.toStdString() << " did not finish";
        }
        outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        outcome.out = process.readAllStandardOutput().toStdString();
        outcome.err = process.readAllStandardError().toStdString();
        return outcome;
    }

    // Nothing was stored: the settings folder holds no file.
    bool nothingStored() const { return QDir(home.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty(); }

    QTemporaryDir home;
};

TEST_F(ProgramCommandLine, HelpAndVersionAnswerAndExit)
{
    struct Case {
        const char *program;
        const char *version;
    };
    for (const Case c : {Case{"tr441", "PC-Program TR441 V1.22\n"}, Case{"trm440", "PC-Program TRM440 V1.15\n"}}) {
        SCOPED_TRACE(c.program);
        // Neither needs a display.
        const std::vector<std::pair<QString, QString>> noDisplay{
            {"QT_QPA_PLATFORM", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
        Outcome r = run(c.program, {"--version"}, noDisplay);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, c.version);
        r = run(c.program, {"--help"}, noDisplay);
        EXPECT_EQ(r.exitCode, 0);
        // rfind() from position 0 can match only at the start, so 0 means that the output begins
        // with the usage line.
        EXPECT_EQ(r.out.rfind(std::string("Usage: ") + c.program + " [PORT | SERVER [T]]\n", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("--version"), std::string::npos);
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(nothingStored());
    }
}

TEST_F(ProgramCommandLine, UnknownOptionIsRefusedAndNothingStored)
{
    const Outcome r = run("tr441", {"--hepl"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("tr441: unknown option \"--hepl\" (see tr441 --help)\n"), std::string::npos) << r.err;
    EXPECT_TRUE(nothingStored());
}

TEST_F(ProgramCommandLine, WithoutADisplaySaysWhatIsMissing)
{
    // No display named at all, and one named that is not there.
    for (const QString &display : {QString(), QStringLiteral(":97")}) {
        SCOPED_TRACE(display.toStdString());
        // For the null QString run() removes DISPLAY; ":97" is set as it stands.
        const Outcome r = run("tr441", {"3"}, {{"QT_QPA_PLATFORM", ""}, {"WAYLAND_DISPLAY", ""}, {"DISPLAY", display}});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("tr441: no display to show the window on: start it in a desktop session (DISPLAY or "
                             "WAYLAND_DISPLAY set), or set QT_QPA_PLATFORM=offscreen to run it without a screen.\n"),
                  std::string::npos)
            << r.err;
        EXPECT_TRUE(nothingStored());
    }
}
}
