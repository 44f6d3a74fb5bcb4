/*
 * Loads the broker login from a small text file and tests whether the TLS key and certificate
 * files can be used. Both secret files pass through one helper that refuses symbolic links, checks
 * the owner and limits the size, while certificates only have to open. A failure comes back as an
 * empty result or false.
 */
#include "mqtt/credentials.h"

#include "platform/input_file.h"

namespace {
constexpr int64_t kLongestCredentials = 4096;
constexpr int64_t kLongestKey = 64 * 1024;
constexpr int64_t kLongestReadable = 1 << 20;   // certificates and their chains

std::string withoutLineEnd(std::string line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    return line;
}

// The whole of a secret file that only its owner may read, or nothing.
std::optional<std::string> readSecret(const std::string &path, const std::string &what, int64_t longest,
                                      std::string &error)
{
    const std::unique_ptr<InputFile> file = InputFile::open(path, longest, error, SymbolicLinks::Refuse);
    if (!file || !file->ownerOnly(what, error))
        return std::nullopt;
    return file->readAll(error);
}
}

std::optional<Credentials> readCredentials(const std::string &path, std::string &error)
{
    const std::optional<std::string> text = readSecret(path, "credentials file", kLongestCredentials, error);
    if (!text)
        return std::nullopt;
    const size_t lineEnd = text->find('\n');
    Credentials credentials;
    credentials.user = withoutLineEnd(text->substr(0, lineEnd));
    // With no second line break the inner find returns npos. The count is then still huge and
    // substr stops at the end of the text, so "ann\nsecret" gives "secret". A third line and later
    // ones are ignored.
    if (lineEnd != std::string::npos)
        credentials.password = withoutLineEnd(text->substr(lineEnd + 1, text->find('\n', lineEnd + 1) - lineEnd - 1));
    if (credentials.user.empty()) {
        error = path + ": the first line must hold the user name";
        return std::nullopt;
    }
    return credentials;
}

bool checkKeyFile(const std::string &path, std::string &error)
{
    // The key is read whole only to learn whether that works; its text is dropped.
    return readSecret(path, "key file", kLongestKey, error).has_value();
}

bool checkReadableFile(const std::string &path, const std::string &key, std::string &error)
{
    return InputFile::open(path, kLongestReadable, error) != nullptr;
}

