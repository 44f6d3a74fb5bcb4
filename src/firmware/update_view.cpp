/*
 * Turns the position within an update stage into numbers and text for display. StageProgress notes
 * the time when it is constructed, so it must be created as its stage begins; at() then
 * extrapolates the time left, and describeProgress words the result.
 */
#include "firmware/update_view.h"

#include "platform/clock.h"

#include <cmath>
#include <cstdio>

double estimateSecondsLeft(double elapsed, int64_t done, int64_t total)
{
    if (done <= 0)
        return -1;
    // 256 of 1024 bytes in 10 s leave 768 bytes, so 30 s.
    return elapsed * double(total - done) / double(done);
}

namespace {
const char *stageName(UpdateStage stage)
{
    switch (stage) {
    case UpdateStage::Erase: return "Erasing";
    case UpdateStage::Program: return "Programming";
    case UpdateStage::Verify: return "Verifying";
    case UpdateStage::ProgramVerify: return "Programming and verifying";
    case UpdateStage::Read: return "Reading";
    // describeProgress returns before it asks for this name.
    case UpdateStage::Load: break;
    }
    return "";
}

std::string timeText(double seconds)
{
    const long whole = std::lround(seconds);
    char text[32];
    // 3725 s reads 1:02:05, and 65 s reads 1:05.
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}
}

std::string describeProgress(const UpdateProgress &progress)
{
    if (progress.stage == UpdateStage::Load)
        return {};
    char text[96];
    std::snprintf(text, sizeof text, "%s %lld / %lld bytes", stageName(progress.stage),
                  (long long)progress.bytesDone, (long long)progress.bytesTotal);
    std::string line = text;
    // A negative estimate means nothing is done yet, so no time is shown.
    if (progress.secondsLeft >= 0)
        line += ", " + timeText(progress.secondsLeft) + " left";
    return line;
}

StageProgress::StageProgress(UpdateStage stage, int64_t bytesTotal)
    : stage_(stage), total_(bytesTotal), start_(Timer())
{
}

UpdateProgress StageProgress::at(int percent, int64_t bytesDone) const
{
    return {stage_, percent, bytesDone, total_, estimateSecondsLeft(Timer() - start_, bytesDone, total_)};
}
