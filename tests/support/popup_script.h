#pragma once

#include "platform/popup.h"

#include <deque>
#include <string>
#include <vector>

// Answers the program's pop-ups from a list of expected ones, in order. A pop-up
// that is not expected fails the current test and is answered "no"/cancel, so a
// test never waits for a dialog. Everything shown is kept for inspection.
class PopupScript {
public:
    PopupScript();
    ~PopupScript();
    PopupScript(const PopupScript &) = delete;
    PopupScript &operator=(const PopupScript &) = delete;

    // Expects a pop-up with this title and text; answers it with result/response.
    PopupScript &expect(PopupKind kind, const std::string &title, const std::string &text,
                        int result = 0, const std::string &response = {});
    PopupScript &expectMessage(const std::string &title, const std::string &text);
    PopupScript &expectConfirm(const std::string &title, const std::string &text, bool yes);
    // Answers Yes, wherever it comes, every Yes/No box with this title whose text
    // starts so: for tests whose subject is what follows a question tested elsewhere.
    void confirmAlways(const std::string &title, const std::string &textStart);

    // Pop-ups shown so far, as "title|text".
    const std::vector<std::string> &shown() const { return shown_; }
    // True when every expected pop-up has been shown.
    bool done() const { return expected_.empty(); }
    // Fails the current test unless every expected pop-up was shown; forgets the rest.
    void verify();

private:
    struct Expected {
        PopupRequest request;
        PopupAnswer answer;
    };
    PopupAnswer answer(const PopupRequest &request);

    PopupHandler previous_;
    std::deque<Expected> expected_;
    std::vector<std::pair<std::string, std::string>> confirmed_;
    std::vector<std::string> shown_;
};
