/*
 * Falls back to one static terminal report while the installed pointer is null. An installed
 * report is not owned here, so it must outlive its use.
 */
#include "link/link_report.h"

#include <atomic>
#include <cstdio>

namespace {
TerminalReport terminalReport;
std::atomic<LinkReport *> installedReport{nullptr};
}

void TerminalReport::exchangeFailed(const ExchangeFailure &failure)
{
    std::fprintf(stderr, "%s: %s (command %u, code %d)\n", kCommunicationErrorTitle, kCommunicationErrorQuestion,
                 unsigned(failure.cmd), failure.result);
}

void TerminalReport::message(const std::string &title, const std::string &text)
{
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
}

void TerminalReport::peerClosed() { message(kPeerClosedTitle, kPeerClosedText); }

LinkReport *setLinkReport(LinkReport *report) { return installedReport.exchange(report); }

LinkReport &linkReport()
{
    // Loaded once, so the null test and the returned reference rest on the same pointer even if
    // another thread installs a report meanwhile.
    LinkReport *report = installedReport.load();
    return report ? *report : terminalReport;
}
