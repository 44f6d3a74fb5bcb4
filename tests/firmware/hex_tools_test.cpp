// Firmware files written by tools nobody here wrote (srec_cat, objcopy), loaded
// with our reader and compared byte for byte with srec_cat's own conversion of
// the same file to a binary of the flash window.
#include "firmware/hex_image.h"
#include "support/child_process.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

namespace {
// Failures are recorded here without ending the test and also returned, so a caller can wrap the
// call in ASSERT_TRUE. The exit status is checked beside the code because the code means nothing
// after a crash.
bool run(const QString &program, const QStringList &arguments)
{
    ChildProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        ADD_FAILURE() << program.toStdString() << " did not finish";
        return false;
    }
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// No padding: 0x08100003 becomes "0x8100003", which srec_cat and objcopy read as the same number.
QString hexOf(uint32_t value) { return "0x" + QString::number(value, 16); }

class HexTools : public ::testing::Test {
protected:
    void SetUp() override
    {
        srecCat_ = QStandardPaths::findExecutable("srec_cat");
        objcopy_ = QStandardPaths::findExecutable("objcopy");
        if (srecCat_.isEmpty())
            GTEST_SKIP() << "srec_cat (package srecord) not installed";
        ASSERT_TRUE(dir_.isValid());
    }

    QString path(const QString &name) const { return dir_.filePath(name); }

    // The same seed gives the same bytes in every run, as the standard fixes mt19937's output. The
    // file is flushed and closed when the local QFile goes out of scope, before another program
    // opens it.
    QString randomBinary(const QString &name, qsizetype size, unsigned seed)
    {
        std::mt19937 gen(seed);
        QByteArray bytes(size, Qt::Uninitialized);
        for (char &b : bytes)
            b = char(gen());
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    // Three pieces: the start of the window, an odd place in the middle, and
    // one that ends on the window's last byte.
    QStringList piecesAsSrecCatInput()
    {
        // The first piece is longer than four 64 KiB segments (300000 / 65536 is about 4.6), so an
        // Intel HEX file of it has to change its upper address on the way. The last starts 776
        // bytes below kFlashLast, hence the + 1.
        return {randomBinary("a.bin", 300000, 1), "-binary", "-offset", hexOf(kFlashFirst),
                randomBinary("b.bin", 4321, 2),   "-binary", "-offset", hexOf(0x08100003),
                randomBinary("c.bin", 777, 3),    "-binary", "-offset", hexOf(kFlashLast + 1 - 777)};
    }
    static constexpr int32_t kPiecesSize = 300000 + 4321 + 777;

    // srec_cat's binary of the window: 0xFF where the file holds nothing.
    QByteArray srecCatWindow(const QString &file, const QString &format)
    {
        const QString out = path("reference.bin");
        // The filters work in order: the fill still uses flash addresses, with an exclusive end,
        // and the negative offset then moves the window to address 0. Without that move the binary
        // would begin with padding up to the flash address.
        run(srecCat_, {file, format, "-fill", "0xFF", hexOf(kFlashFirst), hexOf(kFlashLast + 1), "-offset",
                       "-" + hexOf(kFlashFirst), "-o", out, "-binary"});
        QFile reference(out);
        EXPECT_TRUE(reference.open(QIODevice::ReadOnly));
        return reference.readAll();
    }

    int loadWithOurReader(const QString &file)
    {
        std::FILE *in = std::fopen(QFile::encodeName(file).constData(), "rb");
        EXPECT_NE(in, nullptr);
        const int result = image_.loadHexFile(in);
        std::fclose(in);
        return result;
    }

    // The reader's result and byte count come first, so a refused file is not reported as a byte
    // difference. The count leaves out gaps, while the comparison covers them: they must read 0xFF
    // in the image too. An ASSERT here leaves only this helper, so a caller's loop goes on.
    void expectSameWindow(const QString &file, const QString &format, int32_t dataBytes)
    {
        ASSERT_EQ(loadWithOurReader(file), kHexOk) << file.toStdString();
        EXPECT_EQ(image_.loadedBytes(), dataBytes);
        const QByteArray reference = srecCatWindow(file, format);
        ASSERT_EQ(reference.size(), qsizetype(kFlashWindowSize));
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(image_.bytes()), kFlashWindowSize), reference)
            << file.toStdString();
    }

    QString srecCat_, objcopy_;
    QTemporaryDir dir_;
    // One image takes all files of a test in turn, so bytes left from an earlier load would show
    // in the count or the comparison.
    HexImage image_;
};
}

TEST_F(HexTools, SrecCatFilesMatchSrecCatBinary)
{
    // The block sizes fill the one-byte length fields. Intel HEX counts data alone, so 255 fits;
    // an S3 record also counts 4 address bytes and a checksum, so 250 + 4 + 1 = 255.
    const struct {
        const char *name;
        QStringList output;
        QString readFormat;
    } cases[] = {
        {"intel.hex", {"-intel"}, "-intel"},
        {"intel255.hex", {"-intel", "-output_block_size=255"}, "-intel"},
        {"motorola.s37", {"-motorola", "-address-length=4"}, "-motorola"},
        {"motorola250.s37", {"-motorola", "-address-length=4", "-output_block_size=250"}, "-motorola"},
        {"crlf.hex", {"-intel", "-crlf"}, "-intel"},
    };
    for (const auto &c : cases) {
        const QString file = path(c.name);
        ASSERT_TRUE(run(srecCat_, piecesAsSrecCatInput() + QStringList{"-o", file} + c.output));
        expectSameWindow(file, c.readFormat, kPiecesSize);
    }
}

TEST_F(HexTools, ObjcopyS37MatchesSrecCatBinary)
{
    if (objcopy_.isEmpty())
        GTEST_SKIP() << "objcopy (package binutils) not installed";
    const QString file = path("objcopy.s37");
    // A raw binary starts at address 0, so the addresses are shifted to the flash. The odd size
    // leaves a shorter last record for any even record length.
    ASSERT_TRUE(run(objcopy_, {"-I", "binary", "-O", "srec", "--srec-forceS3", "--change-addresses",
                               hexOf(kFlashFirst), randomBinary("o.bin", 100003, 4), file}));
    expectSameWindow(file, "-motorola", 100003);
}

// S19 and S28 files cannot address the window: the reader refuses them.
TEST_F(HexTools, ShortAddressFormatsDoNotMatchTheChip)
{
    for (const char *length : {"2", "3"}) {
        const QString file = path(QString("low.s") + length);
        ASSERT_TRUE(run(srecCat_, {randomBinary("low.bin", 1000, 5), "-binary", "-offset", "0x10000", "-o", file,
                                   "-motorola", QString("-address-length=") + length}));
        EXPECT_EQ(loadWithOurReader(file), kHexOutsideChip) << length;
    }
}
