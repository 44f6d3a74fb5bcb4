#pragma once

#include "link/link.h"
#include "link/proto.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// Message records as the frame tests build and compare them.
inline ProtoMessage identityRequest()
{
    ProtoMessage msg{};
    msg.dest = kNodeController;
    msg.source = kNodePc;
    msg.cmd = 1;
    return msg;
}

inline bool sameRecord(const ProtoMessage &a, const ProtoMessage &b)
{
    return a.dest == b.dest && a.source == b.source && a.cmd == b.cmd && a.len == b.len &&
           a.crc == b.crc && std::memcmp(a.data, b.data, sizeof a.data) == 0;
}

inline std::string payloadText(const ProtoMessage &msg)
{
    return std::string(reinterpret_cast<const char *>(msg.data), msg.len);
}

// One protoTalk on link of the identity request against a simulator with the given
// faults: the expected result, one request when answered, else three and the
// request restored.
template <typename Sim, typename Faults>
void expectTalkOutcome(Link &link, Sim &sim, const Faults &faults, int expected)
{
    sim.setFaults(faults);
    const QuietMode quiet(link);
    ProtoMessage msg = identityRequest();
    const ProtoMessage request = msg;
    const int result = protoTalk(link, msg);
    EXPECT_EQ(result, expected);
    if (result == kProtoOk) {
        EXPECT_EQ(sim.requestCount(), 1);
        return;
    }
    EXPECT_EQ(sim.requestCount(), 3);
    EXPECT_TRUE(sameRecord(msg, request));
}
