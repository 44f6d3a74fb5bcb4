// What an exchange leaves in its record: the reply over the request after success
// (the request's bytes past the reply's payload kept), the request exactly as
// handed in after a failure, however much of a bad reply was read.
#include "link/link.h"
#include "link/memory_transport.h"
#include "link/proto.h"
#include "support/proto_records.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

namespace {
constexpr uint16_t kCmd = 0x0200;

// The pattern fills the whole data array although len is 2, so a change behind the declared
// payload shows as well. Byte 0 is 0x5A, byte 1 is 0x5B.
ProtoMessage patternedRequest()
{
    ProtoMessage msg{};
    msg.dest = kNodeController;
    msg.source = kNodePc;
    msg.cmd = kCmd;
    msg.len = 2;
    for (int i = 0; i < kProtoMaxData; ++i)
        msg.data[i] = uint8_t(0x5A ^ i);
    msg.crc = 0xBEEF;  // whatever the caller left there
    return msg;
}

// A reply frame: cmd with len payload bytes 0xC3, its CRC spoiled when asked.
std::vector<uint8_t> replyFrame(uint16_t cmd, uint16_t len, bool spoilCrc, const uint8_t *code = nullptr)
{
    ProtoMessage reply{};
    reply.dest = kNodePc;
    reply.source = kNodeController;
    reply.cmd = cmd;
    reply.len = len;
    std::memset(reply.data, 0xC3, len);
    // The code overwrites the first four payload bytes, so a caller that passes one needs len to
    // be at least 4.
    if (code)
        std::memcpy(reply.data, code, 4);
    std::vector<uint8_t> frame(len + kProtoFrameOverhead);
    protoBuildFrame(reply, frame.data());
    // The CRC ends the frame with its high byte last. Flipping that byte's bits guarantees a
    // mismatch and leaves header and payload intact.
    if (spoilCrc)
        frame.back() ^= 0xFF;
    return frame;
}

struct Case {
    const char *name;
    std::vector<std::vector<uint8_t>> replies;  // one per attempt; the last repeats
    int result;
    size_t frames;
};

// Without this, gtest would print a failing parameter as raw bytes.
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class LinkExchange : public ::testing::TestWithParam<Case> {};
}

TEST_P(LinkExchange, LeavesTheReplyOrTheRequestInTheRecord)
{
    const Case &c = GetParam();
    Link link;
    auto line = std::make_unique<MemoryTransport>(MemoryTransport::Style::Buffered);
    size_t attempt = 0;
    line->setResponder([&](const std::vector<uint8_t> &, MemoryTransport &memory) {
        // The index stops at the last reply: one reply gives 0, 0, 0 over three attempts, three
        // give 0, 1, 2. A case needs at least one reply, since size() - 1 would wrap on an empty
        // list.
        const std::vector<uint8_t> &reply = c.replies[std::min(attempt++, c.replies.size() - 1)];
        memory.supply(reply.data(), reply.size());
    });
    // The link owns the line after attach, so the pointer for counting frames is taken before the
    // move.
    MemoryTransport *memory = line.get();
    link.attach(std::move(line));
    // Failing cases would otherwise raise the exit question, and no script here answers it.
    const QuietMode quiet(link);

    const ProtoMessage request = patternedRequest();
    ProtoMessage msg = request;
    EXPECT_EQ(link.exchange(msg), c.result);
    EXPECT_EQ(memory->frames().size(), c.frames);
    if (c.result != kProtoOk) {
        EXPECT_TRUE(sameRecord(msg, request));
        return;
    }
    EXPECT_EQ(msg.cmd, kCmd);
    ASSERT_EQ(msg.len, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(msg.data[i], 0xC3);
    // The reply carried 4 bytes, so from index 4 on the request's pattern must still stand.
    EXPECT_EQ(std::memcmp(msg.data + 4, request.data + 4, kProtoMaxData - 4), 0);
    // The same good frame is built again to get the expected CRC, which it stores low byte first.
    const std::vector<uint8_t> good = replyFrame(kCmd, 4, false);
    EXPECT_EQ(msg.crc, uint16_t(good[good.size() - 2] | good.back() << 8));
}

const uint8_t kCode5[] = {5, 0, 0, 0};
INSTANTIATE_TEST_SUITE_P(
    Replies, LinkExchange,
    ::testing::Values(Case{"good", {replyFrame(kCmd, 4, false)}, kProtoOk, 1},
                      Case{"longReplyWithBadCrc", {replyFrame(kCmd, 1000, true)}, kProtoCrcMismatch, 3},
                      Case{"errorReply", {replyFrame(kCmdErrorReply, 1000, false, kCode5)}, 5, 3},
                      Case{"answerToAnotherCommand", {replyFrame(0x0001, 900, false)}, kProtoWrongCommand, 3},
                      Case{"goodAtTheThirdAttempt",
                           {replyFrame(kCmd, 1000, true), replyFrame(0x0001, 700, false), replyFrame(kCmd, 4, false)},
                           kProtoOk,
                           3}),
    [](const auto &info) { return std::string(info.param.name); });
