// The settings key of the current user, through the toolbox-style helpers.

#include "platform/registry.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
constexpr char kKey[] = "Software\\QW\\TRM440";

// GoogleTest builds a new fixture for each test, so settings written by one test are not seen by
// the next. QSettings::setPath changes the whole process, so SetUp has to point it at the new
// directory before a body reads or writes.
class Registry : public ::testing::Test {
protected:
    void SetUp() override { usePath(dir.path()); }
    static void usePath(const QString &path) { QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path); }
    QTemporaryDir dir;
};
}

TEST_F(Registry, MissingValuesAreErrors)
{
    // Both outputs start with recognisable values, so a failed read that overwrote them would show
    // up below.
    unsigned long number = 7;
    std::string text = "kept";
    EXPECT_EQ(RegReadULong(REGKEY_HKCU, kKey, "ComMode", &number), kRegNoValue);
    EXPECT_EQ(RegReadString(REGKEY_HKCU, kKey, "ServerName", text, 80), kRegNoValue);
    EXPECT_EQ(number, 7u);
    EXPECT_EQ(text, "kept");
}

TEST_F(Registry, NumbersAndTextsComeBackAsWritten)
{
    // 4294967295 is 2^32 - 1, the largest value that fits 32 bits; passing it through a signed int
    // on the way would break the round trip.
    ASSERT_EQ(RegWriteULong(REGKEY_HKCU, kKey, "AdminMode", 4294967295ul), 0);
    ASSERT_EQ(RegWriteString(REGKEY_HKCU, kKey, "ServerName", "192.168.1.50"), 0);
    unsigned long number = 0;
    std::string text;
    EXPECT_EQ(RegReadULong(REGKEY_HKCU, kKey, "AdminMode", &number), 0);
    EXPECT_EQ(number, 4294967295ul);
    EXPECT_EQ(RegReadString(REGKEY_HKCU, kKey, "ServerName", text, 80), 0);
    EXPECT_EQ(text, "192.168.1.50");
    // The values live in the organisation's file, as another program of it would find them.
    EXPECT_TRUE(QFile::exists(dir.filePath("QW/TRM440.conf")));
}

TEST_F(Registry, TextLongerThanTheBufferIsRefusedNotCut)
{
    ASSERT_EQ(RegWriteString(REGKEY_HKCU, kKey, "ServerName", std::string(79, 'a')), 0);
    std::string text;
    // The limit of 80 leaves room for a terminator: 79 characters fit, 80 do not.
    EXPECT_EQ(RegReadString(REGKEY_HKCU, kKey, "ServerName", text, 80), 0);
    EXPECT_EQ(text.size(), 79u);
    ASSERT_EQ(RegWriteString(REGKEY_HKCU, kKey, "ServerName", std::string(80, 'b')), 0);
    EXPECT_EQ(RegReadString(REGKEY_HKCU, kKey, "ServerName", text, 80), kRegBufferTooSmall);
    // The refused read leaves the output alone, so the text of the earlier read is still there.
    EXPECT_EQ(text, std::string(79, 'a'));
}

TEST_F(Registry, NumberThatIsNotOneIsAnError)
{
    ASSERT_EQ(RegWriteString(REGKEY_HKCU, kKey, "ComPort", "COM3"), 0);
    unsigned long number = 0;
    EXPECT_EQ(RegReadULong(REGKEY_HKCU, kKey, "ComPort", &number), kRegWrongType);
    // 1ul << 32 is 4294967296, one more than the largest number accepted above; it is refused, not
    // wrapped to 0.
    EXPECT_EQ(RegWriteULong(REGKEY_HKCU, kKey, "ComPort", 1ul << 32), kRegWrongType);
}

TEST_F(Registry, KeyMustNameOrganisationAndApplication)
{
    unsigned long number = 0;
    // The first key stops after the organisation; the second lacks the leading Software part.
    EXPECT_EQ(RegReadULong(REGKEY_HKCU, "Software\\QW", "ComMode", &number), kRegBadKey);
    EXPECT_EQ(RegWriteULong(REGKEY_HKCU, "QW\\TRM440", "ComMode", 1), kRegBadKey);
}

TEST_F(Registry, WriteFailureIsReported)
{
    // A plain file stands where the settings directory should be, so no QW directory can be
    // created below it.
    const QString blocker = dir.filePath("file");
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    usePath(blocker);
    EXPECT_EQ(RegWriteULong(REGKEY_HKCU, kKey, "ComMode", 1), kRegWriteFailed);
}

TEST_F(Registry, HandWrittenTextWithCommasComesBackWhole)
{
    QFile file(dir.filePath("QW/TRM440.conf"));
    // QFile does not create missing directories, so QW has to exist before the open.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("QW")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[General]\nSearchAddresses=127.0.0.1, 127.0.0.2\n");
    file.close();
    std::string text;
    EXPECT_EQ(RegReadString(REGKEY_HKCU, kKey, "SearchAddresses", text, 80), 0);
    // QSettings reads an unquoted comma in an INI value as a list separator and drops the blank
    // after it, so the two items come back joined by a bare comma.
    EXPECT_EQ(text, "127.0.0.1,127.0.0.2");
}
