// Feeds arbitrary byte streams to both frame receivers on the in-memory line:
// once as the serial receiver reads them, once as the TCP receiver takes them
// from its buffer. Nothing waits, so the fuzzer spends its time in the parsing.
#include "link/link.h"
#include "link/memory_transport.h"
#include "link/proto.h"

#include <cstdlib>
#include <memory>

namespace {
constexpr size_t kMaxInput = 2048;

ProtoMessage identityRequest()
{
    ProtoMessage msg{};
    msg.dest = kNodeController;
    msg.cmd = 1;
    return msg;
}

void fuzzReceiver(MemoryTransport::Style style, const uint8_t *data, size_t size)
{
    MemoryTransport line(style);
    line.supply(data, size);
    ProtoMessage msg = identityRequest();
    const int result = line.receive(msg);
    if (result == kProtoOk && (msg.len > kProtoMaxData || msg.cmd != 1))
        std::abort();
    if (line.pending() > size)
        std::abort();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > kMaxInput)
        size = kMaxInput;
    fuzzReceiver(MemoryTransport::Style::Stream, data, size);
    fuzzReceiver(MemoryTransport::Style::Buffered, data, size);
    return 0;
}
