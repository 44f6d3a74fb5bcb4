// The in-memory line that the fuzz harnesses and frame tests feed.

#include "link/memory_transport.h"
#include "link/proto.h"

#include <gtest/gtest.h>

// A line that was never given a byte has no buffer at all; receiving from it must
// fail as a time-out does, without copying from nowhere (the sanitizer builds stop there).
TEST(MemoryTransport, ALineWithNothingSuppliedReceivesNoFrame)
{
    for (MemoryTransport::Style style : {MemoryTransport::Style::Stream, MemoryTransport::Style::Buffered}) {
        MemoryTransport line(style);
        line.supply(nullptr, 0);
        ProtoMessage msg{};
        msg.dest = kNodeController;
        msg.cmd = 1;
        EXPECT_NE(line.receive(msg), kProtoOk);
        EXPECT_EQ(line.pending(), 0u);
    }
}
