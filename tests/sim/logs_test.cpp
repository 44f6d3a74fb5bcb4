// The controller's log files over raw frames: the list, headers whose CRC-16
// checks, sample data downloaded in blocks whose CRC-8s check, recording of a
// run, and deletion.
#include "link/crc8.h"
#include "framing.h"

#include "sim_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace simtest;

constexpr uint32_t kBlock = 512;

class SimLogs : public SimDeviceTest {
protected:
    // The payload is the file numbers, four bytes each; no files give an empty list.
    std::vector<uint32_t> list()
    {
        const Bytes payload = talk(0x0500)->payload;
        std::vector<uint32_t> numbers;
        for (size_t at = 0; at + 4 <= payload.size(); at += 4)
            numbers.push_back(get32(payload, at));
        return numbers;
    }

    // Empty when no reply came. ASSERT needs a function that returns void, so a caller that
    // indexes the header has to check its size itself.
    Bytes header(uint32_t number)
    {
        const auto reply = talk(0x0501, le32(number));
        EXPECT_TRUE(reply && reply->cmd == 0x0501 && reply->payload.size() == 32);
        return reply ? reply->payload : Bytes{};
    }

    // The sample data in blocks of 512 bytes, as the program asks for it.
    Bytes download(uint32_t number, uint32_t length)
    {
        Bytes data;
        for (uint32_t offset = 0; offset < length; offset += kBlock) {
            // The last block is shortened to what is left: 1000 bytes are fetched as 512 and then
            // 488. A missing reply leaves data short, which shows when the caller compares the
            // size.
            const uint32_t count = std::min(kBlock, length - offset);
            const auto reply = talk(0x0502, le32(number) + le32(offset) + le32(count));
            EXPECT_TRUE(reply && reply->cmd == 0x0502 && reply->payload.size() == count);
            if (reply)
                data = data + reply->payload;
        }
        return data;
    }

    // A sample is 8 bytes: 0x5A, six more bytes and a CRC-8 over those seven. Empty data passes,
    // so the callers compare the size as well.
    static void expectGoodSamples(const Bytes &data)
    {
        ASSERT_EQ(data.size() % 8, 0u);
        for (size_t at = 0; at < data.size(); at += 8) {
            EXPECT_EQ(data[at], 0x5A) << "sample at " << at;
            EXPECT_EQ(crc8_get(0, data.data() + at, 7), data[at + 7]) << "sample at " << at;
        }
    }
};

TEST_F(SimLogs, EarlierFilesDownloadWithGoodChecksums)
{
    const std::vector<uint32_t> numbers = list();
    ASSERT_EQ(numbers.size(), 3u);
    std::vector<int> types;
    for (uint32_t number : numbers) {
        const Bytes head = header(number);
        ASSERT_EQ(head.size(), 32u);
        EXPECT_EQ(head[0], 0xA1);
        // The CRC at byte 24 covers the 24 bytes before it; the data length at byte 28 lies
        // outside it.
        EXPECT_EQ(simCrc16(head.data(), 24), get16(head, 24));
        types.push_back(head[10]);
        const uint32_t length = get32(head, 28);
        EXPECT_GT(length, 8 * 100u);
        const Bytes data = download(number, length);
        EXPECT_EQ(data.size(), length);
        expectGoodSamples(data);
    }
    EXPECT_EQ(types, (std::vector<int>{2, 2, 1}));
}

TEST_F(SimLogs, ABlockPastTheEndHoldsWhatIsLeft)
{
    const uint32_t length = get32(header(1), 28);
    // Asking for 512 bytes with 8 left returns those 8, and starting exactly at the end gives an
    // empty reply, not an error. A count of 1025 is refused with 6, an unknown file with 9.
    EXPECT_EQ(talk(0x0502, le32(1) + le32(length - 8) + le32(kBlock))->payload.size(), 8u);
    EXPECT_TRUE(talk(0x0502, le32(1) + le32(length) + le32(kBlock))->payload.empty());
    EXPECT_EQ(errorCode(talk(0x0502, le32(1) + le32(0) + le32(1025))), 6);
    EXPECT_EQ(errorCode(talk(0x0502, le32(99) + le32(0) + le32(8))), 9);
}

TEST_F(SimLogs, ARunIsRecordedIntoANewFile)
{
    grant(1);
    // Read before the run, to compare with the date in the header. This reply holds day, month,
    // year; the header has the year first.
    const Bytes clock = talk(0x0406)->payload;
    ASSERT_EQ(talk(0x0400, {1})->cmd, 0x0400);
    sim->advanceClock(60);
    ASSERT_EQ(talk(0x0400, {0})->cmd, 0x0400);
    // Mode 0 has ended the run, so this second advance must add nothing to the 13 samples.
    sim->advanceClock(60);

    const std::vector<uint32_t> numbers = list();
    ASSERT_EQ(numbers.size(), 4u);
    const Bytes head = header(numbers.back());
    EXPECT_EQ(head[1], 1);                      // mode
    EXPECT_EQ(get16(head, 2), 5);               // interval
    EXPECT_EQ(head[10], 2);                     // current type
    EXPECT_EQ(head[4], clock[2]);               // year
    EXPECT_EQ(head[5], clock[1]);               // month
    EXPECT_EQ(head[6], clock[0]);               // day
    EXPECT_EQ(simCrc16(head.data(), 24), get16(head, 24));
    const uint32_t length = get32(head, 28);
    EXPECT_EQ(length, 13 * 8u);                 // at 0, 5, ... 60 s

    const Bytes data = download(numbers.back(), length);
    expectGoodSamples(data);
    ASSERT_EQ(data.size(), length);
    EXPECT_NEAR(get16(data, 2) / 10.0, 1013, 3);
    // Starts at the second sample, as each pressure is compared with the one 8 bytes before. Both
    // values are in tenths, so 1000 is 100 mbar.
    for (size_t at = 8; at < data.size(); at += 8) {
        EXPECT_LT(get16(data, at + 2), get16(data, at - 8 + 2)) << "pumping down, sample at " << at;
        EXPECT_EQ(get16(data, at + 4), 1000) << "setpoint 100 mbar";
    }
}

TEST_F(SimLogs, DeletedFilesAreGone)
{
    // 77 is not in the list, yet the request succeeds and 2 is deleted; files 1 and 3 keep their
    // numbers.
    EXPECT_EQ(talk(0x0503, le32(2) + le32(77))->cmd, 0x0503);
    EXPECT_EQ(list(), (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(errorCode(talk(0x0501, le32(2))), 9);
    EXPECT_EQ(talk(0x0503, le32(1) + le32(3))->cmd, 0x0503);
    EXPECT_TRUE(list().empty());
}

TEST_F(SimLogs, NoEarlierFilesWhenAsked)
{
    SimOptions options = defaultOptions();
    options.earlierLogs = false;
    startSim(options);
    EXPECT_TRUE(list().empty());
}

} // namespace
