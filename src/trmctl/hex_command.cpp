// trmctl hex: loads a firmware file exactly as the firmware update does and
// reports what ended up in the flash image.
#include "firmware/hex_image.h"
#include "trmctl/commands.h"
#include "platform/input_file.h"
#include "platform/whole_file.h"

#include <QCommandLineParser>
#include <QFile>

#include <cstdio>
#include <memory>

namespace {
constexpr const char *kHelp =
    "Usage: trmctl hex [--out IMAGE.bin] FILE\n"
    "Loads FILE as the firmware update does (first character ':' Intel HEX,\n"
    "'S' Motorola S-record) into the image of the application flash window\n"
    "0x08020000..0x081FFFFF and prints:\n"
    "  result    the reader's result code and text\n"
    "  loaded    data bytes stored (a byte stored twice counts twice) and the\n"
    "            percentage of the window (0x1E0000 bytes), truncated\n"
    "  lowest    lowest flash address written (\"none\" when nothing was stored)\n"
    "  highest   highest flash address written\n"
    "  end       image end: one past the last byte of the last data record in the file\n"
    "\n"
    "Options:\n"
    "  -o, --out IMAGE.bin  after a successful load, write the whole window\n"
    "                       (1966080 bytes, 0xFF where the file stores nothing)\n"
    "  -h, --help           show this text\n"
    "\n"
    "Exit status: 0 when the file loaded without error, 1 when the load failed,\n"
    "2 for a usage error or a file that cannot be read or written.\n";

void printReport(const HexImage &image, int result)
{
    const int32_t loaded = image.loadedBytes();
    std::printf("result: %d %s\n", result, errhex(result));
    std::printf("loaded: %d bytes (%lld%%)\n", loaded, (long long)loaded * 100 / kFlashWindowSize);
    uint32_t lowest = 0, highest = 0;
    if (image.writtenRange(lowest, highest)) {
        std::printf("lowest: 0x%08X\n", lowest);
        std::printf("highest: 0x%08X\n", highest);
    } else {
        std::printf("lowest: none\nhighest: none\n");
    }
    std::printf("end: 0x%08X\n", uint32_t(image.imageEnd()));
}

bool writeWindow(HexImage &image, const QString &path, std::string &error)
{
    const auto *window = reinterpret_cast<const char *>(image.window());
    return writeWholeFile(QFile::encodeName(path).toStdString(), std::string_view(window, kFlashWindowSize), error);
}
}

int hexCommand(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption outOption({"o", "out"}, "window image", "IMAGE.bin");
    const QCommandLineOption helpOption({"h", "help"}, "help");
    // Taken as every command takes it; nothing goes over a line here.
    const QCommandLineOption traceOption("trace", "trace");
    parser.addOption(traceOption);
    parser.addOption(outOption);
    parser.addOption(helpOption);
    if (!parser.parse(QStringList{"trmctl hex"} + arguments)) {
        std::fprintf(stderr, "trmctl hex: %s\n%s", qUtf8Printable(parser.errorText()), kHelp);
        return 2;
    }
    if (parser.isSet(helpOption)) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (parser.positionalArguments().size() != 1) {
        std::fprintf(stderr, "trmctl hex: expected one FILE\n%s", kHelp);
        return 2;
    }
    const QString path = parser.positionalArguments().first();
    std::string error;
    const InputFile::Stdio file = InputFile::openStdio(QFile::encodeName(path).toStdString(), kFirmwareFileLongest, error);
    if (!file) {
        std::fprintf(stderr, "trmctl hex: %s\n", error.c_str());
        return 2;
    }
    HexImage image;
    const int result = image.loadHexFile(file.get());
    if (result == kHexWrongFormat) {
        std::fputs("Wrong file format found - EXIT\n", stderr);
        return 1;
    }
    printReport(image, result);
    if (result != kHexOk) {
        std::fprintf(stderr, "trmctl hex: %s: %s\n", qUtf8Printable(path), errhex(result));
        return 1;
    }
    if (parser.isSet(outOption) && !writeWindow(image, parser.value(outOption), error)) {
        std::fprintf(stderr, "trmctl hex: %s\n", error.c_str());
        return 2;
    }
    return 0;
}
