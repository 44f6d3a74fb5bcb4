/*
 * Turns the service's INI text into a FleetConfig, or into one error message naming the file and
 * mostly a line. The text is first split into raw sections of trimmed keys and values. Each
 * section is then applied through a table that maps a key to a setter, which checks the value and
 * writes it to its field. Rules that span keys or sections are checked after these have been
 * applied. Parsing needs no file; loading reads one, parses it and then makes the broker's
 * relative file names complete, so parsing alone leaves them as written.
 */
#include "mqtt/fleet_config.h"

#include "device/server_address.h"
#include "platform/input_file.h"
#include "platform/site_config.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <utility>

namespace {
// The trailing blank is part of the match, so "[controllerA]" is an unknown section, not a
// controller named A.
constexpr const char *kControllerSection = "controller ";
constexpr double kShortestInterval = 0.1;
constexpr double kLongestInterval = 3600;
constexpr double kShortestSearchInterval = 1;
constexpr double kLongestSearchInterval = 86400;
constexpr double kLongestForget = 24 * 365;

// Carriage return counts as blank because getline leaves it at the end of each line of a CRLF
// file. Text of blanks only becomes empty.
std::string trimmed(const std::string &text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A topic level: letters, digits, '-', '_' and '.'; never '/', '+' or '#'.
bool validName(const std::string &name)
{
    if (name.empty())
        return false;
    // The cast matters: isalnum is undefined for a negative char, which a byte above 127 can be.
    for (const char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.')
            return false;
    return true;
}

// "10.44.0.1" or "10.44.0.0/24".
bool validNetwork(const std::string &text)
{
    const size_t slash = text.find('/');
    in_addr address{};
    if (inet_pton(AF_INET, text.substr(0, slash).c_str(), &address) != 1)
        return false;
    if (slash == std::string::npos)
        return true;
    const std::string bits = text.substr(slash + 1);
    return !bits.empty() && bits.size() <= 2 && bits.find_first_not_of("0123456789") == std::string::npos &&
           std::stoi(bits) <= 32;
}

// Writes value even when it returns false, which is why the setters pass a local and copy it only
// on success.
bool wholeNumber(const std::string &text, long low, long high, long &value)
{
    char *end = nullptr;
    // strtol reports overflow only by setting errno and never clears it, so an old error would
    // otherwise refuse a good number.
    errno = 0;
    value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && errno == 0 && value >= low && value <= high;
}

// from_chars reads a decimal point whatever the locale, where strtod would not.
bool decimal(const std::string &text, double low, double high, double &value)
{
    double number = 0;
    const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The end check refuses trailing text such as "5s" or the comma in "0,5". The range test is
    // written as a negated "inside" because from_chars accepts "nan", for which every comparison
    // is false; "outside" tests would let it through. The target stays untouched on refusal.
    if (text.empty() || problem != std::errc() || end != text.data() + text.size() || !(number >= low && number <= high))
        return false;
    value = number;
    return true;
}

using Section = std::map<std::string, std::string>;

// Each known key's setter; false when the value does not fit.
using Setter = std::function<bool(const std::string &)>;

// Walks the keys in the map's alphabetical order, not in file order, so no setter may rely on
// another having run. It stops at the first bad key, with earlier ones already written; the
// callers then give up the whole configuration. The where text is the line of the section's
// header, not of the key.
bool applyKeys(const Section &section, const std::map<std::string, Setter> &setters, const std::string &where,
               std::string &error)
{
    for (const auto &[key, value] : section) {
        const auto setter = setters.find(key);
        if (setter == setters.end()) {
            error = where + ": unknown key \"" + key + "\"";
            return false;
        }
        if (!setter->second(value)) {
            error = where + ": \"" + value + "\" is not a valid " + key;
            return false;
        }
    }
    return true;
}

// Like the other setter makers, this holds a reference to its target, so the setter must not
// outlive the configuration object being filled. Any text passes, even an empty one.
Setter text(std::string &target)
{
    return [&target](const std::string &value) {
        target = value;
        return true;
    };
}

Setter number(int &target, long low, long high)
{
    return [&target, low, high](const std::string &value) {
        long n = 0;
        if (!wholeNumber(value, low, high, n))
            return false;
        // The cast loses nothing as long as the limits handed in fit an int, as those used here
        // do.
        target = int(n);
        return true;
    };
}

Setter port(unsigned &target)
{
    return [&target](const std::string &value) {
        long n = 0;
        if (!wholeNumber(value, 1, 65535, n))
            return false;
        target = unsigned(n);
        return true;
    };
}

Setter seconds(double &target, double low, double high)
{
    return [&target, low, high](const std::string &value) { return decimal(value, low, high, target); };
}

// A key that takes one of a few names, each standing for one value.
template <typename T>
Setter oneOf(T &target, std::map<std::string, T> names)
{
    return [&target, names = std::move(names)](const std::string &value) {
        const auto named = names.find(value);
        if (named == names.end())
            return false;
        target = named->second;
        return true;
    };
}

Setter profile(Profile &target) { return oneOf(target, {{"1.22", Profile::V1_22}, {"1.15", Profile::V1_15}}); }

// Addresses or networks, separated by blanks or commas.
Setter networks(std::vector<std::string> &target)
{
    return [&target](const std::string &value) {
        std::string text = value;
        std::replace(text.begin(), text.end(), ',', ' ');
        std::istringstream words(text);
        target.clear();
        for (std::string word; words >> word;) {
            if (!validNetwork(word))
                return false;
            target.push_back(word);
        }
        return !target.empty();
    };
}

bool readDiscover(const Section &section, DiscoverConfig &discover, const std::string &where, std::string &error)
{
    // The section's presence is what switches the search on; there is no key for it.
    discover.enabled = true;
    if (!applyKeys(section,
                   {{"interval", seconds(discover.interval, kShortestSearchInterval, kLongestSearchInterval)},
                    {"addresses", networks(discover.networks)},
                    {"forget_after", seconds(discover.forgetAfter, 0, kLongestForget)}},
                   where, error))
        return false;
    // The setter already refuses an empty addresses value, so this catches the key being left out
    // altogether.
    if (discover.networks.empty()) {
        error = where + ": give the local addresses or networks to search from (addresses=)";
        return false;
    }
    return true;
}

bool readDefaults(const Section &section, ControllerConfig &defaults, const std::string &where, std::string &error)
{
    return applyKeys(section,
                     {{"interval", seconds(defaults.interval, kShortestInterval, kLongestInterval)},
                      {"profile", profile(defaults.profile)}},
                     where, error);
}

Setter discovery(Discovery &target)
{
    return oneOf(target, {{"none", Discovery::None}, {"homeassistant", Discovery::HomeAssistant}});
}

bool readBroker(const Section &section, BrokerConfig &broker, const std::string &where, std::string &error)
{
    return applyKeys(section,
                     {{"host", text(broker.host)},
                      {"port", port(broker.port)},
                      {"client_id", text(broker.clientId)},
                      {"keepalive", number(broker.keepAlive, 5, 3600)},
                      {"ca_file", text(broker.caFile)},
                      {"cert_file", text(broker.certFile)},
                      {"key_file", text(broker.keyFile)},
                      {"credentials", text(broker.credentials)},
                      {"queue", number(broker.queue, 0, 100000)},
                      {"discovery", discovery(broker.discovery)}},
                     where, error);
}

bool readController(const Section &section, ControllerConfig &controller, const std::string &where,
                    std::string &error)
{
    // The number is tried first: "3" sets the port number, while "/dev/ttyUSB0" sets the device
    // path. "0" and "251" are out of range and do not begin with a slash, so they are refused.
    const Setter serial = [&controller](const std::string &value) {
        long n = 0;
        if (wholeNumber(value, 1, 250, n))
            controller.serialPort = int(n);
        else if (!value.empty() && value.front() == '/')
            controller.serialDevice = value;
        else
            return false;
        return true;
    };
    const Setter interval = seconds(controller.interval, kShortestInterval, kLongestInterval);
    // A bare port listens on loopback only.
    const Setter gateway = [&controller](const std::string &value) {
        const bool portOnly = !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
        const std::optional<ServerAddress> address = parseServerAddress(portOnly ? "127.0.0.1:" + value : value, 0);
        if (!address || address->port == 0)
            return false;
        controller.gatewayAddress = address->host;
        controller.gatewayPort = address->port;
        return true;
    };
    const Setter serviceTimeout = [&controller](const std::string &value) {
        long seconds = 0;
        if (!wholeNumber(value, 1, 3600, seconds))
            return false;
        controller.serviceTimeout = double(seconds);
        return true;
    };
    if (!applyKeys(section,
                   {{"host", text(controller.host)},
                    {"tcp_port", port(controller.tcpPort)},
                    {"serial", serial},
                    {"profile", profile(controller.profile)},
                    {"interval", interval},
                    {"gateway", gateway},
                    {"service_timeout", serviceTimeout}},
                   where, error))
        return false;
    // Equal sides mean trouble: with both given they are false and false, with neither true and
    // true. Exactly one given makes them differ. This has to follow applyKeys, which fills both
    // fields.
    if (controller.host.empty() == !controller.serial()) {
        error = where + ": give either host or serial";
        return false;
    }
    return true;
}

// A section as found in the text, before its name or keys are judged. The line is that of its
// header and serves the error messages.
struct RawSection {
    std::string name;
    int line = 0;
    Section keys;
};

bool splitSections(std::istream &in, const std::string &source, std::vector<RawSection> &sections,
                   std::string &error)
{
    std::string line;
    // Blank and comment lines are counted as well, so the number matches what an editor shows.
    for (int number = 1; std::getline(in, line); ++number) {
        line = trimmed(line);
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        const std::string where = source + ":" + std::to_string(number);
        if (line.front() == '[') {
            if (line.back() != ']') {
                error = where + ": a section header ends with ]";
                return false;
            }
            // A line that begins with [ and ends with ] has at least two characters, so the
            // subtraction cannot wrap. "[]" gives an empty name, which the caller reports as
            // unknown. A header used twice makes two entries.
            sections.push_back({trimmed(line.substr(1, line.size() - 2)), number, {}});
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string::npos || sections.empty()) {
            error = where + ": expected key=value inside a section";
            return false;
        }
        // A comment may follow a value after " ;".
        std::string value = line.substr(equals + 1);
        // The blank is required: "a;b" stays whole, while "a ;b" becomes "a". The search runs
        // before trimming, so "key= ; note" gives an empty value.
        if (const size_t comment = value.find(" ;"); comment != std::string::npos)
            value.erase(comment);
        // Only the first equals sign splits, so a value may contain more of them. A key repeated
        // within a section keeps its last value.
        sections.back().keys[trimmed(line.substr(0, equals))] = trimmed(value);
    }
    return true;
}

// Keeps the closing slash so that a file name can be appended directly. A bare file name gives an
// empty folder, which leaves the result relative to the working directory.
std::string folderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Relative file names are found in systemd's credentials folder when the unit
// loads them there (LoadCredential=), else beside the configuration file.
void resolveFiles(BrokerConfig &broker, const std::string &configFolder)
{
    const char *credentialsFolder = std::getenv("CREDENTIALS_DIRECTORY");
    const std::string base = credentialsFolder && *credentialsFolder ? std::string(credentialsFolder) + "/" : configFolder;
    // An empty name means the key was not given and must stay empty; with the folder put before
    // it, it would look like a configured file. With the configuration in "/etc/fleet/", "ca.pem"
    // becomes "/etc/fleet/ca.pem".
    for (std::string *file : {&broker.caFile, &broker.certFile, &broker.keyFile, &broker.credentials})
        if (!file->empty() && file->front() != '/')
            *file = base + *file;
}
}

// The order decides what is shown: a device path first, then a numbered port, and the network
// address when neither is set.
std::string ControllerConfig::where() const
{
    if (!serialDevice.empty())
        return serialDevice;
    if (serialPort > 0)
        return "COM" + std::to_string(serialPort);
    return host + ":" + std::to_string(tcpPort);
}

std::optional<FleetConfig> parseFleetConfig(const std::string &text, const std::string &source, std::string &error)
{
    std::istringstream in(text);
    std::vector<RawSection> sections;
    if (!splitSections(in, source, sections, error))
        return std::nullopt;
    FleetConfig config;
    std::set<std::string> names;
    // Sections may come in any order. A second [broker], [defaults] or [discover] is applied over
    // the first, so keys it does not mention keep their earlier values.
    for (const RawSection &section : sections) {
        const std::string where = source + ":" + std::to_string(section.line);
        if (section.name == "broker") {
            if (!readBroker(section.keys, config.broker, where, error))
                return std::nullopt;
            continue;
        }
        if (section.name == "discover" || section.name == "defaults") {
            if (!(section.name == "discover" ? readDiscover(section.keys, config.discover, where, error)
                                             : readDefaults(section.keys, config.defaults, where, error)))
                return std::nullopt;
            continue;
        }
        // Searching backwards from position 0 can only match at the start, which makes this a
        // prefix test. "[controller ]" ends up here as well, since trimming the header took the
        // blank the prefix needs.
        if (section.name.rfind(kControllerSection, 0) != 0) {
            error = where + ": unknown section [" + section.name + "]";
            return std::nullopt;
        }
        ControllerConfig controller;
        controller.name = trimmed(section.name.substr(std::string(kControllerSection).size()));
        if (!validName(controller.name)) {
            error = where + ": a controller's name is letters, digits, '-', '_' or '.'";
            return std::nullopt;
        }
        // Topics are built from the name, so a controller called this would publish among the
        // bridge's own topics.
        if (controller.name == kBridgeName) {
            error = where + ": the name " + controller.name + " is the service's own (trm440/bridge/state)";
            return std::nullopt;
        }
        // Two controllers of one name would share their topics. The comparison is case-sensitive:
        // "Pump" and "pump" are two controllers.
        if (!names.insert(controller.name).second) {
            error = where + ": controller " + controller.name + " is named twice";
            return std::nullopt;
        }
        if (!readController(section.keys, controller, where, error))
            return std::nullopt;
        config.controllers.push_back(controller);
    }
    if (config.controllers.empty() && !config.discover.enabled) {
        error = source + ": no [controller NAME] section (nor [discover])";
        return std::nullopt;
    }
    // Waits until all sections are read, because a second [broker] section may supply the missing
    // half of the pair.
    if (config.broker.certFile.empty() != config.broker.keyFile.empty()) {
        error = source + ": cert_file and key_file go together";
        return std::nullopt;
    }
    return config;
}

std::optional<FleetConfig> loadFleetConfig(const std::string &path, std::string &error)
{
    const std::unique_ptr<InputFile> file = InputFile::open(path, kFleetConfigLongest, error);
    const std::optional<std::string> text = file ? file->readAll(error) : std::nullopt;
    if (!text)
        return std::nullopt;
    std::optional<FleetConfig> config = parseFleetConfig(*text, path, error);
    // Done here and not in the parser because the folder is taken from the path of the
    // configuration file, and the parser gets its source only as a label for messages.
    if (config)
        resolveFiles(config->broker, folderOf(path));
    return config;
}

// Places the file beside the site configuration; empty when there is no path for that one.
std::string defaultFleetConfigPath()
{
    const std::string site = SiteConfigPath();
    return site.empty() ? std::string() : folderOf(site) + "trm440-mqtt.ini";
}
