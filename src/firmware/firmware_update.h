#pragma once

#include "device/connection.h"
#include "firmware/hex_image.h"
#include "firmware/update_view.h"

#include <optional>
#include <string>

class Controller;

// Replacing or verifying the controller's application firmware through its boot
// loader: the file is loaded into the flash image, the controller switched into
// its boot loader, the flash window erased and programmed (or only compared) in
// 256-byte blocks, and the controller switched back. Every step reports through
// the update's view.

// Write and verify are the program's; write-and-verify (trmctl) verifies each
// block right after writing it, in the same boot-loader session.
enum UpdateMode { kUpdateWrite = 0, kUpdateVerify = 1, kUpdateWriteAndVerify = 2 };
// updateFirmware: the switch into the boot loader failed.
inline constexpr int kUpdateSwitchFailed = -2;
enum SwitchTarget { kToBootLoader = 0, kToApplication = 1 };

// One front end's firmware update: its image, whether the last load succeeded,
// and where it shows what it does.
class FirmwareUpdater {
public:
    explicit FirmwareUpdater(UpdateView view = {}) : view_(std::move(view)) {}

    void setView(UpdateView view) { view_ = std::move(view); }
    HexImage &image() { return image_; }

    // Loads path into the flash image. 0; -1 empty path; -2 cannot be opened; 1000
    // neither format; or the reader's code (1, -1 .. -4).
    int readHexFile(const std::string &path);
    // 0; -1 nothing loaded; -2 the switch into the boot loader failed; -13 an erase
    // failed; -4 a write or verify failed (the controller stays in its boot loader);
    // or the result of the switch back. The commands go to controller; connection
    // opens its link again after a restart.
    // choice: the link settings the front end keeps (the program's stored ones,
    // trmctl's command line); without them no switch is tried.
    int updateFirmware(Controller &controller, Connection &connection, int mode,
                       const std::optional<LinkChoice> &choice);
    // 0 when the controller runs in target; -10 no link settings; -3 the switch failed.
    // A restart of the controller drops the link: the link open when the switch
    // began is opened again (Connection::reopen).
    int switchMode(Controller &controller, Connection &connection, int target,
                   const std::optional<LinkChoice> &choice);
    // Whether the last switch that succeeded restarted the controller: it ran in the
    // other mode before.
    bool switchRestarted() const { return switchRestarted_; }

private:
    // The update's lines, as the view shows them.
    void UpdateMeldung(const std::string &text) const { line(text, UpdateLine::Progress); }
    void UpdateFehler(const std::string &text) const { line(text, UpdateLine::Failure); }
    void UpdateRefused(const std::string &text) const { line(text, UpdateLine::Refusal); }
    void line(const std::string &text, UpdateLine kind) const;
    void showProgress(const UpdateProgress &progress) const;
    void redraw() const;
    void showLoadStep(int percent) const;
    void reportLoaded() const;
    uint32_t programEnd() const;
    const uint8_t *blockAt(uint32_t address);
    int64_t bytesToSend(uint32_t end);
    bool eraseFlash(Controller &controller, uint32_t end) const;
    // The block that failed, and whether its verify failed; nothing when all went through.
    struct FailedBlock {
        uint32_t address;
        bool verifying;
    };
    std::optional<FailedBlock> sendBlocks(Controller &controller, int mode, uint32_t end);
    std::string blockFailureText(int mode, const FailedBlock &failed) const;

    HexImage image_;
    UpdateView view_;
    bool imageReady_ = false;  // the last load ended without error
    bool switchRestarted_ = false;
};
