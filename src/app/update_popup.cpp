#include "app/update_popup.h"

#include "app/current_link.h"
#include "app/device_info.h"
#include "app/panels.h"
#include "app/paused_timer.h"
#include "app/uir.h"
#include "app/update_status.h"
#include "device/controller.h"
#include "firmware/firmware_update.h"
#include "firmware/update_view.h"
#include "platform/clock.h"
#include "platform/popup.h"
#include "platform/profile.h"
#include "ui/ui.h"

#include <memory>
#include <string>

namespace {
// The bytes and time left change with every block; a few updates a second are enough to read.
constexpr double kTextInterval = 0.1;

struct UpdatePopupState {
    std::string selectedPath;
    double lastTextTime = -1;
    // The program's image and what its runs show; made anew by a reset.
    std::unique_ptr<FirmwareUpdater> update = std::make_unique<FirmwareUpdater>();
};
UpdatePopupState popup;

void closePopup()
{
    RemovePopup(panels.update);
    restartPausedTimer();
}

void showTransfer(int panel, const UpdateProgress &progress)
{
    // The first and last reports skip the rate limit, so the text ends on the final byte count
    // even when the last block follows 0.03 s after the one before.
    const bool edge = progress.bytesDone == 0 || progress.bytesDone == progress.bytesTotal;
    const double now = Timer();
    if (!edge && now - popup.lastTextTime < kTextInterval)
        return;
    popup.lastTextTime = now;
    SetCtrlVal(panel, UPDATE_transfer, describeProgress(progress));
}

// Profile 1.15 loads the file when it is chosen; 1.22 each time it is used.
void run(int mode)
{
    if (!isProfile115() && popup.update->readHexFile(popup.selectedPath) != 0)
        return;
    Controller controller(currentLink());
    Connection connection(currentLink());
    // The application answers again: Messages and the views show what it now runs.
    if (popup.update->updateFirmware(controller, connection, mode, Connection::stored()) == 0 &&
        mode == kUpdateWrite)
        ReadInfoKeepingEdits();
}
}

void UpdateCallback(int, int, void *, int)
{
    pauseLiveTimers();
    SetCtrlVal(panels.update, UPDATE_NUMERICSLIDE, 0);
    SetCtrlAttribute(panels.update, UPDATE_NUMERICSLIDE, ATTR_FILL_COLOR, VAL_GREEN);
    InstallPopup(panels.update);
}

int SelectFwCallback(int, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    std::string path;
    FileSelectSettings settings;
    settings.button = VAL_LOAD_BUTTON;
    settings.restrictExtension = true;
    if (FileSelectPopup("*.hex", "Firmware file", settings, path) != VAL_EXISTING_FILE_SELECTED)
        return 0;
    popup.selectedPath = path;
    SetCtrlVal(panels.update, UPDATE_file, path);
    if (isProfile115())
        popup.update->readHexFile(path);
    return 0;
}

int WriteFwCallback(int, int, int event, void *, int, int)
{
    if (event == EVENT_COMMIT)
        run(kUpdateWrite);
    return 0;
}

int VerifyFwCallback(int, int, int event, void *, int, int)
{
    if (event == EVENT_COMMIT)
        run(kUpdateVerify);
    return 0;
}

int ExitFwCallback(int, int, int event, void *, int, int)
{
    if (event == EVENT_COMMIT)
        closePopup();
    return 0;
}

int UpdatePanelCallback(int, int event, void *, int, int)
{
    if (event == EVENT_CLOSE)
        closePopup();
    return 0;
}

void showUpdateProgressIn(int panel)
{
    UpdateView view;
    // After a failure the bytes of a stage that stopped are no progress any more.
    view.line = [panel](const std::string &text, UpdateLine kind) {
        showUpdateLine(text, kind);
        if (kind == UpdateLine::Failure)
            SetCtrlVal(panel, UPDATE_transfer, std::string());
    };
    view.startLoad = [panel] {
        SetCtrlVal(panel, UPDATE_NUMERICSLIDE, 0);
        SetCtrlAttribute(panel, UPDATE_NUMERICSLIDE, ATTR_FILL_COLOR, VAL_GREEN);
        SetCtrlVal(panel, UPDATE_transfer, std::string());
    };
    view.progress = [panel](const UpdateProgress &progress) {
        SetCtrlVal(panel, UPDATE_NUMERICSLIDE, progress.percent);
        if (progress.stage != UpdateStage::Load)
            showTransfer(panel, progress);
    };
    // A line of its own: appended to the box as it stands, it would run on from the
    // line before it.
    view.appendText = [panel](const std::string &text) {
        InsertTextBoxLine(panel, UPDATE_state, -1, text.substr(0, text.find_last_not_of('\n') + 1));
    };
    view.redraw = [] { ProcessDrawEvents(); };
    popup.update->setView(view);
}

void resetUpdatePopup() { popup = UpdatePopupState{}; }
