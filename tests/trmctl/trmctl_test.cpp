// trmctl as a script runs it: a separate process talking to the simulator over
// loopback TCP or a pseudo-terminal, judged by its output and exit status.
#include "device/controller.h"
#include "device/commands.h"
#include "device/tcp_open.h"
#include "link/link.h"
#include "platform/clock.h"
#include "simulator.h"
#include "support/child_process.h"
#include "support/comma_locale.h"
#include "support/file_faults.h"
#include "support/netns.h"
#include "support/sim_faults.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {
using Bytes = std::vector<uint8_t>;

// The number environment() ties to the simulator's pseudo-terminal, so that --port 7 reaches it.
constexpr int kSerialPort = 7;
constexpr int kWait = 20000;  // ms; every wait for the child's output is bounded

// Each test gets its own simulator, reachable over TCP and a pseudo-terminal, and its own folder
// for files and stored settings. Tests set faults or replies on sim, run trmctl as a child with
// environment(), and judge its output, its exit status and the requests the simulator received.
class TrmctlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        program = trmctlProgram();
        ASSERT_TRUE(QFileInfo(program).isExecutable()) << "trmctl is built next to the tests";
        ASSERT_TRUE(dir.isValid());
        SimOptions options;
        // The simulator is asked for its port by tcp(), so no fixed number is needed.
        options.tcpPort = 0;
        options.serial = true;
        // Two stored errors, the first with its top bit set: info has to print them as 0xFF8B0001
        // and 0x00000011, without a sign.
        options.errors = {int32_t(0xFF8B0001), 17};
        options.mac = {0x02, 0x54, 0x52, 0x4A, 0x00, 0x1F};
        sim = std::make_unique<Simulator>(options);
        ASSERT_TRUE(sim->start()) << sim->error();
    }

    // Link options to append to a command line. The port is read from the simulator at each call,
    // so the options also fit one that a test has put in place of the first.
    QStringList tcp() const { return {"--host", "127.0.0.1", "--tcp-port", QString::number(sim->tcpPort())}; }

    // The environment for a child: the user's own, with what could change the result replaced.
    QProcessEnvironment environment(const QString &password = {}) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A password set in the shell that runs the tests would otherwise reach the child, and a
        // test for a missing password would not see the refusal.
        env.remove("TRMCTL_PASSWORD");
        // A device path given for --port gets its number stored here, not in the user's settings.
        env.insert("XDG_CONFIG_HOME", dir.path());
        // Asks the simulator for its device at each call, so a simulator replaced during a test is
        // found as well.
        env.insert(QStringLiteral("TRM440_COM%1").arg(kSerialPort), QString::fromStdString(sim->serialDevice()));
        // An empty password leaves the variable unset, which is how the tests run a command
        // without a password.
        if (!password.isEmpty())
            env.insert("TRMCTL_PASSWORD", password);
        return env;
    }

    // Leaves the child running, for tests that read its output or send it a signal on the way. The
    // others use run(), which waits for the end.
    void start(QProcess &process, const QStringList &arguments, const QString &password = {})
    {
        process.setProcessEnvironment(environment(password));
        process.start(program, arguments);
    }

    ChildOutcome run(const QStringList &arguments, const QString &password = {})
    {
        return runChild(program, arguments, environment(password));
    }

    // Payloads of the requests with this command code, in order.
    std::vector<Bytes> payloadsOf(uint16_t cmd) const
    {
        // In a frame the command stands in bytes 3 and 4, low byte first: 09 04 is 0x0409. The
        // payload starts at byte 7 and ends before the last two bytes, so 9 bytes is the shortest
        // frame, with an empty payload, and 14 bytes carry 5. Shorter ones are skipped, which
        // keeps the two iterators in order.
        std::vector<Bytes> payloads;
        for (const Bytes &frame : sim->requests())
            if (frame.size() >= 9 && (frame[3] | frame[4] << 8) == cmd)
                payloads.emplace_back(frame.begin() + 7, frame.end() - 2);
        return payloads;
    }

    // A file that is missing or cannot be opened gives an empty array, so callers that need the
    // file must check more than the absence of a text.
    QByteArray fileContent(const QString &path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString program;
    QTemporaryDir dir;
    std::unique_ptr<Simulator> sim;
};

// A refusal names the command and the controller's code; a controller in its
// boot loader tells who it is, and info says that the boot loader runs.
TEST_F(TrmctlTest, RefusalsInPlainWords)
{
    // Makes the simulator answer the pressure command with an error reply. The rest, such as the
    // identity probe, still works, so trmctl gets as far as the command.
    SimFaults refusing;
    refusing.errorReplyCmd = kCmdReadPressure;
    refusing.errorCode = 9;
    sim->setFaults(refusing);
    ChildOutcome r = run(QStringList{"pressure", "--count", "1"} + tcp());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("trmctl pressure: the controller refused command 0x0200 with error code 9\n"),
              std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("EXIT program"), std::string::npos) << r.err;
    // The faults must be gone before the second half, which needs working replies.
    sim->setFaults({});

    {
        // This process itself sends the controller into its boot loader. The connection is closed
        // and the link destroyed at the end of the block, before trmctl opens its own.
        Link link;
        Controller controller(link);
        const QuietMode quiet(link);
        ASSERT_EQ(controller.Dive_InitTCP("127.0.0.1", unsigned(sim->tcpPort()), 1), 0);
        EXPECT_EQ(controller.Dive_StartBoot(), 0);
        controller.Dive_CloseTCP();
    }
    // The simulator changes over on its own time, so its state is polled, at most 100 times. The
    // assertion below then tells a late change from a wrong answer of info.
    for (int i = 0; i < 100 && !sim->inBootLoader(); ++i)
        Delay(0.02);
    ASSERT_TRUE(sim->inBootLoader());
    Delay(0.8);  // the restart keeps the controller away for a moment
    r = run(QStringList{"info"} + tcp());
    // Status 1 although the identity was printed: what is known goes to stdout, and the reason for
    // the failure to stderr.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("\nmac: 02:54:52:4A:00:1F\nstate: boot loader\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("trmctl info: the controller is in its boot loader: the application does not run\n"),
              std::string::npos) << r.err;
}

