// trmctl record as a service bench runs it: a child process recording from the
// simulator over loopback TCP, ended by a signal, or killed outright.
#include "device/run_record.h"
#include "simulator.h"
#include "support/child_process.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace {
// Reads the whole file as bytes. A file that does not exist yet gives an empty text rather than a
// failure, which lets completeLines poll a recording before the child has created it.
std::string fileText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Complete lines in the file (header lines included).
size_t completeLines(const std::string &path)
{
    // Counts line breaks, so a last line still being written does not count: "a\nb" holds one
    // complete line. No file gives 0.
    const std::string text = fileText(path);
    return size_t(std::count(text.begin(), text.end(), '\n'));
}

// Parses the file in this process with readRunRecord, the reader the tests hold trmctl's own
// output against. The result is empty when the file is no run, so the tests assert on it before
// they look inside.
std::optional<RecordedRun> readRun(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return readRunRecord(in);
}

// Gives each test its own simulator on loopback and a path in a temporary folder. The child writes
// the recording to that path, and the tests follow its progress through the file alone.
class RecordCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        program = trmctlProgram();
        // A fatal failure in SetUp keeps the test body from running, so a missing program is
        // reported here and not as a wrong exit status later.
        ASSERT_TRUE(QFileInfo(program).isExecutable());
        ASSERT_TRUE(dir.isValid());
        SimOptions options;
        // The port is not fixed: recordArguments asks the running simulator for the one it got, so
        // tests running side by side do not collide.
        options.tcpPort = 0;
        sim = std::make_unique<Simulator>(options);
        ASSERT_TRUE(sim->start()) << sim->error();
        path = dir.filePath("run.csv").toStdString();
    }
    // Reads the port from sim, so it can be called only once SetUp has started the simulator. The
    // file is a parameter because one test records to a device instead of path.
    QStringList recordArguments(const std::string &file) const
    {
        return {"record", "--interval", "0.05", "--host", "127.0.0.1", "--tcp-port", QString::number(sim->tcpPort()),
                QString::fromStdString(file)};
    }
    // Starts recording and waits until the file holds at least lines complete lines.
    void startRecording(QProcess &process, size_t lines)
    {
        // The child finds its input at its end from the start, instead of an open pipe from this
        // process.
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(program, recordArguments(path));
        ASSERT_TRUE(process.waitForStarted(kChildWaitMs));
        // The steady clock keeps the limit right even when the system time is set during the test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kChildWaitMs);
        while (completeLines(path) < lines && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Counts once more, so lines completed after the loop's last look still count.
        ASSERT_GE(completeLines(path), lines);
    }

    QString program;
    QTemporaryDir dir;
    std::unique_ptr<Simulator> sim;
    std::string path;
};
}

TEST_F(RecordCommand, InterruptAndTerminateEndTheRecordingCleanly)
{
    for (int signal : {SIGINT, SIGTERM}) {
        // Both rounds record to the same path. With the first round's file still there, the second
        // wait for lines would end at once, before the new child had written anything.
        std::remove(path.c_str());
        ChildProcess process;
        // Of the 6 lines up to two may be header lines, which leaves the 4 samples expected below.
        startRecording(process, 6);
        ::kill(pid_t(process.processId()), signal);
        const ChildOutcome r = finishChild(process);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const auto run = readRun(path);
        ASSERT_TRUE(run) << fileText(path);
        EXPECT_GE(run->samples.size(), 4u);
        EXPECT_EQ(run->controller, "127.0.0.1");
        // back() on an empty vector is undefined, hence the fatal check before the last event is
        // read.
        ASSERT_FALSE(run->events.empty());
        EXPECT_EQ(run->events.back().text, "recording end");
        // The file must end with a finished line, so the closing event was written out whole.
        EXPECT_EQ(fileText(path).back(), '\n');

        // The same file goes through trmctl's own display, whose sample count must agree with what
        // readRun found.
        ChildProcess show;
        show.start(program, {"record", "show", QString::fromStdString(path)});
        const ChildOutcome shown = finishChild(show);
        EXPECT_EQ(shown.exitCode, 0) << shown.err;
        // The line break after the number pins its end: "samples: 12\n" is not found in "samples:
        // 120\n".
        EXPECT_NE(shown.out.find("samples: " + std::to_string(run->samples.size()) + "\n"), std::string::npos)
            << shown.out;
        EXPECT_NE(shown.out.find("recording end"), std::string::npos);
    }
}

