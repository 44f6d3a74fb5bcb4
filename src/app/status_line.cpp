#include "app/status_line.h"

#include "app/controller_name.h"
#include "app/current_link.h"
#include "app/link_recovery.h"
#include "app/live_view.h"
#include "app/panels.h"
#include "app/uir.h"
#include "ui/ui.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include <optional>

namespace {
struct StatusLineState {
    std::optional<int> state;  // as the controller last reported it
    std::string readAt;        // when, hh:mm:ss
};
StatusLineState status;

std::string linkText()
{
    if (waitingForTheController())
        return "Link: " + controllerName() + ", waiting for the controller";
    if (linkOpen())
        return "Link: " + controllerName();
    return "Link: OFFLINE";
}

// The name the mode ring gives the mode ("2 - automatic mode"), else its number.
std::string modeName(int state)
{
    if (state == 0)
        return "idle";
    int count = 0;
    GetNumListItems(panels.meas, MEAS_Mode, &count);
    for (int index = 0; index < count; ++index) {
        int value = 0;
        std::string label;
        if (GetValueFromIndex(panels.meas, MEAS_Mode, index, &value) == 0 && value == state &&
            GetLabelFromIndex(panels.meas, MEAS_Mode, index, label) == 0)
            return label;
    }
    return std::to_string(state);
}

std::string modeText()
{
    if (!status.state)
        return "Mode: not read yet";
    return "Mode: " + modeName(*status.state) + " (read " + status.readAt + ")";
}
}

void noteControllerState(int state)
{
    status.state = state;
    status.readAt = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss")).toStdString();
    SetCtrlVal(panels.panel, PANEL_statusMode, modeText());
}

void updateStatusLine()
{
    SetCtrlVal(panels.panel, PANEL_statusLink, linkText());
    SetCtrlVal(panels.panel, PANEL_statusMode, modeText());
    const RunRecorder &recorder = live.recording.recorder;
    SetCtrlAttribute(panels.panel, PANEL_statusRecording, ATTR_VISIBLE, recorder.recording());
    if (recorder.recording())
        SetCtrlAttribute(panels.panel, PANEL_statusRecording, ATTR_LABEL_TEXT,
                         "Recording \xE2\x86\x92 " + QFileInfo(QString::fromStdString(recorder.path()))
                                                          .fileName()
                                                          .toStdString());
}

int StatusRecordingCallback(int, int, int event, void *, int, int)
{
    const RunRecorder &recorder = live.recording.recorder;
    if (event != EVENT_COMMIT || !recorder.recording())
        return 0;
    const QString folder = QFileInfo(QString::fromStdString(recorder.path())).absolutePath();
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    return 0;
}

void resetStatusLine() { status = StatusLineState{}; }
