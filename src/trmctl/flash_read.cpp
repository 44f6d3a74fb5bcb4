#include "trmctl/flash_read.h"

#include "trmctl/flash_view.h"
#include "trmctl/interruption.h"
#include "trmctl/session.h"

#include "device/controller.h"
#include "firmware/firmware_update.h"
#include "firmware/hex_writer.h"
#include "platform/whole_file.h"

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {
constexpr int kReadRequestBytes = 1024;

std::string address(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", unsigned(value));
    return text;
}

// Nothing when every request was answered; else the address of the one that was not.
std::optional<uint32_t> readRange(Controller &controller, TerminalView &view, FlashRange range,
                                  std::vector<uint8_t> &bytes)
{
    bytes.resize(range.length);
    const StageProgress stage(UpdateStage::Read, range.length);
    for (uint32_t done = 0; done < range.length;) {
        view.show(stage.at(int(int64_t(done) * 100 / range.length), done));
        const int count = int(std::min<uint32_t>(kReadRequestBytes, range.length - done));
        if (controller.Dive_FlashRead(range.from + done, count, bytes.data() + done) != 0)
            return range.from + done;
        done += uint32_t(count);
    }
    view.show(stage.at(100, range.length));
    return std::nullopt;
}

bool binaryName(const QString &path) { return path.endsWith(QStringLiteral(".bin"), Qt::CaseInsensitive); }
}

int readFlash(DeviceSession &session, FirmwareUpdater &update, TerminalView &view, const QString &path,
              FlashRange range)
{
    // A file that cannot be made is found out before the controller restarts.
    WholeFile file(QFile::encodeName(path).toStdString());
    std::string error;
    if (!file.open(error))
        return session.fail(QString::fromStdString(error), kExitUsage);
    if (const int status = session.openLink())
        return status;
    Controller controller = session.controller();
    Connection connection(session.link());
    view.line("Starting boot loader...\n");
    if (update.switchMode(controller, connection, kToBootLoader, session.choice()) != 0)
        return kExitFailed;
    const bool restarted = update.switchRestarted();
    view.line("Reading flash memory...\n");
    std::vector<uint8_t> bytes;
    if (const std::optional<uint32_t> failed = readRange(controller, view, range, bytes)) {
        // An interruption cuts the read short; it is told as such.
        if (!Interruption::happened())
            view.line("Error: Flash read failed! block at " + address(*failed) + "\n");
        return kExitFailed;
    }
    view.line("Read " + std::to_string(range.length) + (range.length == 1 ? " byte" : " bytes") + " from " +
              address(range.from) + " to " +
              address(range.from + range.length - 1) + "\n");
    const bool written = binaryName(path) ? file.write(bytes.data(), bytes.size(), error)
                                          : file.write(intelHexText(range.from, bytes.data(), bytes.size()), error);
    int status = written && file.commit(error) ? kExitOk : session.fail(QString::fromStdString(error), kExitUsage);
    // The controller goes back to where it was: its application, if it ran that.
    if (restarted) {
        view.line("Starting application...\n");
        if (update.switchMode(controller, connection, kToApplication, session.choice()) != 0 && status == kExitOk)
            status = kExitFailed;
    }
    return status;
}
