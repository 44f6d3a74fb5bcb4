/*
 * Shows the controller's log files in a table and lets the user download or delete the one in the
 * active row. A refresh reads the file numbers first and then one header per file, filling logList
 * and the table side by side. The download and delete callbacks turn the active row into an index
 * into logList, so list and table must keep the same order. headersRead marks how far the last
 * refresh got, and a download beyond it is refused. After a refresh a row is marked again near the
 * one used before.
 */
#include "app/log_files_view.h"

#include "app/current_link.h"
#include "app/panels.h"
#include "device/time_texts.h"
#include "app/uir.h"
#include "device/log_text.h"
#include "device/messages.h"
#include "link/link.h"
#include "platform/clock.h"
#include "platform/popup.h"
#include "platform/profile.h"
#include "ui/ui.h"

#include <algorithm>
#include <cmath>

LogList logList;

namespace {
constexpr double kDeleteSettle = 0.1;
// Table columns and rows count from 1, list entries from 0.
enum LogColumn { kColumnStart = 1, kColumnMode, kColumnInterval, kColumnSamples };

void fillRow(int row, const LogHeader &header)
{
    const int table = LOGFILES_TABLE;
    SetTableCellVal(panels.logfiles, table, MakePoint(kColumnStart, row), logStartText(header));
    SetTableCellVal(panels.logfiles, table, MakePoint(kColumnMode, row), std::to_string(header.mode));
    SetTableCellVal(panels.logfiles, table, MakePoint(kColumnInterval, row), std::to_string(header.interval));
    SetTableCellVal(panels.logfiles, table, MakePoint(kColumnSamples, row), std::to_string(logSampleCount(header)));
}

// The list entry of the table's active row; -1 when the table is empty.
int activeEntry()
{
    int rows = 0;
    GetNumTableRows(panels.logfiles, LOGFILES_TABLE, &rows);
    Point cell;
    GetActiveTableCell(panels.logfiles, LOGFILES_TABLE, &cell);
    // A row beyond the list gives -1 as well, so a result of 0 or more can index the arrays of
    // logList.
    if (rows == 0 || cell.y < 1 || cell.y > logList.count)
        return -1;
    return cell.y - 1;
}

std::string rowsText(int first, int last)
{
    return first == last ? "row " + std::to_string(first)
                         : "rows " + std::to_string(first) + " to " + std::to_string(last);
}

std::string incompleteList(int failedRow, int rows)
{
    return "The log file list is incomplete: the header of row " + std::to_string(failedRow) +
           " could not be read, so " + rowsText(failedRow, rows) +
           " show no file.\nPress \"get list\" to read the list again.";
}

std::string noHeader(int row)
{
    return "Row " + std::to_string(row) +
           " shows no file: its header could not be read.\nPress \"get list\" to read the list again.";
}

// Progress of a download, with the time left estimated from the pace so far.
class DownloadProgress {
public:
    void operator()(int32_t done, int32_t total) const
    {
        // The product is formed in 64 bits because done * 100 leaves the 32-bit range above about
        // 21 million bytes. An empty file counts as 100 percent, which also avoids dividing by
        // zero.
        SetCtrlVal(panels.logfiles, LOGFILES_progress, total > 0 ? int(int64_t(done) * 100 / total) : 100);
        std::string left;
        if (done > 0 && done < total) {
            // Time used so far, scaled by what remains: 10 s for 2000 of 8000 bytes gives 10 *
            // 6000 / 2000 = 30 s. With nothing done yet there is no pace, and the text stays
            // empty.
            const double seconds = (Timer() - start_) * (total - done) / done;
            left = "Time left: " + secToHMSstring(int32_t(std::lround(seconds)));
        }
        SetCtrlVal(panels.logfiles, LOGFILES_timeLeft, left);
        // The download runs inside a callback, so the event loop cannot redraw the panel until it
        // ends.
        ProcessDrawEvents();
    }

private:
    // Set when download creates the object for its call, so the pace counts from the start of the
    // transfer.
    double start_ = Timer();
};

void download(int entry, const std::string &path)
{
    SetWaitCursor(1);
    Dive_GetLogFile(logList.headers[entry], logList.numbers[entry], logByteLength(logList.headers[entry]), path,
                    DownloadProgress{});
    SetWaitCursor(0);
    // A transfer that ends early would otherwise leave its last estimate on the panel.
    SetCtrlVal(panels.logfiles, LOGFILES_timeLeft, std::string());
}
}

void resetLogList()
{
    logList = LogList{};
}

