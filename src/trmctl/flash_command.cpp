// trmctl flash write|verify|read|exit: the boot loader's tool kit from a script:
// the program's firmware update, a write that verifies each block, reading the
// flash back into a file, and leaving the boot loader.
#include "trmctl/commands.h"
#include "trmctl/flash_read.h"
#include "trmctl/flash_view.h"
#include "trmctl/interruption.h"
#include "trmctl/session.h"

#include "device/controller.h"
#include "firmware/firmware_update.h"
#include "firmware/hex_image.h"
#include "platform/input_file.h"

#include <QFile>

#include <csignal>
#include <cstdio>
#include <optional>
#include <string>

namespace {
// The flash window is spelled out here and in rangeOf's message, while the checks use kFlashFirst
// and kFlashLast; a changed window has to be changed in all of these places.
constexpr const char *kHelp =
    "Usage: trmctl flash write [--verify] FILE LINK-OPTIONS\n"
    "       trmctl flash verify FILE LINK-OPTIONS\n"
    "       trmctl flash read [--from ADDR] [--length N] FILE LINK-OPTIONS\n"
    "       trmctl flash exit LINK-OPTIONS\n"
    "write:  runs the program's firmware update on FILE (Intel HEX or Motorola\n"
    "        S-record, told apart by its first character): switches into the boot\n"
    "        loader, erases the application flash from 0x08020000 to the end of the\n"
    "        file's data in 16 KiB steps, programs it in 256-byte blocks (blocks of\n"
    "        0xFF only are left out) and switches back to the application.\n"
    "        --verify compares each block right after writing it, in the same\n"
    "        boot-loader session; a block that differs is named by its address.\n"
    "verify: the same without erasing; the blocks are compared instead.\n"
    "read:   reads the flash window 0x08020000..0x081FFFFF through the boot loader,\n"
    "        or --length N bytes (default: to the end of the window) from --from ADDR\n"
    "        (default 0x08020000; decimal or 0x hexadecimal), into FILE: Intel HEX,\n"
    "        or the bytes themselves when FILE ends in .bin. FILE is replaced only\n"
    "        when whole. A controller that ran its application goes back to it.\n"
    "exit:   leaves the boot loader (as after a failed write) and waits for the\n"
    "        application; prints \"application: <identity and versions>\" for the\n"
    "        one it found.\n"
    "The steps are reported on stderr as the program shows them; on a terminal a\n"
    "progress line shows the bytes done and the time left. After a failed write,\n"
    "verify or read the controller stays in its boot loader; the next run finds it\n"
    "there, and \"flash exit\" brings it back.\n"
    "Ctrl-C or SIGTERM stops a write, verify or read at once and says how to finish.\n"
    "Exit status: 0 done, 1 the file did not load or the controller failed, 2\n"
    "usage error or a file that cannot be read or written, 3 no link, 130 Ctrl-C,\n"
    "143 SIGTERM.\n"
    "\n";
constexpr int kVersionTextSize = 180;
// FirmwareUpdater::switchMode's failures, which updateFirmware passes on from its last step.
constexpr int kSwitchFailed = -3;
constexpr int kSwitchNoParameters = -10;

// Decimal, or hexadecimal after 0x; a leading 0 is no octal ("010" is ten).
std::optional<uint32_t> number(const QString &text)
{
    // The base is passed explicitly, since base 0 would read a leading 0 as octal: "010" gives 10
    // and "0x10" gives 16. "0x" alone leaves no digits and fails.
    const QString digits = text.trimmed();
    const bool hex = digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
    bool ok = false;
    const qulonglong value = (hex ? digits.mid(2) : digits).toULongLong(&ok, hex ? 16 : 10);
    // Refused rather than cut to 32 bits, which would turn 0x108020000 into the valid address
    // 0x08020000.
    if (!ok || value > 0xFFFFFFFFull)
        return std::nullopt;
    return uint32_t(value);
}

// The range --from and --length give, inside the flash window; nothing when they
// leave it (after the usage error).
std::optional<FlashRange> rangeOf(const DeviceSession &session, const QCommandLineOption &from,
                                  const QCommandLineOption &length)
{
    // A missing option takes the default; one that is given but unreadable leaves start empty and
    // gets the same usage error as an address outside the window.
    const std::optional<uint32_t> start = session.parser().isSet(from) ? number(session.parser().value(from))
                                                                       : std::optional<uint32_t>(kFlashFirst);
    if (!start || *start < kFlashFirst || *start > kFlashLast) {
        session.usageError(QStringLiteral("--from takes an address of the flash window 0x08020000..0x081FFFFF"));
        return std::nullopt;
    }
    // Both ends count: from 0x081FFF00 to 0x081FFFFF there are 0xFF + 1 = 256 bytes. The check
    // above keeps the start at or below the last address, so rest is at least 1.
    const uint32_t rest = kFlashLast - *start + 1;
    const std::optional<uint32_t> count =
        session.parser().isSet(length) ? number(session.parser().value(length)) : std::optional<uint32_t>(rest);
    // Compared with rest instead of adding count to the start, because that sum could overflow 32
    // bits and seem to lie inside the window.
    if (!count || *count == 0 || *count > rest) {
        session.usageError(QStringLiteral("--length takes a byte count from 1 to %1 (to the end of the flash window)")
                               .arg(rest));
        return std::nullopt;
    }
    return FlashRange{*start, *count};
}

// What an interrupted write or verify leaves, by the update's result, and how to finish.
QString interrupted(int result, const QString &action, bool verifyEachBlock, const QString &path)
{
    // Only the switch back to the application, after the last block, ends with these.
    if (result == kSwitchFailed || result == kSwitchNoParameters)
        return QStringLiteral("interrupted: the flash is %1; the controller may be left in its boot loader: run "
                              "\"trmctl flash exit\" to bring back its application")
            .arg(action == "verify" ? "verified" : "written");
    // The advice repeats the user's own action: a write of fw.hex with --verify gives "trmctl
    // flash write --verify fw.hex". After kUpdateSwitchFailed it is uncertain which mode the
    // controller is in, hence "may be". One arg call fills all the places together, so a "%1"
    // within the path is not taken for a placeholder.
    return QStringLiteral("interrupted: the controller %1 in its boot loader; run \"trmctl flash %2%3 %4\" again to "
                          "finish %5")
        .arg(result == kUpdateSwitchFailed ? "may be" : "is left", action, verifyEachBlock ? " --verify" : "", path,
             action == "verify" ? "the verify" : "the update");
}

// Goes from the file to the link to the update, so a file that cannot be opened or loaded ends the
// command before the controller is contacted. Write and verify share this path and differ only in
// the mode handed to updateFirmware.
int writeOrVerify(DeviceSession &session, const QString &action, bool verifyEachBlock)
{
    // The load's own codes do not tell a missing file from a bad one.
    const QString path = session.positional().at(1);
    std::string error;
    // Opened only to learn whether it can be read; the content is loaded by readHexFile below.
    // This way an unreadable file ends with status 2 and one that does not load with status 1.
    if (!InputFile::open(QFile::encodeName(path).toStdString(), kFirmwareFileLongest, error))
        return session.fail(QString::fromStdString(error), kExitUsage);
    TerminalView view(session.console());
    FirmwareUpdater update(view.view());
    if (update.readHexFile(QFile::encodeName(path).toStdString()) != 0)
        return kExitFailed;
    // Any status other than 0 is already the exit status to return.
    if (const int status = session.openLink())
        return status;
    // trmctl's link comes from its options; the program's registry plays no part.
    const int mode = action == "verify" ? kUpdateVerify : verifyEachBlock ? kUpdateWriteAndVerify : kUpdateWrite;
    Controller controller = session.controller();
    Connection connection(session.link());
    // Needs a name: an unnamed object would be destroyed at the end of this line, before the
    // update starts. It is set up once the link is open and lasts until the result has been
    // judged.
    const Interruption interruption({SIGINT, SIGTERM}, &session.link());
    const int result = update.updateFirmware(controller, connection, mode, session.choice());
    // A signal after the last step cut nothing short.
    if (Interruption::happened() && result != 0)
        return session.fail(interrupted(result, action, verifyEachBlock, path), Interruption::exitStatus());
    return result == 0 ? kExitOk : kExitFailed;
}

// Switches to the application and then reads its version, so success means that the application
// has answered and not just that the switch was sent.
int exitBootLoader(DeviceSession &session)
{
    if (const int status = session.openLink())
        return status;
    TerminalView view(session.console());
    FirmwareUpdater update(view.view());
    Controller controller = session.controller();
    Connection connection(session.link());
    view.line("Starting application...\n");
    if (update.switchMode(controller, connection, kToApplication, session.choice()) != 0)
        return kExitFailed;
    char version[kVersionTextSize];
    if (controller.Dive_ReadVersion(version, sizeof version) != 0)
        return session.error("Read version failed");
    // Only the first line is printed, which keeps the output to one line for scripts. Without a
    // line break find returns npos, and substr then takes the whole text.
    const std::string text = version;
    std::printf("application: %s\n", text.substr(0, text.find('\n')).c_str());
    // An application that was running already is a success as well; the line on stdout and the
    // exit status are the same, and only this note differs.
    session.note(update.switchRestarted() ? QStringLiteral("the controller left its boot loader")
                                          : QStringLiteral("the application was running already"));
    return kExitOk;
}
}

