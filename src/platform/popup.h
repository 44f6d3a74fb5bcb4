#pragma once

#include <functional>
#include <string>

// Every modal pop-up of the program goes through here, so that tests can script
// the answers and an unexpected pop-up fails a test instead of waiting forever.
enum class PopupKind { Message, Confirm, Prompt, FileSelect };

struct PopupRequest {
    PopupKind kind;
    std::string title;
    std::string text;
    bool masked = false;   // prompt input is hidden (passwords)
    int maxLength = 0;     // prompt input limit
    // File selection: text is the file type filter ("*.trl").
    std::string directory = {};  // where the dialog opens; empty: the current folder
    bool save = false;           // a Save button (a new name may be typed) instead of Load
};

struct PopupAnswer {
    int result = 0;        // Confirm: nonzero for yes; Prompt, FileSelect: nonzero when accepted
    std::string response;  // Prompt text; FileSelect path
};

using PopupHandler = std::function<PopupAnswer(const PopupRequest &)>;

// Installs a handler that answers every pop-up in place of a real dialog and
// returns the one it replaces; an empty handler restores the real dialogs.
PopupHandler SetPopupHandler(PopupHandler handler);

// Shows a modal box with one OK button. Returns 0.
int MessagePopup(const std::string &title, const std::string &text);
// Shows a modal Yes/No box. Returns 1 for yes, 0 for no.
int ConfirmPopup(const std::string &title, const std::string &text);
// Shows a modal text prompt. Returns 1 and fills response when accepted, 0 when cancelled.
int PromptPopup(const std::string &title, const std::string &message, std::string &response,
                int maxLength, bool masked = false);

enum FileSelectResult { VAL_NO_FILE_SELECTED = 0, VAL_EXISTING_FILE_SELECTED = 1, VAL_NEW_FILE_SELECTED = 2 };
enum FileSelectButton { VAL_OK_BUTTON = 0, VAL_SAVE_BUTTON = 1, VAL_SELECT_BUTTON = 2, VAL_LOAD_BUTTON = 3 };
// Shows a modal file selection dialog; fileSpec is the filter ("*.trl"). With
// restrictExtension a chosen name without the filter's extension gets it. Returns
// whether the chosen file exists already, with its path in pathName, or
// VAL_NO_FILE_SELECTED. The dialog can always be cancelled and make folders.
int FileSelectPopup(const std::string &defaultDirectory, const std::string &fileSpec, const std::string &title,
                    int buttonLabel, bool restrictExtension, std::string &pathName);

PopupAnswer ShowPopup(const PopupRequest &request);
