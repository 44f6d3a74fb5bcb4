#pragma once

#include <cstdint>
#include <optional>
#include <string>

// What the link and device layers have to tell the user. They never show a box
// themselves: each front end installs its way of telling (the program its boxes,
// trmctl lines on the terminal, a service its log).
struct ExchangeFailure {
    uint16_t cmd = 0;  // command of the request
    int result = 0;    // result code of the last attempt
    bool refused = false;  // result is the code of the controller's error reply
    bool opening = false;  // a probe of a link being opened, not an exchange of an open one
};

class LinkReport {
public:
    virtual ~LinkReport() = default;
    // An exchange failed three times, outside quiet mode.
    virtual void exchangeFailed(const ExchangeFailure &failure) = 0;
    // A note with one OK button: title "Error", "Message", "Warning" or another.
    virtual void message(const std::string &title, const std::string &text) = 0;
    // The controller closed the TCP connection.
    virtual void peerClosed() = 0;
    // A wait the user should see as busy begins (true) or ends (false), such as
    // connecting. Only a front end with a pointer to show acts on it.
    virtual void busy(bool) {}
    // The password for an access level, asked with prompt ("User password:",
    // "Admin password:", "Password:"); nothing when none was entered. A front end
    // that cannot ask enters none.
    virtual std::optional<std::string> password(const std::string &prompt)
    {
        (void)prompt;
        return std::nullopt;
    }
};

// Lines on stderr ("<title>: <text>"): what is told when no front end installed
// its own way.
class TerminalReport : public LinkReport {
public:
    void exchangeFailed(const ExchangeFailure &failure) override;
    void message(const std::string &title, const std::string &text) override;
    void peerClosed() override;
};

// The report of every link that has none of its own; TerminalReport until a
// front end installs one. Returns the one it replaces (null for the default).
LinkReport *setLinkReport(LinkReport *report);
LinkReport &linkReport();

// The title and text of the program's exit question and of a closed TCP link.
inline constexpr const char *kCommunicationErrorTitle = "Error";
inline constexpr const char *kCommunicationErrorQuestion = "Communication error - EXIT program?";
inline constexpr const char *kPeerClosedTitle = "TCP Client";
inline constexpr const char *kPeerClosedText = "Server has closed connection!";
// The title of the password prompt, and the most characters it takes.
inline constexpr const char *kPasswordPromptTitle = "Authentication required";
inline constexpr int kPasswordMaxLength = 20;
