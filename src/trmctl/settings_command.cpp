// trmctl settings read|write FILE.trm: the controller's settings record and the
// settings files of the program (the 232 bytes of the record, nothing else).
#include "trmctl/commands.h"
#include "trmctl/session.h"

#include "device/access.h"
#include "device/commands.h"
#include "platform/whole_file.h"

#include <QFileInfo>
#include <QFile>

namespace {
// Moves one settings record between a controller and a file. settingsCommand hands show over to
// settingsShowCommand before it builds a session; for read and write it parses the arguments,
// loads the file if it is to be sent, opens the link and runs one helper. The helpers report
// failures through the session and return the exit status, so a nonzero status is passed straight
// up.
constexpr const char *kHelp =
    "Usage: trmctl settings read FILE.trm LINK-OPTIONS\n"
    "       trmctl settings write FILE.trm LINK-OPTIONS\n"
    "       trmctl settings show FILE.trm (see trmctl settings show --help)\n"
    "read:  reads the controller's settings record and writes it to FILE.trm, the\n"
    "       settings file of the program (232 bytes, the record as it is sent).\n"
    "write: sends the settings of FILE.trm to the controller: its first 232 bytes,\n"
    "       as the program's Load settings reads it (stderr says so for a longer file).\n"
    "       Needs the admin access level; the admin password is asked for when\n"
    "       the controller does not grant it yet.\n"
    "Exit status: 0 done, 1 the controller refused or did not answer, 2 usage\n"
    "error or a file that cannot be read or written, 3 no link.\n"
    "\n";

int readSettings(DeviceSession &session, const QString &path)
{
    SettingsRecord record{};
    const int result = session.controller().Dive_ReadSettings(record);
    if (result == 3)
        return session.error("Settings size dont match device");
    if (result != 0)
        return session.error("Read settings failed");
    std::string error;
    if (!writeWholeFile(QFile::encodeName(path).toStdString(),
                        std::string_view(reinterpret_cast<const char *>(&record), sizeof record), error))
        return session.fail(QString::fromStdString(error), kExitUsage);
    return kExitOk;
}

// A settings file holds the record; a longer file is read as its first 232 bytes,
// as the program's Load settings reads it, and the user is told what is left out.
int loadSettingsFile(const DeviceSession &session, const QString &path, SettingsRecord &record)
{
    if (const int status = session.readSettings(path, record))
        return status;
    if (const qint64 length = QFileInfo(path).size(); length > qint64(kSettingsRecordSize))
        session.note(QStringLiteral("%1: %2 bytes, only the first %3 (the settings record) are sent")
                         .arg(path)
                         .arg(length)
                         .arg(kSettingsRecordSize));
    return kExitOk;
}

int writeSettings(DeviceSession &session, const SettingsRecord &record)
{
    // The access level comes first, because the write needs it. A failure here adds no message of
    // its own.
    if (session.controller().Dive_SetAdmin(kLevelAdmin) != 0)
        return kExitFailed;
    if (session.controller().Dive_WriteSettings(record) != 0)
        return session.error("Write settings failed!");
    return kExitOk;
}
}

int settingsCommand(const QStringList &arguments)
{
    if (isSettingsShow(arguments))
        return settingsShowCommand(arguments);
    DeviceSession session("settings", kHelp);
    // The optional is tested for presence, not for its value: after help was printed it holds a
    // status that may be 0, and the command must still end.
    if (const auto status = session.parse(arguments, 2))
        return *status;
    const QString action = session.positional().at(0);
    if (action != "read" && action != "write")
        return session.usageError("the action is read, write or show");
    const QString path = session.positional().at(1);
    // The file is checked before the controller is involved.
    SettingsRecord record{};
    // Only write fills the record here; readSettings uses one of its own. kExitOk is 0, so a
    // status that tests true stops the command.
    if (action == "write")
        if (const int status = loadSettingsFile(session, path, record))
            return status;
    if (const int status = session.openLink())
        return status;
    return action == "read" ? readSettings(session, path) : writeSettings(session, record);
}
