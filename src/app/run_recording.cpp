/*
 * Turns the polls and mode changes of the live view into a recorded run, and keeps the Record menu
 * in step with it. The functions share one RunRecording, live.recording. A recording begins from
 * the menu or at a mode start, takes a sample per poll with events in between, and ends from the
 * menu or, if it began automatically, with its mode run. A sample or an event may leave the
 * recorder stopped, so recording() is asked again after each and the menu refreshed.
 */
#include "app/run_recording.h"

#include "app/controller_name.h"
#include "app/current_link.h"
#include "app/live_view.h"
#include "app/panels.h"
#include "app/startup.h"
#include "app/status_line.h"
#include "app/uir.h"
#include "device/commands.h"
#include "device/connection.h"
#include "device/messages.h"
#include "link/link.h"
#include "platform/popup.h"
#include "platform/registry.h"
#include "ui/ui.h"

#include <QDir>
#include <QStandardPaths>

#include <chrono>

namespace {
// Bounds both the registry read and the folder choice: a path of 259 passes, one of 260 is
// refused.
constexpr size_t kFolderMax = 260;

RunRecording &recording() { return live.recording; }

bool recordModeRuns()
{
    unsigned long value = 0;
    // A failed read, such as a value not yet stored, counts as off.
    return RegReadULong(REGKEY_HKCU, kAppRegistryKey, kRecordModeRunsValue, &value) == 0 && value != 0;
}

int measValue(int control)
{
    int value = 0;
    GetCtrlVal(panels.meas, control, &value);
    return value;
}

void showRecordingMenu()
{
    const bool on = recording().recorder.recording();
    SetMenuBarAttribute(panels.menuBar, MENUBAR_RECORD_START, ATTR_DIMMED, on);
    SetMenuBarAttribute(panels.menuBar, MENUBAR_RECORD_STOP, ATTR_DIMMED, !on);
    updateStatusLine();
}

std::optional<std::string> storedFolder()
{
    std::string folder;
    // An empty stored string counts as no choice, so recordingFolder falls back to the documents
    // folder.
    if (RegReadString(REGKEY_HKCU, kAppRegistryKey, kRecordFolderValue, folder, kFolderMax) == 0 && !folder.empty())
        return folder;
    return std::nullopt;
}

void startRecording(bool automatic)
{
    RunRecording &run = recording();
    const std::string controller = controllerName();
    const std::string folder = recordingFolder();
    // A fresh account may have no documents folder yet. A chosen folder is never
    // made up: a missing one (an unplugged drive) is reported when the file is not.
    if (!storedFolder())
        QDir().mkpath(QString::fromStdString(folder));
    // Reset before each start: a runSeen left from an earlier run would let the first state 0 end
    // a new automatic recording at once.
    run.automatic = automatic;
    run.runSeen = false;
    run.linkLost = false;
    run.recorder.startNew(currentLink(), folder, runRecordFileName(controller, std::chrono::system_clock::now()),
                          controller, RunScale{measValue(MEAS_druckanz), measValue(MEAS_intervall), measValue(MEAS_zeit)});
    showRecordingMenu();
}

void stopRecording()
{
    recording().recorder.stop();
    showRecordingMenu();
}

// An automatic recording ends with its run, also when the run ends at the controller.
void followRun(std::optional<int> state)
{
    RunRecording &run = recording();
    // A state that could not be read says nothing about the run, so the recording goes on.
    if (!run.automatic || !state)
        return;
    if (*state != 0) {
        // State 0 ends the recording only after another state was seen: with polls 0, 0, 3, 3, 0
        // it ends at the fifth, not while the mode is still starting.
        run.runSeen = true;
    } else if (run.runSeen) {
        recordEvent("mode end");
        stopRecording();
    }
}
}

std::string recordingFolder()
{
    if (const std::optional<std::string> folder = storedFolder())
        return *folder;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
}

void setUpRecording()
{
    SetMenuBarAttribute(panels.menuBar, MENUBAR_RECORD_MODERUNS, ATTR_CHECKED, recordModeRuns());
    showRecordingMenu();
}

// The controller's state is read only while recording: it costs an exchange per poll.
void recordPoll(float pressure, std::optional<float> setpoint)
{
    RunRecording &run = recording();
    if (!run.recorder.recording())
        return;
    if (run.linkLost) {
        run.linkLost = false;
        recordEvent("link back");
    }
    int value = 0;
    // A failed read still leaves a sample, only without a state.
    const std::optional<int> state = Dive_ReadSystemState(value) == 0 ? std::optional<int>(value) : std::nullopt;
    run.recorder.sample(pressure, setpoint, live.activeMode, state);
    if (!run.recorder.recording())
        showRecordingMenu();
    followRun(state);
}

void recordLinkLost(std::chrono::steady_clock::time_point askedAt)
{
    RunRecording &run = recording();
    // Polls failing in a row give one event, with the time of the first; recordPoll rearms it.
    if (run.recorder.recording() && !run.linkLost) {
        run.linkLost = true;
        run.recorder.event("link lost", askedAt);
        if (!run.recorder.recording())
            showRecordingMenu();
    }
}

void recordModeStarted(int mode)
{
    // A recording already started from the menu is kept and stays non-automatic, so the mode's
    // stop will not end it.
    if (!recording().recorder.recording() && recordModeRuns())
        startRecording(true);
    recordEvent("mode start " + std::to_string(mode));
}

void recordModeStopped()
{
    // Written before the stop, since recordEvent drops whatever comes when nothing is recording.
    recordEvent("mode stop");
    if (recording().automatic)
        stopRecording();
}

void recordEvent(const std::string &text)
{
    RunRecorder &recorder = recording().recorder;
    if (!recorder.recording())
        return;
    recorder.event(text);
    if (!recorder.recording())
        showRecordingMenu();
}

void RecordStartCallback(int, int, void *, int)
{
    if (!recording().recorder.recording())
        startRecording(false);
}

void RecordStopCallback(int, int, void *, int) { stopRecording(); }

void RecordModeRunsCallback(int, int, void *, int)
{
    int checked = 0;
    GetMenuBarAttribute(panels.menuBar, MENUBAR_RECORD_MODERUNS, ATTR_CHECKED, &checked);
    RegWriteULong(REGKEY_HKCU, kAppRegistryKey, kRecordModeRunsValue, checked ? 1 : 0);
}

void RecordFolderCallback(int, int, void *, int)
{
    std::string folder;
    if (!DirSelectPopup(recordingFolder(), "Recording folder", true, folder))
        return;
    if (folder.size() >= kFolderMax) {
        Fehler("Recording folder: the path is too long (at most " + std::to_string(kFolderMax - 1) +
               " characters).\nThe folder is unchanged.\n" + folder);
        return;
    }
    // The folder is handed to the recorder at the start, so a new choice applies from the next
    // recording.
    if (RegWriteString(REGKEY_HKCU, kAppRegistryKey, kRecordFolderValue, folder) != 0)
        Fehler("Recording folder: the choice could not be stored.\n" + folder);
}
