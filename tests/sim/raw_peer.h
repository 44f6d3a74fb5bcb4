#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QTcpSocket;

// Helpers of the simulator's own tests.
namespace simtest {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const std::string &text);
Bytes hexBytes(const std::string &hex);   // "02 10 00" -> {0x02, 0x10, 0x00}

// A request frame as the program sends it (dest 16, source 0).
Bytes requestFrame(uint16_t cmd, const Bytes &payload = {});

struct Reply {
    uint16_t cmd = 0;
    Bytes payload;
};

// Waits up to timeoutMs for condition; true when it held.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 2000);

// The program's end of a link to the simulator, without any of the program's code.
class RawPeer {
public:
    virtual ~RawPeer() = default;
    virtual void send(const Bytes &bytes) = 0;
    // Reads until count bytes arrived or timeoutMs passed; returns what arrived.
    virtual Bytes read(size_t count, int timeoutMs = 2000) = 0;
};

// Sends a request and reads one whole reply frame; nothing when none came, or
// when it is not a correct frame from the controller to the PC.
std::optional<Reply> exchange(RawPeer &peer, uint16_t cmd, const Bytes &payload = {}, int timeoutMs = 2000);

// The code an error reply carries, or nothing for any other reply.
std::optional<int32_t> errorCode(const std::optional<Reply> &reply);

class RawTcpPeer : public RawPeer {
public:
    explicit RawTcpPeer(int port);
    ~RawTcpPeer() override;
    bool connected() const;
    void send(const Bytes &bytes) override;
    Bytes read(size_t count, int timeoutMs = 2000) override;
    // True when the simulator closed the connection within timeoutMs.
    bool closedByPeer(int timeoutMs = 2000);

private:
    std::unique_ptr<QTcpSocket> socket_;
};

// Opens the pseudo-terminal's slave side with plain POSIX calls, raw.
class RawPtyPeer : public RawPeer {
public:
    explicit RawPtyPeer(const std::string &path);
    ~RawPtyPeer() override;
    bool opened() const { return fd_ >= 0; }
    void send(const Bytes &bytes) override;
    Bytes read(size_t count, int timeoutMs = 2000) override;

private:
    int fd_ = -1;
};

} // namespace simtest
