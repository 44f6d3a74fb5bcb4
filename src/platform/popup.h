#pragma once

#include <functional>
#include <string>

// Every modal pop-up of the program goes through here, so that tests can script
// the answers and an unexpected pop-up fails a test instead of waiting forever.
enum class PopupKind { Message, Confirm, Prompt };

struct PopupRequest {
    PopupKind kind;
    std::string title;
    std::string text;
    bool masked = false;   // prompt input is hidden (passwords)
    int maxLength = 0;     // prompt input limit
};

struct PopupAnswer {
    int result = 0;        // Confirm: nonzero for yes; Prompt: nonzero when accepted
    std::string response;  // Prompt text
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

PopupAnswer ShowPopup(const PopupRequest &request);