// A controller that closes the connection and one that stops answering on it are
// told apart.
TEST_F(TrmctlTest, AClosedConnectionIsToldApartFromASilentController)
{
    SimFaults closing;
    closing.closeTcpAt = 2;  // the first pressure request, after the identity probe
    sim->setFaults(closing);
    ChildOutcome r = run(QStringList{"pressure", "--count", "3"} + tcp());
    EXPECT_EQ(r.exitCode, 1);
    // The whole of stderr is compared: a closed connection is reported at once as such, without
    // the words about three attempts that the silent controller gets below.
    EXPECT_EQ(r.err, "TCP Client: Server has closed connection!\n"
                     "trmctl pressure: command 0x0200 failed: the connection was closed by the controller\n"
                     "Error: Read pressure failed\n");

    sim->setFaults({});
    QProcess process;
    // The interval of 1.5 s leaves time to silence the simulator after the first reading and
    // before the request for the second.
    start(process, QStringList{"pressure", "--count", "2", "--interval", "1.5"} + tcp());
    QByteArray seen;
    // Collects output until the header and one reading are in. waitForReadyRead returns false on a
    // time-out or when the child has ended, so the loop cannot hang.
    while (seen.count('\n') < 2 && process.waitForReadyRead(kWait))
        seen += process.readAllStandardOutput();
    ASSERT_EQ(seen.count('\n'), 2) << "the header and the first reading";
    // Set while the child waits between two readings, on a connection that has already worked.
    sim->setFaults(silence());
    r = finishChild(process);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "trmctl pressure: command 0x0200 failed after three attempts: no answer (code 1)\n"
                     "Error: Read pressure failed\n");
}

TEST_F(TrmctlTest, InfoOverTcpAndSerial)
{
    // Operating time 3723 s, in bytes 4 to 7 of the reply.
    sim->setReplyOverride(0x0603, {0xEE, 0xEE, 0xEE, 0xEE, 0x8B, 0x0E, 0x00, 0x00});
    // The reply set above holds 8B 0E 00 00 in bytes 4 to 7, low byte first: 0x0E8B = 3723 s,
    // which is 1 h 2 min 3 s. The EE bytes before it would show up as a huge time if the wrong
    // half were read.
    const std::string expected = "version: TR441 SVV1.22 HVHW2.0 BVBL1.3\n"
                                 "notice: (c) QW 2026\n"
                                 "hardware: HW2.0\n"
                                 "mac: 02:54:52:4A:00:1F\n"
                                 "runtime: 3723 s (01:02:03)\n"
                                 "errors: 2\n"
                                 "Err0: 0xFF8B0001\n"
                                 "Err1: 0x00000011\n";
    // Both links must give the same text, byte for byte.
    for (const QStringList &link : {tcp(), QStringList{"--port", QString::number(kSerialPort)}}) {
        SCOPED_TRACE(link.join(' ').toStdString());
        const ChildOutcome r = run(QStringList{"info"} + link);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, expected);
    }
}

