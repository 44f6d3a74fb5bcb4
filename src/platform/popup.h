#pragma once

#include <functional>
#include <string>

// Every modal pop-up of the program goes through here, so that tests can script
// the answers and an unexpected pop-up fails a test instead of waiting forever.
enum class PopupKind { Message, Confirm, Prompt, FileSelect, DirSelect };

// How a file selection dialog behaves, as the caller asks for it. The dialog of the
// desktop always lets the user cancel and change folders; it offers only files that
// match the pattern and, with restrictExtension, appends the pattern's extension
// to any name given without it (so only files of that kind are read or written).
enum FileSelectButton { VAL_SELECT_BUTTON, VAL_OK_BUTTON, VAL_SAVE_BUTTON, VAL_LOAD_BUTTON };
struct FileSelectSettings {
    std::string defaultDirectory;   // empty: the current directory
    FileSelectButton button = VAL_SELECT_BUTTON;
    bool restrictDirectory = false; // only files of the default directory
    bool restrictExtension = false; // only files matching the pattern's extension
    bool allowCancel = true;
    bool allowMakeDirectory = false;
    std::string otherPattern;       // a second filter the user can switch to ("*.csv"); empty: none
};

struct PopupRequest {
    PopupKind kind;
    std::string title;
    std::string text;      // FileSelect: the default file pattern ("*.trm")
    bool masked = false;   // prompt input is hidden (passwords)
    int maxLength = 0;     // prompt input limit
    FileSelectSettings file{};
};
// A file selection's text is its file type filter ("*.hex"); the answer's result is
// a FileSelectResult and its response the chosen path. A folder selection's text is
// the folder it starts in; its answer's result is nonzero when a folder was chosen,
// and its response that folder.

struct PopupAnswer {
    int result = 0;        // Confirm: nonzero for yes; Prompt: nonzero when accepted;
                           // FileSelect: one of the VAL_..._SELECTED values
    std::string response;  // Prompt text; FileSelect: the path
};

using PopupHandler = std::function<PopupAnswer(const PopupRequest &)>;

// Installs a handler that answers every pop-up in place of a real dialog and
// returns the one it replaces; an empty handler restores the real dialogs.
PopupHandler SetPopupHandler(PopupHandler handler);
// The real dialogs, installed by the user interface when it starts. Without them
// (and without a handler) a pop-up is a line on stderr, answered with no / cancel.
void SetPopupDialogs(PopupHandler dialogs);
// That line: "<title>: <text>", answered with no / cancel.
PopupAnswer PrintPopupToTerminal(const PopupRequest &request);

// Shows a modal box with one OK button. Returns 0.
int MessagePopup(const std::string &title, const std::string &text);
// Shows a modal Yes/No box. Returns 1 for yes, 0 for no.
int ConfirmPopup(const std::string &title, const std::string &text);
// Shows a modal text prompt. Returns 1 and fills response when accepted, 0 when cancelled.
int PromptPopup(const std::string &title, const std::string &message, std::string &response,
                int maxLength, bool masked = false);

// Results of FileSelectPopup.
enum { VAL_NO_FILE_SELECTED = 0, VAL_EXISTING_FILE_SELECTED = 1, VAL_NEW_FILE_SELECTED = 2 };
// Shows a modal file selection dialog offering files that match pattern. Returns one
// of the VAL_..._SELECTED values and fills pathName unless none was selected.
int FileSelectPopup(const std::string &pattern, const std::string &title, const FileSelectSettings &settings,
                    std::string &pathName);

// Shows a modal folder selection dialog that starts in defaultDirectory. Returns 1 and
// fills pathName when a folder was chosen, 0 when cancelled.
int DirSelectPopup(const std::string &defaultDirectory, const std::string &title, bool allowMakeDirectory,
                   std::string &pathName);

PopupAnswer ShowPopup(const PopupRequest &request);
