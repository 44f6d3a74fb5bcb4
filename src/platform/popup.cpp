/*
 * Turns each kind of pop-up into a PopupRequest, sends it through ShowPopup and translates the
 * PopupAnswer back into the caller's result code and output text. ShowPopup picks who answers: the
 * scripted handler first, then the installed dialogs, then a line on stderr. Both handlers are
 * globals without a lock, so installing one must not overlap a pop-up on another thread. Output
 * texts are written only after a positive answer, so a cancelled call leaves the caller's text as
 * it was.
 */
#include "platform/popup.h"

#include "platform/text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <utility>

namespace {
PopupHandler scriptedHandler;
PopupHandler dialogHandler;

// "*.trl" -> ".trl"; nothing for a pattern that is not one extension.
std::string patternExtension(const std::string &pattern)
{
    // The search starts at index 2, behind the leading "*.", so "*.tar.gz" and "*.a;*.b" both give
    // nothing.
    if (!pattern.starts_with("*.") || pattern.find_first_of("*?;. ", 2) != std::string::npos)
        return {};
    return pattern.substr(1);
}

bool endsWithIgnoringCase(const std::string &text, const std::string &ending)
{
    if (text.size() < ending.size())
        return false;
    // The size test above keeps this start position inside text. The casts are needed because
    // tolower is undefined for a negative char.
    return std::equal(ending.begin(), ending.end(), text.end() - std::ptrdiff_t(ending.size()),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                  std::tolower(static_cast<unsigned char>(b)); });
}
}

// A program without windows still tells what happened, and never waits for an answer.
PopupAnswer PrintPopupToTerminal(const PopupRequest &request)
{
    const bool ends = !request.text.empty() && request.text.back() == '\n';
    std::fprintf(stderr, "%s: %s%s", request.title.c_str(), request.text.c_str(), ends ? "" : "\n");
    return {};
}

PopupHandler SetPopupHandler(PopupHandler handler)
{
    return std::exchange(scriptedHandler, std::move(handler));
}

void SetPopupDialogs(PopupHandler dialogs) { dialogHandler = std::move(dialogs); }

PopupAnswer ShowPopup(const PopupRequest &request)
{
    if (scriptedHandler)
        return scriptedHandler(request);
    if (dialogHandler)
        return dialogHandler(request);
    return PrintPopupToTerminal(request);
}

int MessagePopup(const std::string &title, const std::string &text)
{
    ShowPopup({PopupKind::Message, title, text});
    return 0;
}

int ConfirmPopup(const std::string &title, const std::string &text)
{
    return ShowPopup({PopupKind::Confirm, title, text}).result ? 1 : 0;
}

int PromptPopup(const std::string &title, const std::string &message, std::string &response,
                int maxLength, bool masked)
{
    PopupRequest request{PopupKind::Prompt, title, message, masked, maxLength};
    PopupAnswer answer = ShowPopup(request);
    if (!answer.result)
        return 0;
    // The limit is applied here too, whichever handler answered; a maxLength of 0 or less means no
    // limit.
    response = maxLength > 0 ? std::string(FirstCharacters(answer.response, size_t(maxLength)))
                             : answer.response;
    return 1;
}

int FileSelectPopup(const std::string &pattern, const std::string &title, const FileSelectSettings &settings,
                    std::string &pathName)
{
    PopupRequest request{PopupKind::FileSelect, title, pattern};
    request.file = settings;
    const PopupAnswer answer = ShowPopup(request);
    if (answer.result != VAL_EXISTING_FILE_SELECTED && answer.result != VAL_NEW_FILE_SELECTED)
        return VAL_NO_FILE_SELECTED;
    pathName = answer.response;
    // A name without the extension gets it, even when a file of that name exists:
    // a restricted dialog never reads or replaces a file of another kind.
    const std::string extension = patternExtension(pattern);
    // With a restricted "*.trl", "RUN.TRL" is kept as it is, while "run" becomes "run.trl" and
    // "run.txt" becomes "run.txt.trl".
    if (!settings.restrictExtension || extension.empty() || endsWithIgnoringCase(pathName, extension))
        return answer.result;
    pathName += extension;
    // The handler judged the name before it was extended, so its result no longer holds: an
    // existing "run" is reported as a new file when there is no "run.trl".
    return std::filesystem::exists(pathName) ? VAL_EXISTING_FILE_SELECTED : VAL_NEW_FILE_SELECTED;
}

int DirSelectPopup(const std::string &defaultDirectory, const std::string &title, bool allowMakeDirectory,
                   std::string &pathName)
{
    PopupRequest request{PopupKind::DirSelect, title, defaultDirectory};
    request.file.defaultDirectory = defaultDirectory;
    request.file.allowMakeDirectory = allowMakeDirectory;
    const PopupAnswer answer = ShowPopup(request);
    // A positive result with an empty path counts as cancelled, so a caller that gets 1 has a
    // non-empty pathName.
    if (!answer.result || answer.response.empty())
        return 0;
    pathName = answer.response;
    return 1;
}
