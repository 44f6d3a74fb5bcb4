/*
 * Stores numbers and texts in the user's native QSettings store. Each call opens its key afresh
 * through openKey, which gives null for a malformed key, so no state is kept here between calls.
 * Reads tell a missing value from one of the wrong kind, and leave the caller's variable alone on
 * failure; writes end with a sync, so that the result code covers the storing.
 */
#include "platform/registry.h"

#include <QSettings>
#include <QStringList>

#include <cstdint>
#include <limits>
#include <memory>

namespace {
constexpr char kSoftware[] = "Software";

// Software\Org\App[\Group...] -> settings of Org/App, positioned in Group.
std::unique_ptr<QSettings> openKey(const std::string &key)
{
    const QStringList parts = QString::fromStdString(key).split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if (parts.size() < 3 || parts[0].compare(QLatin1String(kSoftware), Qt::CaseInsensitive) != 0)
        return nullptr;
    auto settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                parts[1], parts[2]);
    // Software\QW\TRM440\SerialPorts has four parts, so the group is SerialPorts; with exactly
    // three the values sit at the top level of the application.
    if (parts.size() > 3)
        settings->beginGroup(parts.mid(3).join(QLatin1Char('/')));
    return settings;
}

// A number stored by this program, by hand in the INI file, or as REG_DWORD
// (which Windows hands over as a signed int).
bool toULong32(const QVariant &stored, unsigned long *value)
{
    switch (stored.typeId()) {
    // A DWORD above 0x7fffffff arrives negative. The cast to uint32_t turns -1 into 4294967295
    // instead of extending the sign where unsigned long has 64 bits.
    case QMetaType::Int:
        *value = static_cast<uint32_t>(stored.toInt());
        return true;
    case QMetaType::UInt:
        *value = stored.toUInt();
        return true;
    default:
        break;
    }
    bool ok = false;
    // Read as 64 bits, so that 4294967296 is seen to be too large and refused, not cut to 0.
    const qulonglong number = stored.toString().trimmed().toULongLong(&ok, 10);
    if (!ok || number > std::numeric_limits<uint32_t>::max())
        return false;
    *value = static_cast<unsigned long>(number);
    return true;
}

int store(QSettings &settings, const std::string &valueName, const QVariant &value)
{
    settings.setValue(QString::fromStdString(valueName), value);
    // setValue may keep the change in memory for later; sync writes it now, so that status can
    // show a failed write.
    settings.sync();
    return settings.status() == QSettings::NoError ? kRegNoError : kRegWriteFailed;
}
}

int RegReadULong(RegistryRoot, const std::string &key, const std::string &valueName, unsigned long *value)
{
    auto settings = openKey(key);
    if (!settings)
        return kRegBadKey;
    const QVariant stored = settings->value(QString::fromStdString(valueName));
    if (!stored.isValid())
        return kRegNoValue;
    return toULong32(stored, value) ? kRegNoError : kRegWrongType;
}

int RegReadString(RegistryRoot, const std::string &key, const std::string &valueName, std::string &value,
                  size_t bufferSize)
{
    auto settings = openKey(key);
    if (!settings)
        return kRegBadKey;
    const QVariant stored = settings->value(QString::fromStdString(valueName));
    if (!stored.isValid())
        return kRegNoValue;
    // Commas in a hand-written INI value make it read as a list; the text is what counts.
    const std::string text = (stored.typeId() == QMetaType::QStringList
                                  ? stored.toStringList().join(QLatin1Char(','))
                                  : stored.toString())
                                 .toStdString();
    // The terminator counts: with bufferSize 4, "abc" fits and "abcd" is refused. The length is
    // that of the UTF-8 text, in bytes.
    if (text.size() + 1 > bufferSize)
        return kRegBufferTooSmall;
    value = text;
    return kRegNoError;
}

int RegWriteULong(RegistryRoot, const std::string &key, const std::string &valueName, unsigned long value)
{
    auto settings = openKey(key);
    if (!settings)
        return kRegBadKey;
    // Where unsigned long has 64 bits, the cast below would store 4294967297 as 1.
    if (value > std::numeric_limits<uint32_t>::max())
        return kRegWrongType;
    // A 32-bit unsigned number: REG_DWORD on Windows.
    return store(*settings, valueName, QVariant(uint32_t(value)));
}

int RegWriteString(RegistryRoot, const std::string &key, const std::string &valueName, const std::string &value)
{
    auto settings = openKey(key);
    if (!settings)
        return kRegBadKey;
    return store(*settings, valueName, QString::fromStdString(value));
}

int RegRemoveValue(RegistryRoot, const std::string &key, const std::string &valueName)
{
    auto settings = openKey(key);
    if (!settings)
        return kRegBadKey;
    // Removing an absent value is no error for QSettings, so a second removal succeeds too.
    settings->remove(QString::fromStdString(valueName));
    settings->sync();
    return settings->status() == QSettings::NoError ? kRegNoError : kRegWriteFailed;
}
