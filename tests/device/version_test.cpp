
/*
 * Reads the version text from the simulated controller over a serial link and checks its assembly,
 * its partial results and its length limit. The tests call Dive_ReadVersion on the link that SetUp
 * opened. Five requests build the text piece by piece, so a refused one leaves what the earlier
 * ones delivered.
 */
#include "device/controller.h"
#include "link/link.h"
#include "support/popup_script.h"
#include "support/serial_sim.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr int kPort = 7;
const std::string kFullText = "TR441 SVV1.22 HVHW2.0 BVBL1.3\n(c) QW 2026";

class VersionTest : public SerialSimTest {
protected:
    void SetUp() override
    {
        SerialSimTest::SetUp();
        openLink(kPort, 0.2);
    }
};

TEST_F(VersionTest, AssemblesTheFiveTexts)
{
    PopupScript noPopups;
    char text[180];
    EXPECT_EQ(Controller(link).Dive_ReadVersion(text, sizeof text), 0);
    EXPECT_EQ(std::string(text), kFullText);
    EXPECT_EQ(requestedCommands(), (std::vector<int>{1, 3, 2, 4, 0}));
}

TEST_F(VersionTest, FailingRequestEndsTheProbe)
{
    struct Case {
        int failingCmd;
        int result;
        const char *text;
    };
    // Rows follow the request order 1, 3, 2, 4, 0. Refusing the first request gives 2, refusing a
    // later one gives 3.
    const Case cases[] = {
        {1, 2, ""},
        {3, 3, "TR441"},
        {2, 3, "TR441 SVV1.22"},
        {0, 3, "TR441 SVV1.22 HVHW2.0 BVBL1.3"},
    };
    const QuietMode quiet(link);
    for (const Case &c : cases) {
        SimFaults faults;
        faults.errorReplyCmd = c.failingCmd;
        faults.errorCode = 5;
        sim->setFaults(faults);
        char text[180];
        // The fill holds no zero byte, so the texts below compare equal only if the call
        // terminates them itself, even the empty one.
        std::memset(text, 'x', sizeof text);
        EXPECT_EQ(Controller(link).Dive_ReadVersion(text, sizeof text), c.result) << "command " << c.failingCmd;
        EXPECT_EQ(std::string(text), c.text) << "command " << c.failingCmd;
    }
}

TEST_F(VersionTest, TextIsCutToTheBuffer)
{
    PopupScript noPopups;
    // Size 1 has room for the terminator alone and 6 for TR441 with its terminator; the full
    // length loses the last character, one more keeps it.
    for (size_t size : {size_t(1), size_t(6), size_t(12), kFullText.size(), kFullText.size() + 1}) {
        char buffer[64];
        std::memset(buffer, 0x5A, sizeof buffer);
        EXPECT_EQ(Controller(link).Dive_ReadVersion(buffer, size), 0);
        EXPECT_EQ(std::string(buffer), kFullText.substr(0, size - 1)) << "size " << size;
        for (size_t i = size; i < sizeof buffer; ++i)
            ASSERT_EQ(buffer[i], 0x5A) << "size " << size << " byte " << i;
    }
}
}
