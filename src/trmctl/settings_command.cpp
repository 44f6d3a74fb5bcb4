// trmctl settings read|write FILE.trm: the controller's settings record and the
// settings files of the program (the 232 bytes of the record, nothing else).
#include "trmctl/commands.h"
#include "trmctl/session.h"

#include "device/access.h"
#include "device/commands.h"

#include <QFile>
#include <QSaveFile>

namespace {
constexpr const char *kHelp =
    "Usage: trmctl settings read FILE.trm LINK-OPTIONS\n"
    "       trmctl settings write FILE.trm LINK-OPTIONS\n"
    "       trmctl settings show FILE.trm (see trmctl settings show --help)\n"
    "read:  reads the controller's settings record and writes it to FILE.trm, the\n"
    "       settings file of the program (232 bytes, the record as it is sent).\n"
    "write: sends the settings of FILE.trm (exactly 232 bytes) to the controller.\n"
    "       Needs the admin access level; the admin password is asked for when\n"
    "       the controller does not grant it yet.\n"
    "Exit status: 0 done, 1 the controller refused or did not answer, 2 usage\n"
    "error or a file that cannot be read or written, 3 no link.\n"
    "\n";

int readSettings(DeviceSession &session, const QString &path)
{
    SettingsRecord record{};
    const int result = Dive_ReadSettings(record);
    if (result == 3)
        return session.error("Settings size dont match device");
    if (result != 0)
        return session.error("Read settings failed");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(reinterpret_cast<const char *>(&record), sizeof record) != qint64(sizeof record)
        || !file.commit())
        return session.fail(path + ": cannot write", kExitUsage);
    return kExitOk;
}

// A settings file holds the record and nothing else.
int loadSettingsFile(const DeviceSession &session, const QString &path, SettingsRecord &record)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return session.fail(path + ": cannot read", kExitUsage);
    const QByteArray bytes = file.readAll();
    if (!decodeSettingsRecord(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()), record))
        return session.fail(QStringLiteral("%1: %2 bytes, a settings file has %3").arg(path).arg(bytes.size())
                                .arg(kSettingsRecordSize),
                            kExitUsage);
    return kExitOk;
}

int writeSettings(DeviceSession &session, const SettingsRecord &record)
{
    if (Dive_SetAdmin(kLevelAdmin) != 0)
        return kExitFailed;
    if (Dive_WriteSettings(record) != 0)
        return session.error("Write settings failed!");
    return kExitOk;
}
}

int settingsCommand(const QStringList &arguments)
{
    if (isSettingsShow(arguments))
        return settingsShowCommand(arguments);
    DeviceSession session("settings", kHelp);
    if (const auto status = session.parse(arguments, 2))
        return *status;
    const QString action = session.positional().at(0);
    if (action != "read" && action != "write")
        return session.usageError("the action is read, write or show");
    const QString path = session.positional().at(1);
    // The file is checked before the controller is involved.
    SettingsRecord record{};
    if (action == "write")
        if (const int status = loadSettingsFile(session, path, record))
            return status;
    if (const int status = session.openLink())
        return status;
    return action == "read" ? readSettings(session, path) : writeSettings(session, record);
}
