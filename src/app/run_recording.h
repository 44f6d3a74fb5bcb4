#pragma once

// The Record menu: a recorded run keeps every poll of the live view in a file of
// its own (see device/run_record.h), with the mode starts and stops, setpoint
// changes and vents made from the program and the losses of the link. With
// "Record every mode run" checked, each mode started from the program is recorded
// until it is stopped, from the program or at the controller.

#include "device/run_record.h"

#include <chrono>
#include <optional>
#include <string>

struct RunRecording {
    RunRecorder recorder;
    bool automatic = false;   // started by a mode start: ends with the run
    bool runSeen = false;     // the controller has reported the run going
    bool linkLost = false;    // the last poll failed
};

// Registry values of the setting and of the folder (under the program's key).
inline constexpr char kRecordModeRunsValue[] = "RecordModeRuns";
inline constexpr char kRecordFolderValue[] = "RecordFolder";

// The folder recorded runs are written to: the stored one, else the user's documents
// folder, which a recording makes when it is missing.
std::string recordingFolder();
// The menu's state from the stored setting; called once the menu bar is loaded.
void setUpRecording();

// Hooks of the live view.
void recordPoll(float pressure, std::optional<float> setpoint);
// The poll asked at askedAt got no answer: the link was lost then.
void recordLinkLost(std::chrono::steady_clock::time_point askedAt);
void recordModeStarted(int mode);
void recordModeStopped();
void recordEvent(const std::string &text);

void RecordStartCallback(int menuBar, int menuItem, void *callbackData, int panel);
void RecordStopCallback(int menuBar, int menuItem, void *callbackData, int panel);
void RecordModeRunsCallback(int menuBar, int menuItem, void *callbackData, int panel);
void RecordFolderCallback(int menuBar, int menuItem, void *callbackData, int panel);
