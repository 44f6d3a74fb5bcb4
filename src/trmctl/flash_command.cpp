// trmctl flash write|verify FILE: the program's firmware update from a script.
#include "trmctl/commands.h"
#include "trmctl/interruption.h"
#include "trmctl/session.h"

#include "firmware/firmware_update.h"
#include "firmware/update_view.h"
#include "platform/clock.h"
#include "platform/input_file.h"

#include <QFile>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {
constexpr const char *kHelp =
    "Usage: trmctl flash write FILE LINK-OPTIONS\n"
    "       trmctl flash verify FILE LINK-OPTIONS\n"
    "Runs the program's firmware update on FILE (Intel HEX or Motorola S-record,\n"
    "told apart by its first character) through the controller's boot loader:\n"
    "write: switches into the boot loader, erases the application flash from\n"
    "       0x08020000 to the end of the file's data in 16 KiB steps, programs\n"
    "       it in 256-byte blocks (blocks of 0xFF only are left out) and\n"
    "       switches back to the application.\n"
    "verify: the same without erasing; the blocks are compared instead.\n"
    "The steps are reported on stderr as the program shows them; on a terminal a\n"
    "progress line shows the bytes done and the time left. After a failed write\n"
    "or verify the controller stays in its boot loader; the next run finds it there.\n"
    "Ctrl-C or SIGTERM stops the update at once and says how to finish it.\n"
    "Exit status: 0 done, 1 the file did not load or the controller failed, 2\n"
    "usage error or a file that cannot be read, 3 no link, 130 Ctrl-C, 143 SIGTERM.\n"
    "\n";

constexpr double kProgressInterval = 0.1;

// What trmctl shows of a run: every line on stderr, and on a terminal one
// progress line that the next line replaces.
class TerminalView {
public:
    TerminalView() : terminal_(isatty(STDERR_FILENO) == 1) {}

    UpdateView view()
    {
        UpdateView view;
        view.line = [this](const std::string &text, UpdateLine kind) {
            line((kind == UpdateLine::Progress ? "" : "Error: ") + text + "\n");
        };
        view.appendText = [this](const std::string &text) { line(text); };
        if (terminal_)
            view.progress = [this](const UpdateProgress &progress) { show(progress); };
        return view;
    }

    ~TerminalView() { clearProgress(); }

private:
    void line(const std::string &text)
    {
        clearProgress();
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
    }

    void show(const UpdateProgress &progress)
    {
        const std::string text = describeProgress(progress);
        const bool edge = progress.bytesDone == 0 || progress.bytesDone == progress.bytesTotal;
        if (text.empty() || (!edge && Timer() - lastShown_ < kProgressInterval))
            return;
        lastShown_ = Timer();
        std::fprintf(stderr, "\r%s\033[K", text.c_str());
        std::fflush(stderr);
        shown_ = true;
    }

    void clearProgress()
    {
        if (!shown_)
            return;
        std::fputs("\r\033[K", stderr);
        shown_ = false;
    }

    bool terminal_;
    bool shown_ = false;
    double lastShown_ = -1;
};

}

int flashCommand(const QStringList &arguments)
{
    DeviceSession session("flash", kHelp);
    if (const auto status = session.parse(arguments, 2))
        return *status;
    const QString action = session.positional().at(0);
    if (action != "write" && action != "verify")
        return session.usageError("the action is write or verify");
    // The load's own codes do not tell a missing file from a bad one.
    const QString path = session.positional().at(1);
    std::string error;
    if (!InputFile::open(QFile::encodeName(path).toStdString(), kFirmwareFileLongest, error))
        return session.fail(QString::fromStdString(error), kExitUsage);
    TerminalView view;
    FirmwareUpdater update(view.view());
    if (update.readHexFile(QFile::encodeName(path).toStdString()) != 0)
        return kExitFailed;
    if (const int status = session.openLink())
        return status;
    // trmctl's link comes from its options; the program's registry plays no part.
    const int mode = action == "write" ? kUpdateWrite : kUpdateVerify;
    Controller controller = session.controller();
    Connection connection(session.link());
    const Interruption interruption({SIGINT, SIGTERM}, &session.link());
    const int result = update.updateFirmware(controller, connection, mode, session.choice());
    if (Interruption::happened())
        return session.fail(QStringLiteral("interrupted: the controller %1 in its boot loader; run \"trmctl flash "
                                           "write %2\" again to finish the update")
                                .arg(result == kUpdateSwitchFailed ? "may be" : "is left")
                                .arg(path),
                            Interruption::exitStatus());
    return result == 0 ? kExitOk : kExitFailed;
}
