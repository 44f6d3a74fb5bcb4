#pragma once

// The log files view: the list of the controller's log files, the download of
// one into a text log file, and deletion.

#include "device/log_files.h"

#include <cstdint>

inline constexpr int kLogListMax = 64;

// The list as last read: file numbers in the controller's order and their
// headers; row n of the table shows entry n - 1.
struct LogList {
    int count = 0;
    int headersRead = 0;  // entries 0 .. headersRead - 1 hold their header

    uint32_t numbers[kLogListMax]{};
    LogHeader headers[kLogListMax]{};
};
extern LogList logList;

// Empties the list (tests).
void resetLogList();

// The profile's label of the download button.
void setUpLogFilesPanel();

// Reads the list and the headers from the controller into logList and the table.
// 0, or the negative result of the command that failed: a failed list read
// leaves list and table as they were, a failed header read leaves the rest of
// the rows empty and says once that the list is incomplete.
int getLogFileList();

// "Log Files": with a link open, shows the view in place of the others, reads
// the list and keeps the pressure polling running.
void MenuLogfileCallback(int menuBar, int menuItem, void *callbackData, int panel);
// "get list".
int GetLogListCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
// "write" ("read"): asks for a file name and downloads the file of the active row into it.
int ReadLogCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
// "delete": deletes the file of the active row, without asking, and reads the list again.
int DeleteLogCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