void setUpLogFilesPanel()
{
    if (isProfile115())
        SetCtrlAttribute(panels.logfiles, LOGFILES_Lesen, ATTR_LABEL_TEXT, "__read");
}

namespace {
// After a refresh the row the user was on (or the nearest one) is current, so that
// "write" and "delete" act on a row that is marked.
void markRow(int row)
{
    int rows = 0;
    GetNumTableRows(panels.logfiles, LOGFILES_TABLE, &rows);
    // After the last of 5 rows is deleted, row 5 becomes 4. An empty table is left out because
    // clamp needs a lower bound no greater than the upper one.
    if (rows > 0)
        SetActiveTableCell(panels.logfiles, LOGFILES_TABLE, MakePoint(1, std::clamp(row, 1, rows)));
}

int activeRow()
{
    Point cell;
    GetActiveTableCell(panels.logfiles, LOGFILES_TABLE, &cell);
    return cell.y;
}

int refreshList()
{
    // Read into a local array first, so that a failed list read leaves logList and the table
    // untouched.
    uint32_t numbers[kLogListMax];
    const int count = Dive_GetLogList(numbers, kLogListMax);
    if (count < 0)
        return count;
    logList.count = count;
    std::copy(numbers, numbers + count, logList.numbers);
    // An entry whose header is not read holds none, rather than an earlier file's.
    std::fill(logList.headers, logList.headers + count, LogHeader{});
    DeleteTableRows(panels.logfiles, LOGFILES_TABLE, 1, -1);
    InsertTableRows(panels.logfiles, LOGFILES_TABLE, -1, count);
    logList.headersRead = 0;
    for (int i = 0; i < count; ++i) {
        const int result = Dive_GetLogInfo(logList.numbers[i], logList.headers[i]);
        // Stops at the first failure. If the third of 5 headers fails, headersRead stays 2, rows 3
        // to 5 stay blank and the message names them.
        if (result < 0) {
            Fehler(incompleteList(i + 1, count));
            return result;
        }
        fillRow(i + 1, logList.headers[i]);
        logList.headersRead = i + 1;
    }
    return 0;
}

int refreshOnRow(int row)
{
    const int result = refreshList();
    markRow(row);
    return result;
}
}

// The active row is fetched before the refresh, which deletes all rows.
int getLogFileList() { return refreshOnRow(activeRow()); }

void MenuLogfileCallback(int, int, void *, int)
{
    if (!linkOpen())
        return;
    SetCtrlAttribute(panels.test, TEST_TIMER, ATTR_ENABLED, 0);
    for (int view : {panels.meas, panels.test, panels.cal, panels.factory})
        HidePanel(view);
    DisplayPanel(panels.logfiles);
    getLogFileList();
    // Enabled although MEAS is hidden: its timer does the polling behind this view. It comes after
    // the list has been read.
    SetCtrlAttribute(panels.meas, MEAS_TIMER, ATTR_ENABLED, 1);
}

int GetLogListCallback(int, int, int event, void *, int, int)
{
    if (event == EVENT_COMMIT && linkOpen())
        getLogFileList();
    return 0;
}

int ReadLogCallback(int, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT || !linkOpen())
        return 0;
    const int entry = activeEntry();
    if (entry < 0)
        return 0;
    // Must come before the type check, which would otherwise judge a blank header.
    if (entry >= logList.headersRead) {
        Fehler(noHeader(entry + 1));
        return 0;
    }
    if (const char *refusal = logTypeRefusal(logList.headers[entry])) {
        Fehler(refusal);
        return 0;
    }
    std::string path;
    FileSelectSettings settings;
    settings.button = VAL_SAVE_BUTTON;
    settings.restrictExtension = true;
    settings.allowMakeDirectory = true;
    if (FileSelectPopup("*.trl", "Save log file", settings, path) == VAL_NO_FILE_SELECTED)
        return 0;
    download(entry, path);
    return 0;
}

int DeleteLogCallback(int, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT || !linkOpen())
        return 0;
    const int entry = activeEntry();
    if (entry < 0)
        return 0;
    // Deletion goes by file number, so a row whose header was not read can be deleted too.
    Dive_DeleteLogFile(&logList.numbers[entry], 1);
    DeleteTableRows(panels.logfiles, LOGFILES_TABLE, entry + 1, 1);
    Delay(kDeleteSettle);
    // The same row number now marks the file that followed the deleted one, or the new last row.
    refreshOnRow(entry + 1);
    return 0;
}
