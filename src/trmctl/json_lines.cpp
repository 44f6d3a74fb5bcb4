#include "trmctl/json_lines.h"

#include <QJsonDocument>

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {
QJsonValue nonFinite(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
}
}

void printJsonLine(const QJsonObject &object)
{
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
}

QJsonValue jsonNumber(float value)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    // The double nearest to the float's shortest text prints as that text.
    double shortest = 0;
    std::from_chars(text, end, shortest);
    return shortest;
}

QJsonValue jsonNumber(double value)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    return value;
}

QJsonValue jsonSeconds(double seconds)
{
    if (!std::isfinite(seconds))
        return nonFinite(seconds);
    return std::round(seconds * 1000) / 1000;
}

QString controllerText(const std::string &bytes)
{
    return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
}
