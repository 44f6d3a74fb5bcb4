// The link choice from the command line and the effect of the access code, on
// plain values.

#include "app/startup.h"

#include <gtest/gtest.h>

namespace {
// Calls the decision functions directly, with no program, registry or controller behind them.
// linkArgument runs through a table in which each row gives the arguments with the expected kind
// of link and port, while testModeArgument and adminAccess are checked one call at a time. The
// expected server name is not in the table: the test takes it from the first argument.
struct ArgumentCase {
    std::vector<std::string> arguments;
    LinkArgument::Kind kind;
    int port;
};

std::string repeated(const std::string &text, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

class StartupArguments : public ::testing::TestWithParam<ArgumentCase> {};
}

TEST_P(StartupArguments, FirstArgumentSelectsTheLink)
{
    const ArgumentCase &c = GetParam();
    const LinkArgument argument = linkArgument(c.arguments);
    EXPECT_EQ(argument.kind, c.kind);
    EXPECT_EQ(argument.port, c.port);
    // Only the Server kind carries a name; one that is too long leaves it empty. front() is
    // reached for that kind alone, so the row without arguments is no problem.
    EXPECT_EQ(argument.server, c.kind == LinkArgument::Server ? c.arguments.front() : "");
}

// Length decides first: up to three characters are a port, 4 to 259 a server name. A port is read
// from its leading digits, so "12a" gives 12 and "abc" gives 0.
INSTANTIATE_TEST_SUITE_P(
    Table, StartupArguments,
    ::testing::Values(ArgumentCase{{}, LinkArgument::None, 0}, ArgumentCase{{"3"}, LinkArgument::SerialPort, 3},
                      ArgumentCase{{"250", "T"}, LinkArgument::SerialPort, 250},
                      ArgumentCase{{"12a"}, LinkArgument::SerialPort, 12},
                      ArgumentCase{{"abc"}, LinkArgument::SerialPort, 0},
                      ArgumentCase{{"-5"}, LinkArgument::SerialPort, 0},
                      ArgumentCase{{""}, LinkArgument::SerialPort, 0},
                      ArgumentCase{{"COM3"}, LinkArgument::Server, 0},
                      ArgumentCase{{"1234"}, LinkArgument::Server, 0},
                      ArgumentCase{{std::string(259, 'n')}, LinkArgument::Server, 0},
                      ArgumentCase{{std::string(260, 'n')}, LinkArgument::ServerTooLong, 0},
                      // Lengths count characters: three umlauts are a short (port) argument,
                      // 259 of them a server name.
                      ArgumentCase{{"\u00e4\u00f6\u00fc"}, LinkArgument::SerialPort, 0},
                      ArgumentCase{{repeated("\u00e4", 259)}, LinkArgument::Server, 0},
                      ArgumentCase{{repeated("\u00e4", 260)}, LinkArgument::ServerTooLong, 0}));

TEST(StartupDecisions, TestModeNeedsExactlyTwoArgumentsAndACapitalT)
{
    EXPECT_TRUE(testModeArgument({"5", "T"}));
    // Only the first letter of the second argument counts.
    EXPECT_TRUE(testModeArgument({"COM3", "Tx"}));
    EXPECT_FALSE(testModeArgument({"5", "t"}));
    EXPECT_FALSE(testModeArgument({"5", ""}));
    EXPECT_FALSE(testModeArgument({"5", "T", "x"}));
    EXPECT_FALSE(testModeArgument({"T"}));
}

TEST(StartupDecisions, MissingAccessCodesMatchNothing)
{
    // No code is set here. An entered 0 must not pass as equal to a code that is absent.
    const AccessCodes none{};
    EXPECT_FALSE(adminAccess(0ul, none, Profile::V1_22).adminInterface);
    EXPECT_FALSE(adminAccess(63427ul, none, Profile::V1_22).adminInterface);
    const AccessCodes codes{63427ul, 41327ul};
    EXPECT_FALSE(adminAccess(std::nullopt, codes, Profile::V1_22).adminInterface);
    const AdminAccess noFactory = adminAccess(41327ul, codes, Profile::V1_22);
    EXPECT_TRUE(noFactory.adminInterface);
    EXPECT_FALSE(noFactory.readFactoryAtConnect);
}
