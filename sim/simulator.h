#pragma once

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
    int errorReplyCmd = -1;           // command that gets an error reply (-1 none, 65536 = all)
    int32_t errorCode = 0;            // code carried by that error reply
    double replyDelay = 0;            // seconds before each reply
    int closeTcpAfter = 0;            // close each TCP connection after this many replies on it (0 never)
    std::string noiseBeforeReply;     // bytes sent just before each reply
};

struct SimOptions {
    int tcpPort = 4000;               // 0 = any free port; -1 = no TCP
    std::string tcpAddress = "127.0.0.1";
    bool serial = false;              // serve a pseudo-terminal as the serial line
    std::string serialLink;           // optional symlink to the pseudo-terminal
    int serialBaud = 0;               // pace serial output at this baud rate, 8N1 (0 = unpaced)
    std::string udpAddress;           // answer discovery on this address, port udpPort (empty = off);
                                      // broadcasts reach only a socket bound to "0.0.0.0"
    int udpPort = 4000;
    std::string udpName = "TR441";    // text of the discovery answer
    int udpAnswers = 1;               // datagrams per discovery request; above 1 each is udpName
                                      // followed by its number 1, 2, ...
    std::string identity = "TR441";
    std::string softwareVersion = "V1.22";
    std::string hardwareVersion = "HW2.0";
    std::string bootVersion = "BL1.3";
    std::string notice = "QW 2026";
    bool trace = false;               // one line per exchange on stderr
    std::string userCode = "1234";    // four-digit code the controller accepts for access level 1
    std::string adminCode = "5678";   // four-digit code the controller accepts for access level 2
};

class Simulator {
public:
    explicit Simulator(SimOptions options);
    ~Simulator();
    Simulator(const Simulator &) = delete;
    Simulator &operator=(const Simulator &) = delete;

    // Starts listening; returns false (with error() set) when a port cannot be opened.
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

    // Request frames received so far (whole frames as on the wire, valid or not).
    std::vector<std::vector<uint8_t>> requests() const;
    int requestCount() const;
    void clearRequests();
    int tcpConnectionCount() const;    // connections accepted so far

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
