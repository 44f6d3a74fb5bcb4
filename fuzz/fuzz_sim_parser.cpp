// Feeds arbitrary bytes to the simulator's frame parser and command handling:
// first as a raw byte stream (start-byte hunt, lengths, CRC), then read as a
// series of commands that are framed with a correct CRC, so that every handler
// sees payloads of any length and content in any state (access levels, boot
// loader, flash, log files). Each input starts from a fresh controller.
#include "controller.h"
#include "framing.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr size_t kMaxInput = 4096;

SimOptions fuzzOptions()
{
    SimOptions options;
    options.keptRequests = 4;
    options.passwordDelay = 1;
    return options;
}

void feedCommands(SimController &controller, const uint8_t *data, size_t size)
{
    // Each command: code and payload length (2 bytes each, little-endian), payload;
    // the length is cut to what the input and a frame hold.
    size_t at = 0;
    while (at + 4 <= size) {
        SimFrame frame{kSimControllerNode, kSimPcNode, uint16_t(data[at] | data[at + 1] << 8), {}};
        const size_t wanted = size_t(data[at + 2] | data[at + 3] << 8);
        const size_t length = std::min({wanted, kSimMaxPayload, size - at - 4});
        frame.payload.assign(data + at + 4, data + at + 4 + length);
        at += 4 + length;
        const std::vector<uint8_t> wire = encodeSimFrame(frame);
        controller.onRequest(SimTransport::Tcp, wire, frame, true);
        controller.advanceClock(0.5);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // No site configuration of the machine: the fuzzer sees the guarded paths refuse.
    setenv("TRM440_CONFIG", "/nonexistent/trm440.ini", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    SimController controller(fuzzOptions());
    SimFrameParser parser([&](const std::vector<uint8_t> &wire, const SimFrame &frame, bool crcOk) {
        controller.onRequest(SimTransport::Serial, wire, frame, crcOk);
    });
    parser.feed(data, size);
    feedCommands(controller, data, size);
    controller.traceLine();
    return 0;
}