// Checks the action, the number of arguments and the options before any work starts, so a usage
// error never reaches the controller. Write and verify go to writeOrVerify, exit to
// exitBootLoader, and read is carried out at the end of this function.
int flashCommand(const QStringList &arguments)
{
    DeviceSession session("flash", kHelp);
    const QCommandLineOption verifyOption("verify", "verify each block");
    const QCommandLineOption fromOption("from", "first address", "ADDR");
    const QCommandLineOption lengthOption("length", "bytes", "N");
    session.addOption(verifyOption);
    session.addOption(fromOption);
    session.addOption(lengthOption);
    // The right number depends on the action, which is known only after parsing; it is checked
    // below.
    if (const auto status = session.parse(arguments, DeviceSession::kAnyPositionalCount))
        return *status;
    const QStringList positional = session.positional();
    const QString action = positional.value(0);
    // Counts the action itself: "exit" stands alone, the others take a FILE as well. 0 marks an
    // unknown or missing action.
    const qsizetype wanted = action == "exit" ? 1 : action == "write" || action == "verify" || action == "read" ? 2 : 0;
    if (wanted == 0)
        return session.usageError("the action is write, verify, read or exit");
    if (positional.size() != wanted)
        return session.usageError("wrong number of arguments");
    // at(1) may be used here because the size has just been found equal to wanted.
    if (wanted == 2 && positional.at(1).isEmpty())
        return session.usageError("FILE is an empty name");
    // An option that does not belong to the action is refused instead of ignored, so nobody takes
    // a plain verify or read for something else.
    if (session.parser().isSet(verifyOption) && action != "write")
        return session.usageError("--verify goes with write");
    if ((session.parser().isSet(fromOption) || session.parser().isSet(lengthOption)) && action != "read")
        return session.usageError("--from and --length go with read");
    if (action == "exit")
        return exitBootLoader(session);
    if (action != "read")
        return writeOrVerify(session, action, session.parser().isSet(verifyOption));
    const std::optional<FlashRange> range = rangeOf(session, fromOption, lengthOption);
    // rangeOf has printed the usage error already, so only the status is left to return.
    if (!range)
        return kExitUsage;
    TerminalView view(session.console());
    FirmwareUpdater update(view.view());
    // Set up before readFlash starts, and kept until happened() has been asked below.
    const Interruption interruption({SIGINT, SIGTERM}, &session.link());
    const int status = readFlash(session, update, view, positional.at(1), *range);
    // A signal decides the outcome here whatever status readFlash returned. That status is an exit
    // status and not one of the update results that interrupted() tells apart, so the message can
    // only say that the controller may be in its boot loader.
    if (Interruption::happened())
        return session.fail(QStringLiteral("interrupted: the controller may be left in its boot loader; run "
                                           "\"trmctl flash exit\" to bring back its application"),
                            Interruption::exitStatus());
    return status;
}
