// Feeds arbitrary byte streams to both frame receivers: the TCP receiver reads
// them from the receive buffer, the serial receiver from a pseudo-terminal.
// Padding after the input keeps every read from waiting for missing bytes, so the
// fuzzer spends its time in the parsing, not in time-outs.
#include "link/link_state.h"
#include "link/proto.h"
#include "link/tcp_link.h"
#include "platform/rs232.h"

#include <QCoreApplication>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {
constexpr size_t kPadding = kProtoMaxData + kProtoFrameOverhead + 64;
constexpr size_t kMaxInput = 2048;
constexpr int kFuzzPort = 250;

struct SerialPair {
    int master = -1;
    bool open = false;
};

SerialPair &serialPair()
{
    static SerialPair pair = [] {
        SerialPair p;
        int slave = -1;
        char name[128] = {};
        if (openpty(&p.master, &slave, name, nullptr, nullptr) != 0)
            return p;
        termios raw{};
        tcgetattr(slave, &raw);
        cfmakeraw(&raw);
        tcsetattr(slave, TCSANOW, &raw);
        setenv(("TRM440_COM" + std::to_string(kFuzzPort)).c_str(), name, 1);
        p.open = OpenComConfig(kFuzzPort, "", 38400, kParityNone, 8, 1, 128, 128) == 0;
        SetComTime(kFuzzPort, 0.001);
        return p;
    }();
    return pair;
}

ProtoMessage identityRequest()
{
    ProtoMessage msg{};
    msg.dest = kNodeController;
    msg.cmd = 1;
    return msg;
}

void fuzzTcp(const uint8_t *data, size_t size)
{
    tcpConnected = 1;
    tcpRxCount = 0;
    std::memcpy(tcpRxBuf, data, size);
    std::memset(tcpRxBuf + size, 0, kPadding);
    tcpRxCount = int(size + kPadding);
    ProtoMessage msg = identityRequest();
    protoEmpfTCP(msg);
    if (tcpRxCount < 0 || tcpRxCount > kTcpRxBufSize - 1)
        std::abort();
    tcpConnected = 0;
}

void fuzzSerial(const uint8_t *data, size_t size)
{
    SerialPair &pair = serialPair();
    if (!pair.open)
        return;
    static const std::string padding(kPadding, '\0');
    if (write(pair.master, data, size) < 0 || write(pair.master, padding.data(), padding.size()) < 0)
        return;
    rs232Port = kFuzzPort;
    ProtoMessage msg = identityRequest();
    protoEmpfRS232(msg);
    FlushInQ(kFuzzPort);
    rs232Port = 0;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char arg0[] = "fuzz";
    static char *argv[] = {arg0, nullptr};
    static QCoreApplication app(argc, argv);
    if (size > kMaxInput)
        size = kMaxInput;
    fuzzTcp(data, size);
    fuzzSerial(data, size);
    return 0;
}
