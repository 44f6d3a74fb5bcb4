// trmctl logs list|get|delete: the controller's log files, as the log files view
// lists, saves and deletes them.
#include "trmctl/commands.h"
#include "trmctl/interruption.h"
#include "trmctl/json_lines.h"
#include "trmctl/session.h"

#include "device/time_texts.h"
#include "device/log_files.h"
#include "device/log_text.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <optional>
#include <vector>

namespace {
constexpr const char *kHelp =
    "Usage: trmctl logs list [--json] LINK-OPTIONS\n"
    "       trmctl logs get N FILE.trl LINK-OPTIONS\n"
    "       trmctl logs get all DIR LINK-OPTIONS\n"
    "       trmctl logs delete N LINK-OPTIONS\n"
    "list:   one line per log file of the controller, in its order:\n"
    "        NUMBER DATE TIME DURATION SAMPLES row ROW\n"
    "        (\"7 2026-12-14 13:30:05 00:23:20 700 row 6\"; the duration is samples x\n"
    "        interval). NUMBER is the controller's file number, which get and delete\n"
    "        take; ROW is the file's row in the program's Log Files view. --json:\n"
    "        one JSON object per file instead, {\"number\":7,\"row\":6,\n"
    "        \"date\":\"2026-12-14\",\"time\":\"13:30:05\",\"duration\":1400,\n"
    "        \"samples\":700}, the duration in seconds.\n"
    "get:    downloads log file N into the text log file FILE.trl, as the program\n"
    "        writes it (profile 1.22 refuses files of the old type: \"Old file\n"
    "        type!\"). \"get all DIR\" saves every file as DIR/log-N.trl (DIR is\n"
    "        made when missing) and goes on after a file that fails.\n"
    "        FILE is replaced only by a whole download: a lost link, a file that\n"
    "        cannot be written, Ctrl-C or SIGTERM leave it as it was. A download\n"
    "        that stops at a bad sample keeps the samples before it and says where\n"
    "        it stopped.\n"
    "delete: deletes log file N on the controller (no question asked).\n"
    "Exit status: 0 done, 1 the controller refused, did not answer, or sent a bad\n"
    "header or sample, or there is no file N; 2 usage error or a file that\n"
    "cannot be written; 3 no link; 130 Ctrl-C, 143 SIGTERM.\n"
    "\n";
// All the numbers one reply can carry.
constexpr int kListRoom = 256;

// Parsed in 64 bits and then checked, because a plain cast would turn 4294967296 into 0 and name a
// different file. Empty or non-numeric text gives nullopt.
std::optional<uint32_t> fileNumber(const QString &text)
{
    bool ok = false;
    const qulonglong number = text.toULongLong(&ok);
    if (!ok || number > 0xFFFFFFFFull)
        return std::nullopt;
    return uint32_t(number);
}

const char *headerFault(int result)
{
    switch (result) {
    case kLogBadMarker: return "the header has no log header marker";
    case kLogBadCrc: return "the header checksum is wrong";
    case kLogShortReply: return "the header is shorter than 32 bytes";
    default: return "the controller did not send the header";
    }
}

// Reports the fault itself and returns the exit status, so callers only pass a nonzero result on.
int readHeader(const DeviceSession &session, uint32_t number, LogHeader &header)
{
    const int result = session.controller().Dive_GetLogInfo(number, header);
    if (result == 0)
        return kExitOk;
    return session.fail(QStringLiteral("log file %1: %2").arg(number).arg(headerFault(result)), kExitFailed);
}

int readList(const DeviceSession &session, std::vector<uint32_t> &numbers)
{
    // Sized before the call, which writes through the bare pointer, and cut to the real count
    // afterwards.
    numbers.resize(kListRoom);
    const int count = session.controller().Dive_GetLogList(numbers.data(), kListRoom);
    // Has to come before the cast to size_t, which would turn -1 into an enormous size.
    if (count < 0)
        return session.fail(QStringLiteral("the log file list could not be read"), kExitFailed);
    numbers.resize(size_t(count));
    return kExitOk;
}

void printListed(uint32_t number, int row, const LogHeader &header, bool json)
{
    const std::string start = logStartText(header);
    const size_t separator = start.find(" - ");
    const std::string date = start.substr(0, separator), time = start.substr(separator + 3);
    const int32_t samples = logSampleCount(header);
    const int64_t seconds = int64_t(samples) * header.interval;
    if (json)
        printJsonLine({{"number", qint64(number)},
                       {"row", row},
                       {"date", QString::fromStdString(date)},
                       {"time", QString::fromStdString(time)},
                       {"duration", qint64(seconds)},
                       {"samples", samples}});
    else
        std::printf("%u %s %s %s %d row %d\n", number, date.c_str(), time.c_str(),
                    secToHMSstring(seconds).c_str(), samples, row);
}

int listFiles(const DeviceSession &session)
{
    std::vector<uint32_t> numbers;
    if (const int status = readList(session, numbers))
        return status;
    int status = kExitOk;
    // The view lists the files in the controller's order, from row 1.
    int row = 0;
    for (uint32_t number : numbers) {
        ++row;
        LogHeader header{};
        if (const int headerStatus = readHeader(session, number, header)) {
            status = headerStatus;
            continue;
        }
        printListed(number, row, header, session.json());
    }
    return status;
}

int getFile(const DeviceSession &session, uint32_t number, const QString &path)
{
    LogHeader header{};
    if (const int status = readHeader(session, number, header))
        return status;
    const int result = session.controller().Dive_GetLogFile(header, number, logByteLength(header), path.toStdString());
    if (Interruption::happened())
        return session.fail(path + ": interrupted; the file is as it was before", Interruption::exitStatus());
    if (result == kLogFileError || (result == -1 && !QFileInfo::exists(path)))
        return kExitUsage;
    return result == 0 ? kExitOk : kExitFailed;
}

int getAll(const DeviceSession &session, const QString &folder)
{
    if (!QDir().mkpath(folder))
        return session.fail(folder + ": cannot make the folder", kExitUsage);
    std::vector<uint32_t> numbers;
    if (const int status = readList(session, numbers))
        return status;
    int status = kExitOk;
    for (size_t i = 0; i < numbers.size() && !Interruption::happened(); ++i)
        if (const int fileStatus = getFile(session, numbers[i], QDir(folder).filePath(QStringLiteral("log-%1.trl").arg(numbers[i]))))
            status = fileStatus;
    return status;
}

// The controller answers a number it does not know with an error, which counts as a failed exchange.
int checkFileExists(const DeviceSession &session, uint32_t number)
{
    std::vector<uint32_t> numbers;
    if (const int status = readList(session, numbers))
        return status;
    if (std::find(numbers.begin(), numbers.end(), number) == numbers.end())
        return session.fail(QStringLiteral("there is no log file %1").arg(number), kExitFailed);
    return kExitOk;
}

int deleteFile(const DeviceSession &session, uint32_t number)
{
    // A number missing from the list ends here, before a delete command is sent.
    if (const int status = checkFileExists(session, number))
        return status;
    if (session.controller().Dive_DeleteLogFile(&number, 1) != 0)
        return session.fail(QStringLiteral("log file %1 could not be deleted").arg(number), kExitFailed);
    return kExitOk;
}

// The action's positional arguments: "list", "get N FILE", "get all DIR", "delete N".
int checkArguments(const DeviceSession &session, const QStringList &positional)
{
    const QString action = positional.value(0);
    const qsizetype wanted = action == "list" ? 1 : action == "get" ? 3 : action == "delete" ? 2 : 0;
    if (wanted == 0)
        return session.usageError("the action is list, get or delete");
    if (positional.size() != wanted)
        return session.usageError("wrong number of arguments");
    if (session.json() && action != "list")
        return session.usageError("--json goes with list");
    if (wanted > 1 && !(action == "get" && positional[1] == "all") && !fileNumber(positional[1]))
        return session.usageError("N is a log file number (0 to 4294967295)");
    return kExitOk;
}
}

int logsCommand(const QStringList &arguments)
{
    DeviceSession session("logs", kHelp);
    session.offerJson();
    if (const auto status = session.parse(arguments, DeviceSession::kAnyPositionalCount))
        return *status;
    const QStringList positional = session.positional();
    if (const int status = checkArguments(session, positional))
        return status;
    if (const int status = session.openLink())
        return status;
    const QString action = positional[0];
    if (action == "list")
        return listFiles(session);
    if (action == "delete")
        return deleteFile(session, *fileNumber(positional[1]));
    // A download cut short by Ctrl-C or SIGTERM leaves no half file behind.
    const Interruption interruption({SIGINT, SIGTERM}, &session.link());
    if (positional[1] == "all")
        return getAll(session, positional[2]);
    const uint32_t number = *fileNumber(positional[1]);
    if (const int status = checkFileExists(session, number))
        return status;
    return getFile(session, number, positional[2]);
}
