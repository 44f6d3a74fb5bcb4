#include "app/settings_files.h"

#include "app/current_link.h"
#include "app/settings_editor.h"
#include "app/settings_input.h"
#include "device/messages.h"
#include "device/records.h"
#include "device/settings_file.h"
#include "platform/popup.h"
#include "platform/whole_file.h"
#include "app/working_records.h"

#include <string>

namespace {
constexpr char kPattern[] = "*.trm";

FileSelectSettings dialogSettings(FileSelectButton button)
{
    FileSelectSettings settings;
    settings.button = button;
    settings.restrictDirectory = false;
    settings.restrictExtension = true;
    settings.allowCancel = true;
    settings.allowMakeDirectory = false;
    return settings;
}
}

void SaveCallback(int, int, void *, int)
{
    if (!typedSettingsValid("Nothing was saved."))
        return;
    std::string path;
    if (FileSelectPopup(kPattern, "Save settings", dialogSettings(VAL_SAVE_BUTTON), path) == VAL_NO_FILE_SELECTED)
        return;
    WholeFile file(path);
    std::string error;
    if (!file.open(error)) {
        Fehler("Cannot open the settings file for writing:\n" + path);
        return;
    }
    TRMGetDat(&workingSettings);
    if (!file.write(&workingSettings, sizeof workingSettings, error) || !file.commit(error))
        Fehler("Writing the settings file failed:\n" + path);
}

void LoadCallback(int, int, void *, int)
{
    std::string path;
    if (FileSelectPopup(kPattern, "Read settings", dialogSettings(VAL_LOAD_BUTTON), path) !=
        VAL_EXISTING_FILE_SELECTED)
        return;
    size_t size = 0;
    std::string error;
    switch (readSettingsFile(path, workingSettings, &size, &error)) {
    case kSettingsFileUnreadable:
        Fehler("Cannot read the settings file:\n" + error);
        return;
    case kSettingsFileTooShort:
        Fehler("Not a settings file: " + std::to_string(size) + " bytes instead of " +
               std::to_string(kSettingsRecordSize) + ".\nThe settings are unchanged.\n" + path);
        return;
    default:
        TRMDatAnz(workingSettings);
    }
}