// The pseudo-terminal by its path, and by a stable name as /dev/serial/by-id keeps
// them; no number stands for it beforehand.
TEST_F(TrmctlTest, InfoByDevicePath)
{
    QProcessEnvironment env = environment();
    // Without this the device would already have number 7 and none would be handed out.
    env.remove(QStringLiteral("TRM440_COM%1").arg(kSerialPort));
    const QString device = QString::fromStdString(sim->serialDevice());
    const QString stableName = dir.filePath("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    // Makes stableName a symbolic link to the pseudo-terminal, as udev does for an adapter.
    ASSERT_TRUE(QFile::link(device, stableName));
    for (const QString &path : {device, stableName}) {
        SCOPED_TRACE(path.toStdString());
        const ChildOutcome r = runChild(program, {"info", "--port", path}, env);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find("version: TR441 SVV1.22 HVHW2.0 BVBL1.3\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\nmac: 02:54:52:4A:00:1F\n"), std::string::npos) << r.out;
    }
    // Both names stand for one device, which got one number, kept as the program keeps it.
    QFile stored(dir.filePath("QW/TRM440.conf"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QByteArray content = stored.readAll();
    // The second round finds the number stored by the first although it names the device
    // differently: one entry for 97, none for 98.
    EXPECT_EQ(content.count("COM97="), 1) << content.toStdString();
    EXPECT_EQ(content.count("COM98="), 0) << content.toStdString();

    // A name relative to where trmctl runs is kept as the whole path, which stands
    // for the device from anywhere.
    const QString fresh = dir.filePath("fresh");
    // An empty configuration folder, so the number is handed out anew and what is stored comes
    // from the relative name.
    env.insert("XDG_CONFIG_HOME", fresh);
    ChildProcess relative;
    relative.setProcessEnvironment(env);
    // Only from this folder does the bare file name lead to the link.
    relative.setWorkingDirectory(dir.path());
    relative.setStandardInputFile(QProcess::nullDevice());
    relative.start(program, {"info", "--port", QFileInfo(stableName).fileName()});
    EXPECT_EQ(finishChild(relative).exitCode, 0);
    const QByteArray kept = fileContent(fresh + "/QW/TRM440.conf");
    // The stored entry is the full path of the link, not the device it points to, and the line
    // break shows that nothing follows it.
    EXPECT_TRUE(kept.contains(("COM97=" + stableName + "\n").toUtf8())) << kept.toStdString();
}

// A --port that names nothing to be opened fails with the texts of Communication
// settings (the link could not be opened: status 3), and keeps no number.
TEST_F(TrmctlTest, DevicePathThatCannotBeOpened)
{
    const QString missing = dir.filePath("ttyUSB-gone");
    // An ordinary file, and below it a folder: names that exist but are no serial device, so the
    // refusal differs from that for a missing name.
    QFile plain(dir.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    const std::string unopenable = "Error: COM-Error: Unable to open port\n";
    const std::string wrongNumber = "Error: TRM_Init: Parameter COM wrong!\n\n";
    // The ports fall into three groups. What is no number, even "7x", is taken as a path, relative
    // to the current folder. A number outside the range is refused as a number, also one that does
    // not fit 32 bits. An empty text is an error in the command line, hence status 2 instead of 3.
    const struct {
        QString port;
        int exitCode;
        std::string err;  // the start of stderr
    } cases[] = {
        {missing, 3, unopenable + missing.toStdString() + " does not exist: is the adapter plugged in?\n"},
        {"7x", 3,
         unopenable + QDir::current().absoluteFilePath("7x").toStdString() +
             " does not exist: is the adapter plugged in?\n"},
        {plain.fileName(), 3, unopenable + plain.fileName().toStdString() + " cannot be opened: "},
        {dir.filePath("folder"), 3, unopenable + dir.filePath("folder").toStdString() + " cannot be opened: "},
        {"-1", 3, wrongNumber},
        {"251", 3, wrongNumber},
        {"99999999999", 3, wrongNumber},
        {"", 2, "trmctl info: --port takes a port number or a device path\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.port.toStdString());
        const ChildOutcome r = run({"info", "--port", c.port});
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.out, "");
        // Compares the beginning only: for the file and the folder the system's own reason
        // follows.
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << r.err;
    }
    // Holds too when no settings file was written at all, since fileContent then gives an empty
    // array.
    const QByteArray stored = fileContent(dir.filePath("QW/TRM440.conf"));
    EXPECT_FALSE(stored.contains("COM")) << stored.toStdString();
    // None of these cases may have reached the simulator, although its port 7 was available.
    EXPECT_EQ(sim->requestCount(), 0);

    // With nowhere to keep a number, the device gets none.
    QProcessEnvironment env = environment();
    // A regular file as the configuration folder: nothing can be created below it, so a number
    // cannot be stored.
    QFile notAFolder(dir.filePath("config"));
    ASSERT_TRUE(notAFolder.open(QIODevice::WriteOnly));
    notAFolder.close();
    env.insert("XDG_CONFIG_HOME", notAFolder.fileName());
    // With the number taken away, the device would need a new one, which cannot be kept here.
    env.remove(QStringLiteral("TRM440_COM%1").arg(kSerialPort));
    const QString device = QString::fromStdString(sim->serialDevice());
    const ChildOutcome none = runChild(program, {"info", "--port", device}, env);
    EXPECT_EQ(none.exitCode, 3);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "Error: No port number could be given to " + device.toStdString() + ".\n");
    EXPECT_EQ(sim->requestCount(), 0);
}

TEST_F(TrmctlTest, SettingsRoundTripThroughAFile)
{
    const QString read = dir.filePath("read.trm");
    ChildOutcome r = run(QStringList{"settings", "read", read} + tcp());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    QByteArray record = fileContent(read);
    // Checked fatally, since bytes 9 and 216 to 219 are written below.
    ASSERT_EQ(record.size(), 232);

    // A reserved byte and the hysteresis (float at 216) changed in the file.
    record[9] = char(0x5A);
    const float hysteresis = 42.5f;
    // Copies the four bytes of the float into the record, as the offset in a byte array cannot be
    // used as a float directly.
    std::memcpy(record.data() + 216, &hysteresis, 4);
    const QString changed = dir.filePath("changed.trm");
    QFile out(changed);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(record);
    out.close();
    QFile passwordFile(dir.filePath("password"));
    ASSERT_TRUE(passwordFile.open(QIODevice::WriteOnly));
    // The line break at the end is not part of the password: the write below succeeds with 5678.
    passwordFile.write("5678\n");
    passwordFile.close();
    // trmctl refuses a password file that others can read, so the default permissions would make
    // the write fail.
    ASSERT_TRUE(passwordFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));

    r = run(QStringList{"settings", "write", changed, "--password-file", passwordFile.fileName()} + tcp());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    ASSERT_EQ(payloadsOf(0x0100).size(), 1u);
    // The payload is the file as it was, with the reserved byte 5A: trmctl must not rebuild the
    // record from the fields it knows.
    EXPECT_EQ(payloadsOf(0x0100)[0], Bytes(record.begin(), record.end()));

    // Reads back over the serial line what was written over TCP, so the record comes from the
    // controller and not from anything kept with the first connection.
    const QString again = dir.filePath("again.trm");
    r = run(QStringList{"settings", "read", again, "--port", QString::number(kSerialPort)});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(fileContent(again), record);

    // The disk fills up half-way: the file read before stays whole.
    ChildProcess child;
    child.setProcessEnvironment(environment({}));
    // 100 bytes is less than the 232 of the record, so writing starts and then fails with "File
    // too large".
    limitChildFileSize(child, 100);
    child.start(program, QStringList{"settings", "read", read} + tcp());
    r = finishChild(child);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "trmctl settings: " + read.toStdString() + ": writing failed (File too large)\n");
    EXPECT_EQ(fileContent(read).size(), 232);
    // The controller now holds the changed record, so a file that still differs from it is the one
    // read at the start.
    EXPECT_NE(fileContent(read), record);
    // No temporary file, whose name would begin with that of the target, may be left in the folder
    // either.
    EXPECT_FALSE(folderEntries(dir.path()).join(' ').contains(".read.trm"));
}

