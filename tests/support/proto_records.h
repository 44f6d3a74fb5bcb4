#pragma once

#include "link/proto.h"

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
