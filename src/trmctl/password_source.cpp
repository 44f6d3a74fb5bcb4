/*
 * Gets a password from the first source that is set up, without falling through to the next: a
 * named file that cannot be read yields nothing instead of a prompt. The terminal path switches
 * echo off, reads one line and puts the settings back. On POSIX systems the saved settings are
 * shared with the signal handler, so they must be filled in before the handler is installed.
 */
#include "trmctl/password_source.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#ifdef _WIN32
#include <conio.h>
#include <io.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace {
// Removes the "\r" that getline leaves from a CRLF file; other trailing characters, spaces
// included, stay part of the password.
void dropLineEnd(std::string &line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
}

// An empty file gives nothing, but a file whose first line is blank gives an empty password. It
// stays quiet so that fileReadable can probe the file and leave the message to its caller.
std::optional<std::string> lineOf(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::string line;
    if (!file || !std::getline(file, line))
        return std::nullopt;
    dropLineEnd(line);
    return line;
}

std::optional<std::string> firstLineOf(const std::string &path)
{
    std::optional<std::string> line = lineOf(path);
    if (!line)
        std::fprintf(stderr, "trmctl: %s: cannot read the password\n", path.c_str());
    return line;
}

// Input that ends without a newline still counts as a line if anything was typed. Enter alone
// gives an empty string, which differs from nothing.
std::optional<std::string> readLine()
{
    std::string line;
    for (int c = std::getchar(); c != '\n'; c = std::getchar()) {
        if (c == EOF)
            return line.empty() ? std::nullopt : std::optional(line);
        line.push_back(char(c));
    }
    dropLineEnd(line);
    return line;
}

#ifndef _WIN32
// At namespace scope because a signal handler is given only the signal number.
termios savedTerminal;

// An interrupt while the echo is off gives the terminal back before the program ends.
extern "C" void restoreAndInterrupt(int signal)
{
    tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    // Raising the signal again under its default action makes the process end as interrupted, as
    // it would have without this handler.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}
#endif
}

std::optional<std::string> readHiddenLine(const std::string &prompt)
{
#ifdef _WIN32
    if (!_isatty(_fileno(stdin)))
        return std::nullopt;
    std::fprintf(stderr, "%s ", prompt.c_str());
    std::string line;
    for (int c = _getch(); c != '\r' && c != '\n'; c = _getch()) {
        // _getch hands over Ctrl-C as character 3 instead of raising a signal; 130 is the shell
        // convention of 128 plus SIGINT's number 2.
        if (c == 3)
            std::exit(130);
        line.push_back(char(c));
    }
    std::fputc('\n', stderr);
    return line;
#else
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &savedTerminal) != 0)
        return std::nullopt;
    // Echo goes off before the prompt shows, so nothing typed after it is echoed.
    termios quiet = savedTerminal;
    // Only echo is cleared. The terminal still collects whole lines, so erasing characters keeps
    // working while typing.
    quiet.c_lflag &= tcflag_t(~ECHO);
    // Installed before the echo goes off, so an interrupt in between cannot leave the terminal
    // silent. TCSAFLUSH below also discards input typed before the prompt.
    const auto previous = std::signal(SIGINT, restoreAndInterrupt);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    std::fprintf(stderr, "%s ", prompt.c_str());
    std::fflush(stderr);
    std::optional<std::string> line = readLine();
    tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    std::signal(SIGINT, previous);
    // The user's Enter was not echoed, so the line break is written here.
    std::fputc('\n', stderr);
    return line;
#endif
}

bool PasswordSource::fileReadable() const { return lineOf(file_).has_value(); }

std::optional<std::string> PasswordSource::ask(const std::string &prompt) const
{
    if (!file_.empty())
        return firstLineOf(file_);
    // A variable that is set but empty counts as an empty password, and no prompt follows.
    if (const char *fromEnvironment = std::getenv("TRMCTL_PASSWORD"))
        return std::string(fromEnvironment);
    return readHiddenLine(prompt);
}
