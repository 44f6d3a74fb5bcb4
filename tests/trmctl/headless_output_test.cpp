// trmctl left to run unattended: numbers with '.' under a comma locale, output
// that cannot be written fails loudly, and a recording that outlives a lost link.
#include "link/link.h"
#include "device/run_record.h"
#include "firmware/hex_records.h"
#include "simulator.h"
#include "support/child_process.h"
#include "support/comma_locale.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <clocale>
#include <fstream>
#include <sstream>
#include <thread>

namespace {
// Keeps empty fields, as the line and field counts in the tests rely on them. std::getline drops
// the empty piece after a final separator, so it is put back by hand: "a,b," gives "a", "b" and
// "". Empty text gives no parts at all.
std::vector<std::string> split(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, separator);)
        parts.push_back(part);
    if (!text.empty() && text.back() == separator)
        parts.emplace_back();
    return parts;
}

// std::from_chars ignores the locale, so this check means the same whatever LC_ALL is here. The
// whole text must be used up: "0,05" stops at the comma after "0" and fails, as does empty text. A
// whole number such as "5" passes, so a caller that insists on a point must look for it as well.
bool decimal(const std::string &text)
{
    double value = 0;
    const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
    return problem == std::errc() && end == text.data() + text.size();
}

// A file that cannot be opened reads as empty text, which lets waitForText start polling before
// the child has created its file.
std::string fileText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Binding to port 0 makes the kernel pick a free port, and getsockname reads the number back. The
// socket is closed before returning so that the simulator can bind the port itself.
unsigned freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), size);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Gives each test its own temporary directory and a running simulator, with trmctl run as a real
// child process against it. A failed ASSERT in SetUp keeps the test body from running.
class TrmctlHeadless : public ::testing::Test {
protected:
    void SetUp() override
    {
        program = trmctlProgram();
        ASSERT_TRUE(QFileInfo(program).isExecutable());
        ASSERT_TRUE(dir.isValid());
        SimOptions options;
        // The port is settled before the start and stays in the options, because a recording that
        // is already running knows only the number on its command line and must find the restarted
        // simulator there.
        options.tcpPort = int(freeLoopbackPort());
        sim = std::make_unique<Simulator>(options);
        ASSERT_TRUE(sim->start()) << sim->error();
    }

    // Reads the port from the simulator, so it can be called only once SetUp has made one.
    QStringList tcp() const { return {"--host", "127.0.0.1", "--tcp-port", QString::number(sim->tcpPort())}; }

    QProcessEnvironment environment(const std::string &locale = {}) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // An empty locale leaves the inherited settings alone. LC_ALL overrides LANG and the
        // single LC_ categories, so the child cannot pick up another number format from the
        // surrounding environment.
        if (!locale.empty()) {
            env.insert("LC_ALL", QString::fromStdString(locale));
            env.insert("LANG", QString::fromStdString(locale));
        }
        return env;
    }

    std::string path(const char *name) const { return dir.filePath(name).toStdString(); }

    // Records into file until it holds the text wanted (or the bound passes), then interrupts.
    void startRecording(QProcess &process, const std::string &file, const std::string &locale = {},
                        const char *interval = "0.1")
    {
        // Environment and standard input must be set before start() to reach the child. This
        // returns once the child is running; waiting for text, sending SIGINT and calling
        // finishChild are left to the test.
        process.setProcessEnvironment(environment(locale));
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(program, QStringList{"record", "--interval", interval} + tcp() + QStringList{QString::fromStdString(file)});
        ASSERT_TRUE(process.waitForStarted(kChildWaitMs));
    }

    static bool waitForText(const std::string &file, const std::string &text, int ms)
    {
        // The steady clock keeps the bound right if the system time is changed during the wait.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (fileText(file).find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Reads once more after the loop, so text that arrived between the last poll and the
        // deadline still counts.
        return fileText(file).find(text) != std::string::npos;
    }

    QString program;
    QTemporaryDir dir;
    std::unique_ptr<Simulator> sim;
};
}

