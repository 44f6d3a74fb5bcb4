// Finding and reading the site configuration file.

#include "platform/site_config.h"

#include "support/scoped_env.h"
#include "support/refused_files.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Nothing is configured until a test calls write(), which creates the file and then names it in
// the environment variable.
class SiteConfig : public ::testing::Test {
protected:
    void write(const std::string &text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.c_str());
        file.close();
        env.set("TRM440_CONFIG", path.toStdString());
    }
    QTemporaryDir dir;
    // Built from dir, which therefore has to be declared before it.
    QString path = dir.filePath("site.ini");
    ScopedEnv env;
};
}

TEST_F(SiteConfig, NumbersDecimalOrHexadecimal)
{
    write("[access]\nAdminCode=63427\n[password]\nMask=0x5A5A\nBad=12ab\nEmpty=\n");
    EXPECT_EQ(SiteConfigPath(), path.toStdString());
    EXPECT_EQ(SiteConfigNumber("access/AdminCode"), 63427u);
    EXPECT_EQ(SiteConfigNumber("password/Mask"), 0x5A5Au);
    // The whole text must be a number: 12ab gives no value, not 12. An empty entry and an absent
    // one give none either, so a caller cannot mistake them for 0.
    EXPECT_FALSE(SiteConfigNumber("password/Bad"));
    EXPECT_FALSE(SiteConfigNumber("password/Empty"));
    EXPECT_FALSE(SiteConfigNumber("access/AdminCodeNoFactoryRead"));
    // The text is still available where the number is refused.
    EXPECT_EQ(SiteConfigText("password/Bad"), "12ab");
}

TEST_F(SiteConfig, NamedFileThatIsMissingDisablesEverything)
{
    env.set("TRM440_CONFIG", dir.filePath("missing.ini").toStdString());
    // A named file that is missing is not replaced by the copy beside the program.
    EXPECT_EQ(SiteConfigPath(), "");
    EXPECT_FALSE(SiteConfigNumber("access/AdminCode"));
}

TEST_F(SiteConfig, WithoutANamedFileTheCopyBesideTheProgramHoldsTheAccessCodes)
{
    // Nothing named: the build's copy of the shipped file, beside the test program.
    const QByteArray named = qgetenv("TRM440_CONFIG");
    qunsetenv("TRM440_CONFIG");
    // All three lookups run while the variable is unset; the checks follow once it has been put
    // back.
    const std::string path = SiteConfigPath();
    const std::optional<unsigned long> adminCode = SiteConfigNumber("access/AdminCode");
    const std::optional<unsigned long> noFactoryRead = SiteConfigNumber("access/AdminCodeNoFactoryRead");
    // A null array means the variable was not set, which differs from set but empty; only a
    // variable that existed is restored.
    if (!named.isNull())
        qputenv("TRM440_CONFIG", named);
    EXPECT_EQ(path, QDir(QCoreApplication::applicationDirPath()).filePath("trm440.ini").toStdString());
    EXPECT_EQ(adminCode, 63427u);
    EXPECT_EQ(noFactoryRead, 41327u);
}

// A site configuration that is no regular file of a sensible size counts as missing:
// nothing hangs, nothing fills the memory, no value is taken from it.
TEST_F(SiteConfig, WhatIsNoFileCountsAsMissing)
{
    for (const RefusedFile &file : refusedFiles(dir.path(), 1 << 20)) {
        // Names the kind of file in a failure message, as the checks are the same for each one.
        SCOPED_TRACE(file.kind);
        env.set("TRM440_CONFIG", file.path.toStdString());
        EXPECT_EQ(SiteConfigPath(), "");
        EXPECT_FALSE(SiteConfigText("access/AdminCode"));
    }
}
