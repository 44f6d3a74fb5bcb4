/*
 * Loads a firmware hex file into an image and transfers it to the controller's flash. readHexFile
 * must succeed first, since updateFirmware refuses to run until imageReady_ is set. A run then
 * switches to the boot loader, erases unless it only verifies, writes and/or compares block by
 * block, and switches back to the application. A failing step ends the run at once with a nonzero
 * code, and progress and messages go out through the view's callbacks and the update message
 * functions.
 */
#include "firmware/firmware_update.h"

#include "device/controller.h"
#include "platform/input_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace {
constexpr uint32_t kEraseStep = 0x4000;
constexpr uint32_t kBlockSize = 256;
constexpr int kSwitchAttempts = 6;

// Needs address below end, which the loops of eraseFlash and sendBlocks ensure, so the divisor is
// not zero and the result stays under 100.
int progressAt(uint32_t address, uint32_t end)
{
    return int(double(address - kFlashFirst) * 100.0 / double(end - kFlashFirst));
}

UpdateStage stageOf(int mode)
{
    switch (mode) {
    case kUpdateWrite: return UpdateStage::Program;
    case kUpdateVerify: return UpdateStage::Verify;
    default: return UpdateStage::ProgramVerify;
    }
}

// Erased flash reads as 0xFF, so leaving out such a block after an erase loses nothing. Reads a
// full kBlockSize bytes.
bool blank(const uint8_t *block)
{
    return std::all_of(block, block + kBlockSize, [](uint8_t b) { return b == 0xFF; });
}
}

void FirmwareUpdater::line(const std::string &text, UpdateLine kind) const
{
    // The view's callbacks are optional. These three helpers make the check, so the code that
    // reports through them needs none.
    if (view_.line)
        view_.line(text, kind);
}

void FirmwareUpdater::showProgress(const UpdateProgress &progress) const
{
    if (view_.progress)
        view_.progress(progress);
}

void FirmwareUpdater::redraw() const
{
    if (view_.redraw)
        view_.redraw();
}

// ---- loading

void FirmwareUpdater::showLoadStep(int percent) const { showProgress({UpdateStage::Load, percent}); }

void FirmwareUpdater::reportLoaded() const
{
    const int32_t loaded = image_.loadedBytes();
    char text[80];
    // Widened before multiplying, because loaded * 100 would overflow 32 bits from about 21.5
    // million bytes.
    std::snprintf(text, sizeof text, "File with %d bytes loaded (%d%%)\n", loaded,
                  int(int64_t(loaded) * 100 / kFlashWindowSize));
    if (view_.appendText)
        view_.appendText(text);
}

// ---- the flash

// Programming ends at the highest address the file stores, whatever the order of
// its records.
uint32_t FirmwareUpdater::programEnd() const
{
    // The result is exclusive: a highest byte at offset 0x1FF gives offset 0x200, two blocks. With
    // nothing written it equals kFlashFirst, and the loops over the range do not run.
    uint32_t lowest = 0, highest = 0;
    return image_.writtenRange(lowest, highest) ? highest + 1 : kFlashFirst;
}

const uint8_t *FirmwareUpdater::blockAt(uint32_t address) { return image_.bytes() + (address - kFlashFirst); }

// Counts whole blocks, even if the last one is only partly below end, exactly as sendBlocks adds
// to sent, so the two figures meet when all blocks are done.
int64_t FirmwareUpdater::bytesToSend(uint32_t end)
{
    int64_t bytes = 0;
    for (uint32_t address = kFlashFirst; address < end; address += kBlockSize)
        if (!blank(blockAt(address)))
            bytes += kBlockSize;
    return bytes;
}

bool FirmwareUpdater::eraseFlash(Controller &controller, uint32_t end) const
{
    // Rounded up to whole erase steps: an end at offset 0x4100 needs two, so total is 0x8000.
    const int64_t total = int64_t((end - kFlashFirst + kEraseStep - 1) / kEraseStep) * kEraseStep;
    const StageProgress stage(UpdateStage::Erase, total);
    int percent = 0;
    for (uint32_t address = kFlashFirst; address < end; address += kEraseStep) {
        percent = progressAt(address, end);
        showProgress(stage.at(percent, address - kFlashFirst));
        redraw();
        if (controller.Dive_FlashErase(address, kEraseStep) != 0)
            return false;
    }
    showProgress(stage.at(percent, total));
    return true;
}

// Blocks that hold nothing but 0xFF are neither written nor compared.
std::optional<FirmwareUpdater::FailedBlock> FirmwareUpdater::sendBlocks(Controller &controller, int mode,
                                                                        uint32_t end)
{
    const StageProgress stage(stageOf(mode), bytesToSend(end));
    int64_t sent = 0;
    int percent = 0;
    uint8_t block[kBlockSize];
    for (uint32_t address = kFlashFirst; address < end; address += kBlockSize) {
        // The percentage follows the address and so advances over blank blocks too, while sent
        // grows only with blocks that were transferred.
        percent = progressAt(address, end);
        showProgress(stage.at(percent, sent));
        redraw();
        std::memcpy(block, blockAt(address), kBlockSize);
        if (blank(block))
            continue;
        // kUpdateWrite only writes and kUpdateVerify only compares. Any other mode does both for
        // one block before going on, so a mismatch stops the run before the next block is written.
        const bool writing = mode != kUpdateVerify;
        if (writing && controller.Dive_FlashWrite(address, kBlockSize, block) != 0)
            return FailedBlock{address, false};
        if (mode != kUpdateWrite && controller.Dive_FlashVerify(address, kBlockSize, block) != 0)
            return FailedBlock{address, true};
        sent += kBlockSize;
    }
    // Every block is done: the bar is full, not left at the last block's value.
    showProgress(stage.at(100, sent));
    return std::nullopt;
}

