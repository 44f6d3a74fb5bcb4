#include "platform/site_config.h"

#include "platform/input_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {
constexpr char kFileName[] = "trm440.ini";

constexpr int64_t kLongestSiteConfig = 1 << 20;

// Only a regular file of a sensible size counts: a FIFO or a device at the path
// would hang the start, a huge file would fill the memory.
bool exists(const QString &path)
{
    std::string error;
    return !path.isEmpty() && InputFile::open(path.toStdString(), kLongestSiteConfig, error) != nullptr;
}

QString executableDir()
{
    // Qt knows the program's folder only once the application object exists. Before that, only
    // TRM440_CONFIG can name a file.
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
}

QString findConfigFile()
{
    // Returned without a check: the callers test it with exists, so a wrong or empty name ends in
    // no file instead of a search elsewhere.
    if (qEnvironmentVariableIsSet("TRM440_CONFIG"))
        return qEnvironmentVariable("TRM440_CONFIG");
    const QString dir = executableDir();
    if (dir.isEmpty())
        return {};
    // Beside the program (a build); PREFIX/etc for a prefix install, /etc for one
    // in /usr (the package); the place of earlier packages last.
    for (const char *folder : {".", "../etc/trm440", "../../etc/trm440", "../share/trm440"})
        if (const QString path = QDir(dir).filePath(QString::fromLatin1(folder) + QLatin1Char('/') + kFileName);
            exists(path))
            return QDir::cleanPath(path);
    return {};
}

std::optional<unsigned long> parseNumber(const QString &text)
{
    bool ok = false;
    const QString trimmed = text.trimmed();
    const bool hex = trimmed.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive);
    // The base is explicit, so a leading zero does not mean octal: "010" gives 10, and "0x1F"
    // gives 31.
    const unsigned long value = hex ? trimmed.mid(2).toULong(&ok, 16) : trimmed.toULong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}
}

std::string SiteConfigPath()
{
    const QString path = findConfigFile();
    return exists(path) ? path.toStdString() : std::string();
}

std::optional<std::string> SiteConfigText(const std::string &key)
{
    const QString path = findConfigFile();
    if (!exists(path))
        return std::nullopt;
    QSettings file(path, QSettings::IniFormat);
    const QVariant value = file.value(QString::fromStdString(key));
    // A key with nothing after the equals sign is valid and gives an empty text; parseNumber then
    // refuses it.
    if (!value.isValid())
        return std::nullopt;
    // A value with commas reads as a list; the file's text is what counts.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(',')).toStdString();
    return value.toString().toStdString();
}

std::optional<unsigned long> SiteConfigNumber(const std::string &key)
{
    const std::optional<std::string> text = SiteConfigText(key);
    if (!text)
        return std::nullopt;
    return parseNumber(QString::fromStdString(*text));
}
