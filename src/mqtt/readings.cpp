/*
 * Turns the samples of a poll into the JSON texts that are published, and derives the short texts
 * used in and beside them. Both payload builders convert each value to its published form and
 * finish in the same compact writer. A reading that failed becomes a JSON null, so its key stays
 * in place for subscribers; only in_service is dropped when unset. softwareVersion stands apart
 * and cuts one part out of the controller's version text.
 */
#include "mqtt/readings.h"

#include "device/time_texts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdio>
#include <ctime>

namespace {
// Pressures and setpoints to the hundredth of a mbar, as trmctl prints them.
double hundredths(float value) { return std::round(double(value) * 100) / 100; }

QString hex(int32_t code)
{
    // The cast makes a negative code print as its bit pattern: -1 gives 0xFFFFFFFF. That is ten
    // characters and the terminator, within the buffer.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", uint32_t(code));
    return QString::fromLatin1(text);
}

// Each byte becomes one character, so bytes above 0x7F survive that would be invalid as UTF-8. The
// explicit length keeps a zero byte from ending the text early.
QString latin1(const std::string &text) { return QString::fromLatin1(text.data(), qsizetype(text.size())); }

std::string compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}
}

std::string modeName(int state)
{
    switch (state) {
    case 0: return "idle";
    case 1: return "manual";
    case 2: return "automatic";
    case 3: return "program";
    case 5: return "self cleaning";
    // A number without a name stays visible: 4 gives "mode 4".
    default: return "mode " + std::to_string(state);
    }
}

std::string isoTime(std::chrono::system_clock::time_point time)
{
    using namespace std::chrono;
    // One millisecond count feeds both parts, so they cannot disagree: 1500 gives second 1 and the
    // fraction .500.
    const auto millis = duration_cast<milliseconds>(time.time_since_epoch()).count();
    const std::time_t seconds = std::time_t(millis / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, int(millis % 1000));
    return text;
}

std::string stateJson(const StateSample &sample)
{
    QJsonObject object;
    object["timestamp"] = QString::fromStdString(isoTime(sample.time));
    object["pressure"] = hundredths(sample.pressure);
    // A default QJsonValue is null, which keeps a failed read distinct from a setpoint of 0.
    object["setpoint"] = sample.setpoint ? QJsonValue(hundredths(*sample.setpoint)) : QJsonValue();
    object["mode"] = sample.state ? QJsonValue(QString::fromStdString(modeName(*sample.state))) : QJsonValue();
    object["state"] = sample.state ? QJsonValue(*sample.state) : QJsonValue();
    // No key at all means the controller has no gateway; false means it has one and no session
    // holds.
    if (sample.inService)
        object["in_service"] = *sample.inService;
    return compact(object);
}

std::string infoJson(const InfoSample &sample)
{
    QJsonObject object;
    object["timestamp"] = QString::fromStdString(isoTime(sample.time));
    // The controller's texts are Latin-1, as the program reads them.
    object["version"] = latin1(sample.version);
    object["notice"] = latin1(sample.notice);
    object["hardware"] = latin1(sample.hardware);
    object["mac"] = QString::fromStdString(sample.mac);
    // Tests presence, not value: an operating time of 0 is published as 0, and an absent one as
    // null in both forms.
    if (sample.operatingTime) {
        object["operating_time_s"] = *sample.operatingTime;
        object["operating_time"] = QString::fromStdString(secToHMSstring(*sample.operatingTime));
    } else {
        object["operating_time_s"] = QJsonValue();
        object["operating_time"] = QJsonValue();
    }
    QJsonArray errors;
    for (const int32_t code : sample.errors)
        errors.append(hex(code));
    object["errors"] = errors;
    return compact(object);
}

std::string softwareVersion(const InfoSample &sample)
{
    const std::string &text = sample.version;
    // In "TR441 SVV1.22 HV1" the mark is at 5, the version starts at 8 and the next space is at
    // 13, so five characters, "V1.22", are taken. Without a later space, substr stops at the end
    // of the text.
    const size_t mark = text.find(" SV");
    if (mark == std::string::npos)
        return text;
    const size_t start = mark + 3;
    return text.substr(start, text.find(' ', start) - start);
}
