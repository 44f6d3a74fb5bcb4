/*
 * Takes the place of the pop-up handler while a PopupScript lives and answers each pop-up from the
 * test's list. answer() records the pop-up, tries the standing confirmations, then compares it
 * with the front of the queue. Nested scripts must end in reverse order, as each puts back the
 * handler it found.
 */
#include "support/popup_script.h"

#include <gtest/gtest.h>

PopupScript::PopupScript()
    : previous_(SetPopupHandler([this](const PopupRequest &request) { return answer(request); }))
{
}

PopupScript::~PopupScript()
{
    // Put back first, so that no pop-up reaches this object while it is being destroyed.
    SetPopupHandler(previous_);
    verify();
}

PopupScript &PopupScript::expect(PopupKind kind, const std::string &title, const std::string &text,
                                 int result, const std::string &response)
{
    expected_.push_back({{kind, title, text}, {result, response}});
    return *this;
}

PopupScript &PopupScript::expectMessage(const std::string &title, const std::string &text)
{
    return expect(PopupKind::Message, title, text);
}

PopupScript &PopupScript::expectConfirm(const std::string &title, const std::string &text, bool yes)
{
    return expect(PopupKind::Confirm, title, text, yes ? 1 : 0);
}

void PopupScript::confirmAlways(const std::string &title, const std::string &textStart)
{
    confirmed_.emplace_back(title, textStart);
}

void PopupScript::verify()
{
    for (const Expected &missing : expected_)
        ADD_FAILURE() << "expected pop-up never shown: " << missing.request.title << " | "
                      << missing.request.text;
    // Emptied so that the destructor does not report again what an explicit verify() has reported.
    expected_.clear();
}

PopupAnswer PopupScript::answer(const PopupRequest &request)
{
    shown_.push_back(request.title + "|" + request.text);
    // A standing confirmation leaves the queue untouched: a box that is also expected in order
    // stays there and fails in verify().
    for (const auto &[title, start] : confirmed_)
        if (request.kind == PopupKind::Confirm && request.title == title && request.text.rfind(start, 0) == 0)
            return {1, {}};
    if (expected_.empty()) {
        ADD_FAILURE() << "unexpected pop-up: " << request.title << " | " << request.text;
        return {};
    }
    Expected next = expected_.front();
    // Used up even if it differs: with A and B expected, C then B shown fails once, and B still
    // matches.
    expected_.pop_front();
    if (next.request.kind != request.kind || next.request.title != request.title ||
        next.request.text != request.text) {
        ADD_FAILURE() << "pop-up differs: expected " << next.request.title << " | "
                      << next.request.text << ", got " << request.title << " | " << request.text;
        return {};
    }
    return next.answer;
}
