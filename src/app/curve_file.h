#pragma once

// Curve files ("*.lst"): four header lines and one line per sample of the curve
// memory, as text. No user interface here, so the reader can be tried on any bytes.

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

struct CurveScale {
    int range = 0;     // druckanz
    int interval = 0;  // intervall
    int minutes = 0;   // zeit
};

struct CurveFile {
    CurveScale scale;
    std::vector<int32_t> samples;
};

struct CurveTimeDate {
    int hours = 0, minutes = 0, seconds = 0, month = 0, day = 0, year = 0;
};

// The whole mbar a sample holds for a measured pressure: truncated toward zero and
// limited to what a sample is kept as; a pressure that is no number gives 0.
inline constexpr int32_t kSampleMax = 9999999;
inline constexpr int32_t kSampleMin = -9999999;
int32_t sampleFromPressure(double pressure);

// Whether each value of the scale is one its control can take.
bool curveScaleFits(const CurveScale &scale);

// The whole text of the file.
std::string curveFileText(const CurveFile &curve, const CurveTimeDate &savedAt);

// Reads a whole file, or nothing when it is not one the writer could have made
// (a scale out of its controls' ranges, a sample line without two whole numbers, a
// line longer than any the writer writes). Lines of blanks only are passed over;
// lines past the memory's capacity (capacity samples) are not read.
std::optional<CurveFile> readCurveFile(std::istream &in, int capacity);
