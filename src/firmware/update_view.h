#pragma once

#include <cstdint>
#include <functional>
#include <string>

// What the firmware update shows: its progress and error lines, the progress
// value, the bytes handled and the time left. The program draws it in the update
// pop-up, trmctl on its terminal; a part nobody set shows nothing.

enum class UpdateLine { Progress, Failure, Refusal };

enum class UpdateStage { Load, Erase, Program, Verify, ProgramVerify, Read };

struct UpdateProgress {
    UpdateStage stage = UpdateStage::Load;
    int percent = 0;           // the value of the progress slide
    int64_t bytesDone = 0;     // erase, program, verify: bytes of the stage handled so far
    int64_t bytesTotal = 0;    //   and all it will handle
    double secondsLeft = -1;   // estimate; negative while nothing is done yet
};

struct UpdateView {
    // A progress line; a failure (the program then removes its busy cursor); or a
    // refusal: a run that could not begin, which has no progress to show as failed.
    std::function<void(const std::string &text, UpdateLine kind)> line;
    std::function<void()> startLoad;                        // progress 0, on green
    std::function<void(const UpdateProgress &)> progress;
    std::function<void(const std::string &)> appendText;    // the load line, ending in a line break
    std::function<void()> redraw;                           // let the screen catch up
};

// Seconds left when done of total bytes took elapsed seconds, at the same rate;
// negative while nothing is done.
double estimateSecondsLeft(double elapsed, int64_t done, int64_t total);

// "Programming 12800 / 1966080 bytes, 0:42 left"; empty for the load.
std::string describeProgress(const UpdateProgress &progress);

// Times one stage of a run and turns its position into an UpdateProgress.
class StageProgress {
public:
    StageProgress(UpdateStage stage, int64_t bytesTotal);
    UpdateProgress at(int percent, int64_t bytesDone) const;

private:
    UpdateStage stage_;
    int64_t total_;
    double start_;
};