// A kill -9 gives the program no chance to finish anything: what was recorded up
// to the last second must be in the file, and the file must parse.
TEST_F(RecordCommand, KillNineLeavesEverySampleUpToTheLastSecond)
{
    ChildProcess process;
    startRecording(process, 40);
    // Taken before the signal, so it is a lower bound: the child may add further lines until the
    // kill reaches it.
    const size_t before = completeLines(path);
    ::kill(pid_t(process.processId()), SIGKILL);
    finishChild(process);
    const auto run = readRun(path);
    ASSERT_TRUE(run) << fileText(path);
    // Two lines are allowed for headers, as above: 40 complete lines call for at least 38 samples.
    EXPECT_GE(run->samples.size(), before - 2) << "every sample seen before the kill is still there";
    // In the order they were taken, none twice.
    for (size_t i = 1; i < run->samples.size(); ++i)
        EXPECT_GT(run->samples[i].seconds, run->samples[i - 1].seconds) << "sample " << i;
}

// /dev/full can be opened, but writing to it fails as on a full disk, so the error comes up while
// recording. The child must then end by itself, without a signal, and the comparison of the whole
// stderr proves that the message appears a single time.
TEST_F(RecordCommand, FullDiskIsReportedOnce)
{
    ChildProcess process;
    process.start(program, recordArguments("/dev/full"));
    const ChildOutcome r = finishChild(process);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Error: Recording stopped, can't write /dev/full: No space left on device\n");
}

TEST_F(RecordCommand, ShowRefusesAFileThatIsNotARecordedRun)
{
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before the child starts.
    std::ofstream(path) << "TRM217  15.12.2026; 17:05:9\n";
    ChildProcess show;
    show.start(program, {"record", "show", QString::fromStdString(path)});
    const ChildOutcome r = finishChild(show);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("not a recorded run"), std::string::npos) << r.err;
}

// A line the controller sends on its own becomes the event "controller: <line>" as
// the program shows it: its Latin-1 characters, in the UTF-8 of the file, which
// record show and its --json give back.
TEST_F(RecordCommand, ControllerLinesKeepTheirCharacters)
{
    // Replaces the fixture's simulator by one that also has a serial line, since sendSerialText
    // needs it.
    SimOptions options;
    options.tcpPort = 0;
    options.serial = true;
    sim = std::make_unique<Simulator>(options);
    ASSERT_TRUE(sim->start()) << sim->error();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Ties port number 7 to the simulator's pseudo-terminal, which is what --port 7 below then
    // opens.
    env.insert("TRM440_COM7", QString::fromStdString(sim->serialDevice()));
    ChildProcess process;
    process.setProcessEnvironment(env);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, {"record", "--interval", "0.05", "--port", "7", QString::fromStdString(path)});
    ASSERT_TRUE(process.waitForStarted(kChildWaitMs));
    // One deadline serves both waits below: the second has only the time the first left over.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kChildWaitMs);
    // The recording must be under way before the controller speaks, so that its line falls into
    // the run.
    while (completeLines(path) < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The literal is split because a hex escape takes in every hex digit that follows: "\xB5bar"
    // would swallow the b and the a.
    sim->sendSerialText("TRM: \xB5" "bar \xC4\r\n");
    // Interrupts only after the event has reached the file, otherwise the recording could end
    // before the line was taken in.
    while (fileText(path).find("controller: ") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::kill(pid_t(process.processId()), SIGINT);
    EXPECT_EQ(finishChild(process).exitCode, 0);

    // The single bytes B5 and C4 of the serial line become two bytes each in UTF-8: C2 B5 and C3
    // 84.
    const std::string event = "controller: TRM: \u00B5bar \u00C4";
    const auto run = readRun(path);
    ASSERT_TRUE(run) << fileText(path);
    // At least two events: the controller's line, which must come first, and one after it.
    ASSERT_GE(run->events.size(), 2u) << fileText(path);
    EXPECT_EQ(run->events[0].text, event);
    ChildProcess show;
    show.start(program, {"record", "show", QString::fromStdString(path)});
    ChildOutcome r = finishChild(show);
    EXPECT_NE(r.out.find("  controller: TRM: \u00B5bar \u00C4\n"), std::string::npos) << r.out;
    ChildProcess json;
    json.start(program, {"record", "show", "--json", QString::fromStdString(path)});
    r = finishChild(json);
    EXPECT_NE(r.out.find("{\"event\":\"controller: TRM: \u00B5bar \u00C4\","), std::string::npos) << r.out;
}