TEST_F(TrmctlTest, SettingsWriteSendsTheFirst232BytesOfALongerFile)
{
    // A record that is zero apart from byte 9 and the hysteresis, so the 7F bytes added below
    // would stand out in the payload.
    QByteArray record(232, '\0');
    record[9] = char(0x5A);
    const float hysteresis = 12.5f;
    std::memcpy(record.data() + 216, &hysteresis, 4);
    QFile file(dir.filePath("long.trm"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(record + QByteArray(68, '\x7F'));
    file.close();
    const ChildOutcome r = run(QStringList{"settings", "write", file.fileName()} + tcp(), "5678");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // The command succeeds, so this is a notice: 232 + 68 = 300 bytes, and the user learns that
    // the rest was left out.
    EXPECT_EQ(r.err, "trmctl settings: " + file.fileName().toStdString() +
                         ": 300 bytes, only the first 232 (the settings record) are sent\n");
    ASSERT_EQ(payloadsOf(0x0100).size(), 1u);
    EXPECT_EQ(payloadsOf(0x0100)[0], Bytes(record.begin(), record.end()));
}

// A password file is a secret, kept as the service keeps its credentials: only a
// regular file of the user's that no one else may read, no symbolic link.
TEST_F(TrmctlTest, UnreadablePasswordFileEndsBeforeTheController)
{
    // Creates a file with exactly these permissions and returns its path. They are set after the
    // content is written, so a mode without write access would work too.
    const auto secret = [&](const QString &name, const QByteArray &bytes, QFileDevice::Permissions permissions) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        EXPECT_TRUE(file.setPermissions(permissions));
        return file.fileName();
    };
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // Usable in itself, and the target of the symbolic link: the link is then refused for being a
    // link and not for what it leads to.
    const QString good = secret("good", "5678\n", ownerOnly);
    const QString link = dir.filePath("link");
    ASSERT_TRUE(QFile::link(good, link));
    const QString fifo = dir.filePath("fifo");
    // Opening a FIFO for reading normally blocks until someone writes to it, and nobody does here.
    // The command has to refuse it without waiting.
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    // Every case has its own reason, given after the path. The big file has 4097 bytes, one more
    // than allowed, and /dev/zero would never come to an end.
    const struct {
        QString path;
        std::string reason;
    } cases[] = {
        {dir.filePath("missing"), ": cannot be read (No such file or directory)"},
        {secret("empty", "", ownerOnly), ": holds no password"},
        {dir.path(), ": is not a regular file"},
        {fifo, ": is not a regular file"},
        {"/dev/zero", ": is not a regular file"},
        {secret("big", QByteArray(4097, '1'), ownerOnly), ": is larger than 4096 bytes"},
        {link, ": is a symbolic link"},
        {secret("readable", "5678\n", ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther),
         ": other users may read or change it; allow only its owner (chmod 600)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const ChildOutcome r = run(QStringList{"mode", "2", "--password-file", c.path} + tcp());
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, "trmctl mode: " + c.path.toStdString() + c.reason + "\n");
    }
    // The password file is looked at before the link is opened, so the simulator has not seen a
    // single request, not even the identity probe.
    EXPECT_TRUE(sim->requests().empty());
}

TEST_F(TrmctlTest, WrongPasswordLeavesTheControllerUnchanged)
{
    // The file has the right length, so the write gets as far as the password instead of being
    // refused for its file.
    QFile file(dir.filePath("settings.trm"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(232, '\x01'));
    file.close();
    struct Case {
        QStringList arguments;
        QString password;
        std::string err;
    };
    // In this order: the user code grants level 1, which would let the mode start.
    const Case cases[] = {
        {{"mode", "1"}, "", "Error: No password entered\n"},
        {{"clock-set"}, "0000", "Error: Password wrong for requested level!\n"},
        {{"settings", "write", file.fileName()}, "1234", "Error: Password wrong for requested level!\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const ChildOutcome r = run(c.arguments + tcp(), c.password);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    // The commands that would change something, for settings, clock and mode, must not have been
    // sent. Other requests, such as the password itself, are allowed.
    EXPECT_TRUE(payloadsOf(0x0100).empty());
    EXPECT_TRUE(payloadsOf(0x0407).empty());
    EXPECT_TRUE(payloadsOf(0x0400).empty());
}

TEST_F(TrmctlTest, ModeStopAndClock)
{
    ChildOutcome r = run(QStringList{"mode", "1"} + tcp(), "1234");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Mode 1 is still running from the run before: the state lives in the simulator, not in
    // trmctl.
    r = run(QStringList{"mode", "2"} + tcp(), "1234");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Error: Not allowed in active mode!\n");
    // Stopping needs no password.
    r = run(QStringList{"stop"} + tcp());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Mode 1, then 0 for the stop. The refused mode 2 is missing, so trmctl stopped it before
    // sending the command.
    EXPECT_EQ(payloadsOf(0x0400), (std::vector<Bytes>{{1}, {0}}));

    // The date is taken before and after the run, since midnight may pass in between. Either date
    // is accepted at the end.
    const QDate before = QDate::currentDate();
    r = run(QStringList{"clock-set"} + tcp(), "5678");
    const QDate after = QDate::currentDate();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    ASSERT_EQ(payloadsOf(0x0407).size(), 1u);
    // A copy, because the vector that payloadsOf returns is gone at the end of the statement.
    const Bytes clock = payloadsOf(0x0407)[0];
    // Day, month and the last two digits of the year, one byte each: 2026 becomes 26. The time of
    // day behind them is not compared.
    const auto dateOf = [](const QDate &d) { return Bytes{uint8_t(d.day()), uint8_t(d.month()), uint8_t(d.year() % 100)}; };
    const Bytes date(clock.begin(), clock.begin() + 3);
    EXPECT_TRUE(date == dateOf(before) || date == dateOf(after));
}

TEST_F(TrmctlTest, PressureForACountAndUntilInterrupted)
{
    ChildOutcome r = run(QStringList{"pressure", "--count", "2", "--interval", "0.1"} + tcp());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    QStringList lines = QString::fromStdString(r.out).split('\n');
    ASSERT_EQ(lines.size(), 4) << r.out;  // header, two readings, nothing after the last line break
    EXPECT_EQ(lines[0], "seconds,pressure,setpoint");
    // The time column counts from the first reading, which therefore stands at zero.
    EXPECT_TRUE(lines[1].startsWith("0.000,")) << lines[1].toStdString();
    EXPECT_EQ(lines[1].split(',').size(), 3);
    EXPECT_EQ(lines[3], "");

    ChildProcess process;
    // Without --count the readings go on until the signal ends them.
    start(process, QStringList{"pressure", "--interval", "0.05"} + tcp());
    QByteArray seen;
    // Waits for the header and two readings, so the signal meets a program that is in the middle
    // of its work.
    while (seen.count('\n') < 3 && process.waitForReadyRead(kWait))
        seen += process.readAllStandardOutput();
    ASSERT_GE(seen.count('\n'), 3);
    ::kill(pid_t(process.processId()), SIGINT);
    r = finishChild(process);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // What was read into seen is no longer in the process, so both parts are joined before looking
    // at the end. The output must stop after a whole line.
    EXPECT_TRUE((seen + QByteArray::fromStdString(r.out)).endsWith('\n'));
}

namespace {
// Splits at line breaks without an empty piece at the end: "a\nb\n" gives two lines, where
// QString::split would give three.
std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Writes bytes the way the trace does, so its output can be searched for them: 01 and AB become
// "01 AB".
std::string hexText(const Bytes &bytes)
{
    std::string text;
    for (uint8_t b : bytes) {
        // Room for a space, two digits and the terminating zero.
        char hex[4];
        std::snprintf(hex, sizeof hex, text.empty() ? "%02X" : " %02X", b);
        text += hex;
    }
    return text;
}
}

// --trace shows every frame and how each attempt ended: CRC faults and time-outs
// on the way (never three in a row here, so the mode starts), the password as
// "<password>" only.
TEST_F(TrmctlTest, TraceShowsEveryFrameAndHidesThePassword)
{
    // Damages every fourth reply and drops every third, so that both kinds of failed attempt turn
    // up in one run.
    SimFaults faults;
    faults.fault = ReplyFault::BadCrc;
    faults.faultEveryNth = 4;
    faults.dropEveryNth = 3;
    sim->setFaults(faults);
    const ChildOutcome r = run({"mode", "2", "--trace", "--port", QString::number(kSerialPort)}, "1234");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    sim->setFaults({});
    const std::vector<std::string> lines = linesOf(r.err);
    int requests = 0, answers = 0, crcFaults = 0, timeOuts = 0, passwords = 0;
    for (const std::string &line : lines) {
        SCOPED_TRACE(line);
        // Looks for the word at position 0 only, so this means "starts with". As the command
        // succeeds, stderr must hold nothing but trace lines.
        ASSERT_EQ(line.rfind("trace ", 0), 0u) << r.err;
        // A find that succeeds adds 1, one that fails adds 0, so each line is sorted by the text
        // it contains.
        requests += line.find(" > 0x") != std::string::npos;
        answers += line.find(" [answer]") != std::string::npos;
        crcFaults += line.find(" [CRC fault, code 4]") != std::string::npos;
        timeOuts += line.find(" < [time-out, code 1]") != std::string::npos;
        if (line.find(" > 0x0409 ") != std::string::npos) {
            ++passwords;
            // The length is still shown, but in place of the five bytes stands the placeholder.
            EXPECT_NE(line.find(" > 0x0409 len 5: <password>"), std::string::npos);
        }
    }
    // Holds the trace against the simulator's own count: no frame is left out, repeated ones
    // included.
    EXPECT_EQ(requests, sim->requestCount());
    // Every request has exactly one outcome, so the three kinds must add up to the number of
    // requests.
    EXPECT_EQ(requests, answers + crcFaults + timeOuts);
    EXPECT_GE(crcFaults, 1);
    EXPECT_GE(timeOuts, 1);
    EXPECT_GE(passwords, 1);
    // The controller got the code; the trace shows nothing of it.
    const std::vector<Bytes> presented = payloadsOf(0x0409);
    // Makes sure that there was a password to hide, otherwise the two searches below would prove
    // nothing.
    ASSERT_FALSE(presented.empty());
    EXPECT_EQ(r.err.find(hexText(presented[0])), std::string::npos) << r.err;
    // Searches for the first four bytes alone as well, in case only part of the payload was
    // hidden.
    EXPECT_EQ(r.err.find(hexText(Bytes(presented[0].begin(), presented[0].begin() + 4))), std::string::npos);
    // A request whose answer was lost is sent again, the same.
    const std::vector<Bytes> modes = payloadsOf(0x0400);
    ASSERT_FALSE(modes.empty());
    // The command may have been sent more than once. The expected list takes its length from what
    // was received, and each entry must be mode 2.
    EXPECT_EQ(modes, std::vector<Bytes>(modes.size(), Bytes{2}));
}

// Of what comes back to a password request only the one byte of the level shows:
// a longer answer, such as an echo of the request, shows no bytes, whatever became
// of it.
TEST_F(TrmctlTest, TraceHidesAPasswordThatComesBack)
{
    // Five bytes, as many as the password request has, with values that cannot be overlooked in
    // the trace.
    const Bytes echo = {0xDE, 0xAD, 0xBE, 0xEF, 0x01};
    SimFaults misaddressed;
    misaddressed.fault = ReplyFault::WrongDest;
    // Limits the fault to the password command, so that the identity probe before it still
    // succeeds.
    misaddressed.faultCmd = kCmdSetPassword;
    // The real one-byte answer is shown, the longer one is hidden, and it stays hidden when the
    // answer is rejected for its address.
    const struct {
        Bytes reply;  // none: the simulator's own
        SimFaults faults;
        std::string line;
    } cases[] = {
        {{}, {}, " < 0x0409 len 1: 01 [answer]"},
        {echo, {}, " < 0x0409 len 5: <password> [answer]"},
        {echo, misaddressed, " < 0x0409 len 5: <password> [addressed to node 1, code 5]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        // A controller that has granted no level yet, so the password is asked for.
        SimOptions options;
        options.tcpPort = 0;
        options.serial = true;
        // Takes the place of the fixture's simulator. environment() asks for the serial device at
        // each run, so port 7 leads to the new one.
        sim = std::make_unique<Simulator>(options);
        ASSERT_TRUE(sim->start()) << sim->error();
        if (!c.reply.empty())
            sim->setReplyOverride(kCmdSetPassword, c.reply);
        sim->setFaults(c.faults);
        const ChildOutcome r = run({"mode", "2", "--trace", "--port", QString::number(kSerialPort)}, "1234");
        // The line break is part of the search, so nothing may follow the outcome on that line.
        // The exit status is left open, since the test is about the trace alone.
        EXPECT_NE(r.err.find(c.line + "\n"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(hexText(Bytes(echo.begin(), echo.begin() + 4))), std::string::npos) << r.err;
    }
}

// A request that fails shows each attempt, then the failure; an error reply whose
// code is that of a CRC fault is told as what it is.
TEST_F(TrmctlTest, TraceOfAFailedRequest)
{
    // Silent for the pressure command alone: the identity probe gets its answers, and the failure
    // is that of the command itself.
    SimFaults silent;
    silent.silent = true;
    silent.faultCmd = kCmdReadPressure;
    SimFaults refusing;
    refusing.errorReplyCmd = kCmdReadPressure;
    // 4 is also the code the trace gives for a CRC fault, so this case would show a mix-up of the
    // two.
    refusing.errorCode = 4;
    const struct {
        SimFaults faults;
        std::string outcome;
        std::string failure;
    } cases[] = {
        {silent, " < [time-out, code 1]", "trmctl pressure: command 0x0200 failed after three attempts: no answer (code 1)"},
        {refusing, " < 0xFFFF len 4: 04 00 00 00 [error reply, code 4]",
         "trmctl pressure: the controller refused command 0x0200 with error code 4"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.outcome);
        sim->setFaults(c.faults);
        const ChildOutcome r = run({"pressure", "--count", "1", "--trace", "--port", QString::number(kSerialPort)});
        EXPECT_EQ(r.exitCode, 1);
        const std::vector<std::string> lines = linesOf(r.err);
        // The trace begins with the requests made on opening the link. What counts starts at the
        // first pressure request.
        const auto first = std::find_if(lines.begin(), lines.end(), [](const std::string &line) {
            return line.find(" > 0x0200 len 0") != std::string::npos;
        });
        // Three attempts with two lines each, then the failure and the final error: 3 * 2 + 2 = 8.
        // The check is fatal because the lines are then reached by index, and it also fails when
        // no request was found.
        ASSERT_EQ(lines.end() - first, 8) << r.err;
        for (int attempt = 0; attempt < 3; ++attempt) {
            EXPECT_NE(first[2 * attempt].find(" > 0x0200 len 0"), std::string::npos) << r.err;
            const std::string &outcome = first[2 * attempt + 1];
            // Compares the end of the line. The min keeps the start from going below zero when the
            // line is shorter than the expected outcome.
            EXPECT_EQ(outcome.substr(outcome.size() - std::min(outcome.size(), c.outcome.size())), c.outcome) << r.err;
        }
        // The last two lines come without the trace prefix and are compared as a whole.
        EXPECT_EQ(first[6], c.failure);
        EXPECT_EQ(first[7], "Error: Read pressure failed");
    }
}

// A search with --port 0 passes over a port whose line stays silent without a
// word about it, and finds the controller on the next.
TEST_F(TrmctlTest, PortSearchSaysNothingAboutThePortsItProbesInVain)
{
    int master = -1, slave = -1;
    char name[256];
    // A pseudo-terminal that can be opened but has nobody answering at its other end.
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    QProcessEnvironment env = environment();
    // Overrides the other numbers from 1 to 19, so that what the user's environment says about
    // them does not lead the search elsewhere.
    for (int port = 1; port <= 19; ++port)
        if (port != kSerialPort)
            env.insert(QStringLiteral("TRM440_COM%1").arg(port), QString());
    // Set after the loop, which has just overwritten port 1. The silent line thus has a lower
    // number than the simulator's port 7.
    env.insert(QStringLiteral("TRM440_COM1"), QString::fromLocal8Bit(name));
    ChildProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessEnvironment(env);
    process.start(program, {"info", "--port", "0"});
    const ChildOutcome r = finishChild(process);
    // Closed only after the child has ended: without its master side the line would hang up
    // instead of staying silent.
    close(master);
    close(slave);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Neither the time-out on port 1 nor the ports without a device may leave a message.
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("version: "), std::string::npos);
}

// The password typed on a terminal is not echoed back to it.
TEST_F(TrmctlTest, PasswordFromTheTerminalWithoutEcho)
{
    int master = -1, slave = -1;
    char name[256];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    ChildProcess process;
    // The child's input is the terminal side of the pair. The test keeps the master side, where it
    // types and where an echo would appear.
    process.setStandardInputFile(QString::fromLocal8Bit(name));
    // No password is given, so the command has to ask for one.
    start(process, QStringList{"clock-set"} + tcp());
    // waitForReadyRead watches the current channel, which is stdout by default, while the prompt
    // is written to stderr.
    process.setReadChannel(QProcess::StandardError);
    QByteArray err;
    while (!err.contains("Admin password: ") && process.waitForReadyRead(kWait))
        err += process.readAllStandardError();
    ASSERT_TRUE(err.contains("Admin password: ")) << err.toStdString();
    // Typed only after the prompt has appeared, as a user would do it.
    ASSERT_EQ(write(master, "5678\n", 5), 5);
    const ChildOutcome r = finishChild(process);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The clock was set once, which shows that the typed password arrived and was accepted.
    EXPECT_EQ(payloadsOf(0x0407).size(), 1u);
    char echoed[64];
    // With no echo there is nothing to read, and a blocking read would wait for ever.
    fcntl(master, F_SETFL, O_NONBLOCK);
    const ssize_t count = read(master, echoed, sizeof echoed);
    // Nothing read gives -1 or 0. The max keeps that from becoming a huge length when the text for
    // the message is built.
    EXPECT_LE(count, 0) << std::string(echoed, size_t(std::max<ssize_t>(count, 0)));
    // The test's own slave descriptor stays open until here, so the read above does not meet a
    // closed terminal.
    close(slave);
    close(master);
}

TEST_F(TrmctlTest, UsageHelpAndNoLink)
{
    struct Case {
        QStringList arguments;
        int exitCode;
        std::string outStart;
        std::string err;
    };
    const QString closedPort = "1";
    // Status 0 is for help and version, 2 for a mistake on the command line or in a named file, 3
    // for a link that cannot be opened. Options are accepted before the command as well as after
    // it, and the missing password file is reported before the link is tried.
    const Case cases[] = {
        {{"--help"}, 0, "Usage: trmctl [LINK-OPTIONS] <command>", ""},
        {{"--version"}, 0, "trmctl 1.22\n", ""},
        {{"--password-file", dir.filePath("none"), "info", "--host", "127.0.0.1"}, 2, "",
         "trmctl info: " + dir.filePath("none").toStdString() + ": cannot be read (No such file or directory)\n"},
        {{"info", "--help"}, 0, "Usage: trmctl info", ""},
        {{"settings", "--help"}, 0, "Usage: trmctl settings read", ""},
        {{"pressure", "--help"}, 0, "Usage: trmctl pressure", ""},
        {{"mode", "--help"}, 0, "Usage: trmctl mode N", ""},
        {{"stop", "--help"}, 0, "Usage: trmctl stop", ""},
        {{"clock-set", "--help"}, 0, "Usage: trmctl clock-set", ""},
        {{"discover", "--help"}, 0, "Usage: trmctl discover", ""},
        {{"info"}, 2, "", "trmctl info: give either --port or --host\nRun \"trmctl info --help\" for its options.\n"},
        {{"mode", "4", "--host", "x"}, 2, "", "trmctl mode: N is 1, 2, 3 or 5\nRun \"trmctl mode --help\" for its options.\n"},
        {{"info", "--password", "1234", "--host", "x"}, 2, "",
         "trmctl info: Unknown option 'password'.\nRun \"trmctl info --help\" for its options.\n"},
        {{"--host", "127.0.0.1", "--tcp-port", closedPort, "info"}, 3, "",
         "Error: TRM Init\nTCP Connection to TRM440 failed!\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const ChildOutcome r = run(c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode);
        // Help texts are compared by their beginning, so their details can change. With an empty
        // outStart nothing is compared.
        EXPECT_EQ(r.out.substr(0, c.outStart.size()), c.outStart);
        EXPECT_EQ(r.err, c.err);
    }
}

// Datagrams that are no names, sent before the answers, are dropped and counted; a
// name in Latin-1 prints as its characters.
// The help names every option a user can give.
TEST_F(TrmctlTest, HelpListsTheOptions)
{
    // Each text is looked for anywhere in the help, so its order and layout stay free.
    const struct {
        QStringList arguments;
        std::vector<std::string> named;
    } cases[] = {
        {{"--help"},
         {"--port N|DEVICE", "/dev/serial/by-id", "--json", "--trace", "<password>", "--verify", "--from", "--length"}},
        {{"info", "--help"}, {"[--json]", "--trace"}},
        {{"flash", "--help"},
         {"flash write [--verify] FILE", "flash read [--from ADDR] [--length N] FILE", "flash exit", "--trace"}},
        // Every command takes --trace, also those that talk to no controller.
        {{"--trace", "hex", "--help"}, {"Usage: trmctl hex"}},
        {{"settings", "show", "--trace", "--help"}, {"Usage: trmctl settings show"}},
        {{"record", "show", "--trace", "--help"}, {"Usage: trmctl record"}},
        {{"discover", "--trace", "--help"}, {"Usage: trmctl discover"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const ChildOutcome r = run(c.arguments);
        EXPECT_EQ(r.exitCode, 0);
        for (const std::string &name : c.named)
            EXPECT_NE(r.out.find(name), std::string::npos) << name << "\n" << r.out;
    }
}

TEST(TrmctlDiscover, ListsTheControllersAnswering)
{
    TestNetwork net;
    // Setting up network namespaces may not be possible on every machine; the test is then
    // skipped, not failed.
    if (!net.ok())
        GTEST_SKIP() << net.error();
    SimOptions options;
    options.tcpPort = -1;
    options.udpAddress = "0.0.0.0";
    // The byte E9 is é in Latin-1. The escape ends there, since n is no hex digit.
    options.udpName = "TR441-b\xe9nch";
    // An empty name, one with a line break that would forge a second answer line, and one with
    // terminal controls: the three answers reported as dropped below.
    options.udpJunk = {"", "TR441\nforged 10.0.0.66 TR441", "\x1b]0;owned\x07\x1b[2J"};
    std::unique_ptr<Simulator> sim;
    {
        // The simulator is started in the scope of the device's namespace. A socket stays in the
        // namespace it was created in, so it keeps answering there after the block, while trmctl
        // runs on the PC's side.
        InNamespace in(net.device());
        ASSERT_TRUE(in.ok());
        sim = std::make_unique<Simulator>(options);
        ASSERT_TRUE(sim->start()) << sim->error();
    }
    ChildProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TRM440_LOCAL_ADDRESSES", TestNetwork::kPcAddress);
    process.setProcessEnvironment(env);
    // trmctl runs through "ip netns exec", so the exit status and output seen here are those of
    // the search inside the PC's namespace.
    process.start("ip", {"netns", "exec", QString::fromStdString(net.pc()),
                         QCoreApplication::applicationDirPath() + "/trmctl", "discover"});
    const ChildOutcome r = finishChild(process);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "trmctl discover: 3 answers dropped: empty or no name\n");
    // Compared as a whole: one answer is listed, and none of the dropped texts appears. The single
    // byte E9 has become C3 A9, its UTF-8 form.
    EXPECT_EQ(r.out, std::string(TestNetwork::kDeviceAddress) + " TR441-b\u00e9nch\n");

    // The same as JSON, under a comma locale: one object per answer, the name decoded as Latin-1.
    ASSERT_TRUE(commaLocalePresent()) << kCommaLocale << " is missing: scripts/install-deps.sh makes it";
    // A locale that writes decimals with a comma must not change the JSON.
    env.insert("LC_ALL", kCommaLocale);
    const ChildOutcome json =
        runChild("ip", {"netns", "exec", QString::fromStdString(net.pc()),
                        QCoreApplication::applicationDirPath() + "/trmctl", "discover", "--json"}, env);
    EXPECT_EQ(json.exitCode, 0) << json.err;
    const std::vector<std::string> lines = linesOf(json.out);
    ASSERT_EQ(lines.size(), 1u) << json.out;
    QJsonParseError error{};
    const QJsonObject answer = QJsonDocument::fromJson(QByteArray::fromStdString(lines[0]), &error).object();
    EXPECT_EQ(error.error, QJsonParseError::NoError) << lines[0];
    EXPECT_EQ(answer.value("address").toString(), TestNetwork::kDeviceAddress);
    EXPECT_EQ(answer.value("name").toString(), QString::fromUtf8("TR441-b\u00e9nch"));
    // The address and the name are the only members.
    EXPECT_EQ(answer.size(), 2);
}

// The README's recipe for a simulator on this PC: the address given for TCP answers
// the search too, asked directly through "SearchAddresses". In a network of loopback only.
TEST(TrmctlDiscover, FindsTheSimulatorOnThisPc)
{
    TestNetwork net(false);
    if (!net.ok())
        GTEST_SKIP() << net.error();
    QTemporaryDir home;
    ASSERT_TRUE(QDir(home.path()).mkpath("QW"));
    // Stands in the place where trmctl looks for its settings once XDG_CONFIG_HOME names this
    // folder, which is set for the search below.
    QFile settings(home.filePath("QW/TRM440.conf"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[General]\nSearchAddresses=127.0.0.1\n");
    settings.close();
    const QString binaries = QCoreApplication::applicationDirPath();
    const QString ns = QString::fromStdString(net.pc());
    struct Case {
        QStringList simulator;
        std::string found;
    };
    // The first simulator is found through its TCP address alone. With the search answer switched
    // off, or without that address, the list stays empty, and that still counts as success.
    const Case cases[] = {
        {{"--tcp-address", "127.0.0.1"}, "127.0.0.1 TR441\n"},
        {{"--tcp-address", "127.0.0.1", "--udp-address", "off"}, ""},
        {{}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.simulator.join(' ').toStdString());
        ChildProcess sim;
        sim.start("ip", QStringList{"netns", "exec", ns, binaries + "/trm440-sim", "--tcp-port", "0"} + c.simulator);
        // The first output means that the simulator is up, so the search does not start too early.
        ASSERT_TRUE(sim.waitForReadyRead(kWait)) << "the simulator prints its endpoints";
        ChildProcess search;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", home.path());
        env.insert("TRM440_LOCAL_ADDRESSES", "");
        search.setProcessEnvironment(env);
        search.start("ip", {"netns", "exec", ns, binaries + "/trmctl", "discover"});
        const ChildOutcome r = finishChild(search);
        // Ended before the next case starts its own simulator, which could otherwise get its
        // answers mixed with those of this one.
        sim.terminate();
        sim.waitForFinished(kWait);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, c.found);
    }
}
}

// A controller whose texts hold line breaks and terminal controls (a title set with
// ESC ] ... BEL, a screen cleared with ESC [ 2 J): every field stays one line, and no
// control character reaches the terminal as it is.
TEST(TrmctlInfo, ControllerTextsCannotControlTheTerminal)
{
    // Works without the fixture, since the texts must be set before the simulator starts.
    SimOptions options;
    options.tcpPort = 0;
    options.identity = "TR441\nforged: line";
    options.softwareVersion = "V1.22\x1b]0;owned\x07";
    options.hardwareVersion = "HW\x1b[2J2.0";
    options.notice = "QW\r2026\x9b";
    Simulator sim(options);
    ASSERT_TRUE(sim.start()) << sim.error();
    const ChildOutcome r = runChild(trmctlProgram(), {"info", "--host", "127.0.0.1", "--tcp-port",
                                                      QString::number(sim.tcpPort())},
                                    QProcessEnvironment::systemEnvironment());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The doubled backslashes stand for one in the output: the line break in the identity is
    // printed as the four characters \x0a, so the forged line stays part of the version.
    const std::string expectedStart = "version: TR441\\x0aforged: line SVV1.22\\x1b]0;owned\\x07 HVHW\\x1b[2J2.0 BVBL1.3\n"
                                      "notice: (c) QW\\x0d2026\\x9b\n"
                                      "hardware: HW\\x1b[2J2.0\n";
    // The lines after the hardware version are not compared here, but the loop below still goes
    // through them.
    EXPECT_EQ(r.out.substr(0, expectedStart.size()), expectedStart);
    // The cast matters where char is signed: a byte from 0x80 up would be negative there and fail
    // the comparison with 0x20.
    for (const char c : r.out)
        EXPECT_TRUE(c == '\n' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)) << int(c);
}