// The program's texts; a write-and-verify also names the block.
std::string FirmwareUpdater::blockFailureText(int mode, const FailedBlock &failed) const
{
    const std::string text = failed.verifying ? "Firmware verify failed! " : "Firmware write failed! ";
    if (mode != kUpdateWriteAndVerify)
        return text;
    char block[40];
    std::snprintf(block, sizeof block, "block at 0x%08X", unsigned(failed.address));
    return text + block;
}

int FirmwareUpdater::readHexFile(const std::string &path)
{
    // Cleared before anything can fail, so that after an unsuccessful load updateFirmware refuses
    // to run instead of using what the image then holds.
    imageReady_ = false;
    if (view_.startLoad)
        view_.startLoad();
    if (path.empty()) {
        UpdateRefused("No file selected!");
        return -1;
    }
    std::string error;
    InputFile::Stdio file = InputFile::openStdio(path, kFirmwareFileLongest, error);
    if (!file) {
        UpdateFehler("Cant open file!\n" + error);
        return -2;
    }
    showLoadStep(10);
    const int result = image_.loadHexFile(file.get());
    file.reset();
    if (result == kHexWrongFormat) {
        UpdateFehler("Wrong file format found - EXIT");
        return result;
    }
    if (result != kHexOk) {
        UpdateFehler(errhex(result));
        return result;
    }
    reportLoaded();
    showLoadStep(20);
    redraw();
    imageReady_ = true;
    return 0;
}

int FirmwareUpdater::updateFirmware(Controller &controller, Connection &connection, int mode,
                                   const std::optional<LinkChoice> &choice)
{
    // A file can load without error and still store no bytes, so the flag alone is not enough.
    if (!imageReady_ || image_.loadedBytes() == 0) {
        UpdateRefused("No firmware file selected!");
        return -1;
    }
    UpdateMeldung("Starting boot loader...");
    redraw();
    // Comes before the first flash command, as erasing, writing and comparing are done with the
    // boot loader running.
    if (switchMode(controller, connection, kToBootLoader, choice) != 0)
        return kUpdateSwitchFailed;
    const uint32_t end = programEnd();
    if (mode != kUpdateVerify) {
        UpdateMeldung("Erasing flash memory...");
        if (!eraseFlash(controller, end)) {
            UpdateFehler("Erasing flash failed! ");
            return -13;
        }
        UpdateMeldung("Programing flash memory...");
    } else {
        UpdateMeldung("Verifying flash memory...");
    }
    if (const std::optional<FailedBlock> failed = sendBlocks(controller, mode, end)) {
        UpdateFehler(blockFailureText(mode, *failed));
        return -4;
    }
    UpdateMeldung("Starting application...");
    redraw();
    if (mode != kUpdateVerify)
        UpdateMeldung("Firmware update successful!");
    if (mode != kUpdateWrite)
        UpdateMeldung("Firmware verify successful!");
    // The switch back decides the return value: it can still be negative after the success lines
    // were shown.
    return switchMode(controller, connection, kToApplication, choice);
}

// Asks for the target mode until the controller answers 1, meaning it is already there. Usually
// the first answer is 0, the link is reopened after the restart, and the second request gets the
// 1. A negative answer or a failed reopen gives up at once, and any other answer is simply asked
// again.
int FirmwareUpdater::switchMode(Controller &controller, Connection &connection, int target,
                               const std::optional<LinkChoice> &choice)
{
    // Only the presence of choice is checked; the link to reopen comes from connection.
    if (!choice) {
        UpdateFehler("IP-Adresse nicht gefunden!");
        return -10;
    }
    // The link that is open when the switch begins is the one to open again.
    const LinkChoice link = connection.current();
    bool restarted = false;
    // The last attempt must itself bring the 1, so at most five restarts can precede a success.
    for (int attempt = 0; attempt < kSwitchAttempts; ++attempt) {
        const int answer = target == kToBootLoader ? controller.Dive_StartBoot() : controller.Dive_ExitBoot();
        if (answer < 0)
            break;
        if (answer == 1) {
            // Written only on success: true if the controller restarted on the way, false if it
            // was in the target mode from the start.
            switchRestarted_ = restarted;
            return 0;
        }
        // 0: the controller restarts into the other mode and drops the link.
        restarted = restarted || answer == 0;
        if (answer == 0 && connection.reopen(link) != 0)
            break;
    }
    UpdateFehler("Switching failed! ");
    return -3;
}
