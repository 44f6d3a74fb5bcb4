/*
 * Turns a curve into text and back, and brings measured pressures into the range a sample keeps.
 * Reading is all or nothing: lines pass one by one through a strict number parser, and a malformed
 * one gives no curve at all. Of the four header lines only the scale is parsed; the others need
 * only be there.
 */
#include "app/curve_file.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
constexpr size_t kMaxLineLength = 79;

// One line without its end (LF or CR LF); nothing at the end of the file. A line
// longer than a reader takes marks tooLong.
std::optional<std::string> readLine(std::istream &in, bool *tooLong)
{
    std::string line;
    // A last line without a line feed still counts, as getline fails only when it could take
    // nothing.
    if (!std::getline(in, line))
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    // Set but not cleared here, so one check after the four header lines covers them all.
    if (line.size() > kMaxLineLength)
        *tooLong = true;
    return line;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool onlyBlanks(const char *text)
{
    for (; *text; ++text)
        if (!isBlank(*text))
            return false;
    return true;
}

// A whole number after optional blanks, within [low, high]; moves text past it.
bool wholeNumber(const char **text, long low, long high, long *value)
{
    const char *at = *text;
    while (isBlank(*at))
        ++at;
    // strtol would skip line breaks and other white space by itself; asking for a sign or digit
    // first allows only spaces and tabs.
    if (*at != '-' && *at != '+' && (*at < '0' || *at > '9'))
        return false;
    char *end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // refuse a good number.
    errno = 0;
    *value = std::strtol(at, &end, 10);
    // On refusal text stays where it was, though value has already been overwritten.
    if (end == at || errno == ERANGE || *value < low || *value > high)
        return false;
    *text = end;
    return true;
}

bool parseScale(const std::string &line, CurveScale *scale)
{
    static constexpr char kTag[] = "Scale:";
    if (line.compare(0, sizeof kTag - 1, kTag) != 0)
        return false;
    const char *at = line.c_str() + sizeof kTag - 1;
    long range = 0, interval = 0, minutes = 0;
    if (!wholeNumber(&at, 10, 1600, &range) || !wholeNumber(&at, 1, 60, &interval) ||
        !wholeNumber(&at, 1, 600, &minutes) || !onlyBlanks(at))
        return false;
    *scale = {int(range), int(interval), int(minutes)};
    return true;
}

// "index<tab>value": whole numbers of any width the writer gives them, the value
// anything a sample can hold.
bool parseSample(const std::string &line, int32_t *value)
{
    const char *at = line.c_str();
    long index = 0, sample = 0;
    // The blank between the numbers must be asked for: without that test "12-5" would pass as
    // index 12 and value -5.
    if (!wholeNumber(&at, 0, LONG_MAX, &index) || !isBlank(*at) || !wholeNumber(&at, INT32_MIN, INT32_MAX, &sample) ||
        !onlyBlanks(at))
        return false;
    *value = int32_t(sample);
    return true;
}
}

bool curveScaleFits(const CurveScale &scale)
{
    // These are the bounds parseScale applies; change both together, or a scale accepted here
    // could be refused on loading.
    return scale.range >= 10 && scale.range <= 1600 && scale.interval >= 1 && scale.interval <= 60 &&
           scale.minutes >= 1 && scale.minutes <= 600;
}

int32_t sampleFromPressure(double pressure)
{
    // NaN compares false with both limits and would reach the integer conversion, which is
    // undefined for it.
    if (std::isnan(pressure))
        return 0;
    if (pressure >= double(kSampleMax))
        return kSampleMax;
    if (pressure <= double(kSampleMin))
        return kSampleMin;
    return int32_t(std::trunc(pressure));
}

std::string curveFileText(const CurveFile &curve, const CurveTimeDate &at)
{
    char line[96];
    std::snprintf(line, sizeof line, "TRM217  %02d.%02d.%02d; %02d:%02d:%d\n", at.day, at.month, at.year, at.hours,
                  at.minutes, at.seconds);
    std::string text = line;
    std::snprintf(line, sizeof line, "Scale: %d %d %d\n", curve.scale.range, curve.scale.interval, curve.scale.minutes);
    text += std::string("Pressure unit: mbar\n") + line + "Index\tvalue\n";
    for (size_t i = 0; i < curve.samples.size(); ++i) {
        std::snprintf(line, sizeof line, "%4d\t%4d\n", int(i), int(curve.samples[i]));
        text += line;
    }
    return text;
}

std::optional<CurveFile> readCurveFile(std::istream &in, int capacity)
{
    CurveFile curve;
    bool tooLong = false;
    const auto tag = readLine(in, &tooLong);
    const auto unit = readLine(in, &tooLong);
    const auto scale = readLine(in, &tooLong);
    const auto heading = readLine(in, &tooLong);
    if (!tag || !unit || !scale || !heading || tooLong || !parseScale(*scale, &curve.scale))
        return std::nullopt;
    // Once the capacity is reached the rest goes unchecked, so a malformed line beyond it does not
    // refuse the file.
    while (int(curve.samples.size()) < capacity) {
        const auto line = readLine(in, &tooLong);
        if (!line)
            break;
        if (onlyBlanks(line->c_str()))
            continue;
        int32_t value = 0;
        if (tooLong || !parseSample(*line, &value))
            return std::nullopt;
        curve.samples.push_back(value);
    }
    return curve;
}
