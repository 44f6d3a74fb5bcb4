#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The controller simulator: the device side of the link. It runs its own event
// loop on a thread of its own, so a test can block in an exchange on its thread
// while the simulator answers. Every public member is safe to call from any thread.
// Its sockets live in the network namespace of the thread that calls start().

// Ways to make a reply go wrong, for tests of the receiving side.
enum class ReplyFault {
    None,
    BadCrc,         // CRC bytes do not match
    WrongSource,    // reply from node 0x11 instead of 16
    WrongDest,      // reply addressed to node 1 instead of 0
    WrongCommand,   // reply carries another command code
    ShortHeader,    // start byte and only 3 header bytes
    ShortPayload,   // header announces more payload than follows
    OversizeLen,    // header announces 2000 payload bytes
};

struct SimFaults {
    bool silent = false;              // no reply at all
    int dropEveryNth = 0;             // no reply to every Nth request (1 = all)
    ReplyFault fault = ReplyFault::None;
    int faultEveryNth = 0;            // the reply fault hits every Nth request only (0 or 1 = all)
    int faultCmd = -1;                // only requests for this command meet silent, dropEveryNth and
                                      // the reply fault, and only they are counted (-1 = every command)
    int errorReplyCmd = -1;           // command that gets an error reply (-1 none, 65536 = all)
    int32_t errorCode = 0;            // code carried by that error reply
    int errorCodeBytes = 4;           // bytes of the code it carries (fewer = a broken reply)
    double replyDelay = 0;            // seconds before each reply
    int closeTcpAfter = 0;            // close each TCP connection after this many replies on it (0 never)
    int closeTcpAt = 0;               // close each TCP connection when its request of this number arrives,
                                      // leaving it unanswered (0 never)
    std::string noiseBeforeReply;     // bytes sent just before each reply
    uint32_t corruptWriteAt = 0;      // a flash write of the block at this address stores its first byte
                                      // changed, and answers as if all went well (0 = none)
};

struct SimOptions {
    int tcpPort = 4000;               // 0 = any free port; -1 = no TCP
    std::string tcpAddress = "127.0.0.1";
    bool serial = false;              // serve a pseudo-terminal as the serial line
    std::string serialLink;           // optional symlink to the pseudo-terminal
    int serialBaud = 0;               // pace the serial line both ways at this baud rate, 8N1 (0 = unpaced)
    double traceLineInterval = 0;     // seconds between the controller's own text lines on the serial line (0 = none)
    std::string udpAddress;           // answer discovery on this address, port udpPort (empty = off);
                                      // broadcasts reach only a socket bound to "0.0.0.0"
    int udpPort = 4000;
    std::string udpName = "TR441";    // text of the discovery answer
    int udpAnswers = 1;               // datagrams per discovery request; above 1 each is udpName
                                      // followed by its number 1, 2, ...
    std::vector<std::string> udpJunk; // datagrams sent to each request before the answers, as
                                      // any host may send them: empty ones, bytes that are no name
    std::string identity = "TR441";
    std::string softwareVersion = "V1.22";
    std::string hardwareVersion = "HW2.0";   // "0.0" = not set yet: the set command works once
    std::string bootVersion = "BL1.3";
    std::string notice = "QW 2026";
    std::array<uint8_t, 6> mac{};     // all zero = not set yet: the set command works once
    std::vector<int32_t> errors;      // the controller's error list
    uint8_t inputs = 0;               // input bits of the I/O state
    int64_t operatingSeconds = 4521600;   // operating time at start
    bool clockStopped = false;        // the simulator's time moves only by advanceClock()
    std::string settingsFile;         // settings record file, loaded at start and written on change
    std::string factoryFile;          // factory record file, the same
    bool earlierLogs = true;          // start with three log files of earlier runs
    uint16_t logInterval = 5;         // seconds between the samples of a recording
    uint32_t seed = 1;                // of the measurement noise
    bool trace = false;               // one line per exchange on stderr
    size_t keptRequests = 10000;      // request frames kept for requests(); older ones are forgotten
    std::string userCode = "1234";    // four-digit code the controller accepts for access level 1
    std::string adminCode = "5678";   // four-digit code the controller accepts for access level 2
    int wrongPasswordsBeforeDelay = 3;
    double passwordDelay = 10;        // seconds during which every password is answered 255
    double restartSeconds = 0.5;      // a restart (boot loader in or out) keeps the controller away this long
};

// A log file as the controller would keep it from an earlier run.
struct SimLogFile {
    uint8_t mode = 1;
    uint16_t interval = 5;            // s
    uint8_t year = 26, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    uint8_t type = 2;                 // 2 the current sample format
    std::vector<uint8_t> data;        // sample data exactly as stored, good or not
};

class Simulator {
public:
    explicit Simulator(SimOptions options);
    ~Simulator();
    Simulator(const Simulator &) = delete;
    Simulator &operator=(const Simulator &) = delete;

    // Loads the record files and starts listening; returns false (with error() set)
    // when a record file is unusable or a port cannot be opened.
    bool start();
    void stop();
    std::string error() const;

    int tcpPort() const;               // the port actually listened on
    std::string serialDevice() const;  // path of the pseudo-terminal the program opens

    void setFaults(const SimFaults &faults);
    void setIdentity(const std::string &identity);
    // Answers cmd with exactly this payload (same command code, dest 0, source 16) until cleared.
    void setReplyOverride(uint16_t cmd, const std::vector<uint8_t> &payload);
    void clearReplyOverrides();
    // Sends text on the serial line now (the controller's own trace lines).
    void sendSerialText(const std::string &text);
    // Closes the current TCP connection from the controller's side. A client
    // counts once tcpConnectionCount() has grown; wait for that after connecting.
    void closeTcpConnection();

    // Moves the simulator's time forward at once: pumping, venting, recording,
    // operating time, the calendar and the password delay all see it pass.
    void advanceClock(double seconds);
    // Adds a log file (after the others); returns its number. The oldest file
    // goes when the store is full.
    uint32_t addLogFile(const SimLogFile &file);
    // The application flash window 0x08020000..0x081FFFFF as the boot loader keeps it.
    std::vector<uint8_t> flashImage() const;
    bool dumpFlash(const std::string &path) const;
    bool inBootLoader() const;

    // Request frames received so far (whole frames as on the wire, valid or not);
    // only the latest SimOptions::keptRequests are kept, the count goes on.
    std::vector<std::vector<uint8_t>> requests() const;
    int requestCount() const;
    void clearRequests();
    int tcpConnectionCount() const;    // connections accepted so far

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