// Under a comma locale pressure prints three CSV fields per line, each with '.'.
TEST_F(TrmctlHeadless, PressureIsCsvWithDecimalPointsUnderACommaLocale)
{
    ASSERT_TRUE(commaLocalePresent()) << kCommaLocale << " is missing: scripts/install-deps.sh makes it";
    const ChildOutcome r = runChild(program, QStringList{"pressure", "--count", "3", "--interval", "0.05"} + tcp(),
                                    environment(kCommaLocale));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = split(r.out, '\n');
    ASSERT_EQ(lines.size(), 5u) << r.out;  // header, three readings, the empty rest after the last line end
    EXPECT_EQ(lines[0], "seconds,pressure,setpoint");
    for (size_t i = 1; i <= 3; ++i) {
        // Decimal commas would already show in the field count: "0,05,1013,25,5,0" splits into six
        // fields, not three.
        const std::vector<std::string> fields = split(lines[i], ',');
        ASSERT_EQ(fields.size(), 3u) << lines[i];
        for (const std::string &field : fields) {
            EXPECT_TRUE(decimal(field)) << lines[i];
            // Needed beside decimal(), which would also accept a number printed without a
            // fraction.
            EXPECT_NE(field.find('.'), std::string::npos) << lines[i];
        }
    }
}

// The same for a recording and for what record show prints of it.
TEST_F(TrmctlHeadless, RecordIsCsvWithDecimalPointsUnderACommaLocale)
{
    ASSERT_TRUE(commaLocalePresent()) << kCommaLocale << " is missing: scripts/install-deps.sh makes it";
    const std::string file = path("run.csv");
    ChildProcess process;
    startRecording(process, file, kCommaLocale, "0.05");
    // At 0.05 s an interval, 600 ms has room for about twelve samples; the test asks for three,
    // which leaves time for the child to start and connect.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    ::kill(pid_t(process.processId()), SIGINT);
    const ChildOutcome recorded = finishChild(process);
    ASSERT_EQ(recorded.exitCode, 0) << recorded.err;
    std::ifstream in(file);
    const std::optional<RecordedRun> run = readRunRecord(in);
    ASSERT_TRUE(run) << fileText(file);
    EXPECT_GE(run->samples.size(), 3u);
    EXPECT_GT(run->samples[0].pressure, 1);

    const ChildOutcome shown = runChild(program, {"record", "show", "--samples", QString::fromStdString(file)},
                                        environment(kCommaLocale));
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    const std::vector<std::string> lines = split(shown.out, '\n');
    // Other lines may come before the sample table, so its header is searched for. The table then
    // runs to the first empty line or the end of the output.
    const auto header = std::find(lines.begin(), lines.end(), "seconds,pressure,setpoint,mode,state");
    ASSERT_NE(header, lines.end()) << shown.out;
    for (auto line = header + 1; line != lines.end() && !line->empty(); ++line) {
        const std::vector<std::string> fields = split(*line, ',');
        ASSERT_EQ(fields.size(), 5u) << *line;
        EXPECT_TRUE(decimal(fields[0]) && decimal(fields[1]) && decimal(fields[2])) << *line;
    }
    EXPECT_NE(shown.out.find("duration: "), std::string::npos);
    // A run of about 0.6 s printed with a decimal comma would read "duration: 0,6", which this
    // text catches.
    EXPECT_EQ(shown.out.find("duration: 0,"), std::string::npos) << shown.out;
}

// Output that cannot be written (a full disk) is a failure with a message naming
// standard output, never a silent exit 0.
TEST_F(TrmctlHeadless, OutputThatCannotBeWrittenFails)
{
    const std::string settings = path("settings.trm");
    // The temporary stream is closed at the end of the statement, so the file is complete before a
    // child opens it.
    std::ofstream(settings, std::ios::binary) << std::string(232, '\0');
    const std::string run = path("run.csv");
    {
        // The block ends the recorder's life, and then the link's, before any child reads the run
        // file.
        Link link;
        RunRecorder recorder;
        ASSERT_TRUE(recorder.start(link, run, "127.0.0.1"));
        for (int i = 0; i < 10; ++i)
            recorder.sample(1013.25, 5, 0, 0);
    }
    const std::string hex = path("fw.s37");
    std::ofstream(hex) << hexrec::srec('3', 0x08020000, {0x11});
    // The cases mix output from a live link, output from files and plain help text, so each of
    // these ways of printing has to report the error.
    const QStringList cases[] = {
        QStringList{"pressure", "--count", "3", "--interval", "0.05"} + tcp(),
        {"settings", "show", QString::fromStdString(settings)},
        {"record", "show", "--samples", QString::fromStdString(run)},
        {"hex", QString::fromStdString(hex)},
        QStringList{"logs", "list"} + tcp(),
        {"--help"},
    };
    for (const QStringList &arguments : cases) {
        ChildProcess process;
        // /dev/full opens normally and fails each write with ENOSPC. Short output such as the help
        // may sit in a buffer until the final flush, so the error has to be noticed there too.
        process.setStandardOutputFile("/dev/full");
        process.start(program, arguments);
        const ChildOutcome r = finishChild(process);
        EXPECT_NE(r.exitCode, 0) << arguments.join(' ').toStdString();
        EXPECT_NE(r.err.find("standard output: No space left on device"), std::string::npos)
            << arguments.join(' ').toStdString() << ": " << r.err;
    }
}

// A TCP close and a restart of the controller: "link lost", the link opened again
// by itself, "link back", and readings one interval apart with no burst after.
TEST_F(TrmctlHeadless, RecordOpensTheLinkAgainAfterATcpClose)
{
    const std::string file = path("run.csv");
    ChildProcess process;
    startRecording(process, file);
    // The first line end shows that the recorder is writing; the pause after it leaves time for
    // samples before the loss.
    ASSERT_TRUE(waitForText(file, "\n", 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    sim->stop();
    ASSERT_TRUE(waitForText(file, ",link lost", 10000)) << fileText(file);
    // Staying down for 1.5 s misses about fifteen intervals of 0.1 s, enough for a catch-up burst
    // to stand out in the count below.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(sim->start()) << sim->error();
    EXPECT_TRUE(waitForText(file, ",link back", 40000)) << fileText(file);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    ::kill(pid_t(process.processId()), SIGINT);
    const ChildOutcome r = finishChild(process);
    EXPECT_EQ(r.exitCode, 0) << r.err;

    std::ifstream in(file);
    const std::optional<RecordedRun> run = readRunRecord(in);
    ASSERT_TRUE(run) << fileText(file);
    std::vector<std::string> events;
    double back = 0;
    for (const RunEvent &event : run->events) {
        events.push_back(event.text);
        if (event.text == "link back")
            back = event.seconds;
    }
    // The exact list also fails if a loss is noted twice or if SIGINT ends the run without its
    // closing event.
    EXPECT_EQ(events, (std::vector<std::string>{"link lost", "link back", "recording end"}));
    size_t after = 0;
    // Samples stamped at the very moment of "link back" count as after it. If the last one is 0.5
    // s later, the upper bound is 0.5 / 0.1 + 2 = 7, which fifteen made-up samples would far
    // exceed.
    for (const RunSample &sample : run->samples)
        after += sample.seconds >= back ? 1 : 0;
    EXPECT_GE(after, 2u);
    // No burst of the samples missed meanwhile: by the run's own clock, no more
    // samples after it than the one at once and one per interval of 0.1 s since.
    EXPECT_LE(double(after), (run->samples.back().seconds - back) / 0.1 + 2) << fileText(file);
    // The loss is told once, not on every interval.
    EXPECT_LE(std::count(r.err.begin(), r.err.end(), '\n'), 3) << r.err;
}
