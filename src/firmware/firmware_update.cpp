#include "firmware/firmware_update.h"

#include "device/commands.h"
#include "device/serial_link.h"
#include "device/tcp_transport.h"
#include "device/update_messages.h"
#include "firmware/hex_image.h"
#include "firmware/update_view.h"
#include "link/link_state.h"
#include "platform/clock.h"
#include "platform/registry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {
constexpr uint32_t kEraseStep = 0x4000;
constexpr uint32_t kBlockSize = 256;
constexpr int kSwitchAttempts = 6;
constexpr double kRestartPause = 1.0;
constexpr int kReopenAttempts = 20;
constexpr size_t kServerNameBuffer = 81;   // 80 characters and the terminator

struct UpdateState {
    bool imageReady = false;    // the last load ended without error
    bool registryCheck = true;
};
UpdateState state;

// ---- loading

using File = std::unique_ptr<std::FILE, int (*)(std::FILE *)>;

void showLoadStep(int percent) { showProgress({UpdateStage::Load, percent}); }

void reportLoaded()
{
    const int32_t loaded = hexLoadedBytes();
    char line[80];
    std::snprintf(line, sizeof line, "File with %d bytes loaded (%d%%)\n", loaded,
                  int(int64_t(loaded) * 100 / kFlashWindowSize));
    showText(line);
}

// ---- the link across a restart of the controller

// The link that was open when the switch began; the registry may name another.
struct OpenLink {
    bool tcp = false;
    int serialPort = 0;
    std::string server;
    unsigned tcpPort = kControllerTcpPort;
};

OpenLink currentLink()
{
    OpenLink link;
    link.tcp = tcpConnected == 1;
    link.serialPort = rs232Port;
    const TcpServerAddress &address = Dive_TcpServer();
    link.server = address.server;
    link.tcpPort = address.port;
    return link;
}

bool registryNamesLink()
{
    unsigned long mode = 0;
    if (RegReadULong(REGKEY_HKCU, kAppRegistryKey, "ComMode", &mode) != 0)
        return false;
    if (mode == 1) {
        unsigned long port = 0;
        return RegReadULong(REGKEY_HKCU, kAppRegistryKey, "ComPort", &port) == 0;
    }
    std::string server;
    return RegReadString(REGKEY_HKCU, kAppRegistryKey, "ServerName", server, kServerNameBuffer) == 0;
}

int reopenLink(const OpenLink &link)
{
    if (link.tcp) {
        Dive_CloseTCP();
        Delay(kRestartPause);
        return Dive_InitTCP(link.server.c_str(), link.tcpPort, kReopenAttempts);
    }
    Dive_CloseRS232();
    Delay(kRestartPause);
    comSilent = 1;
    const int result = Dive_InitRS232(link.serialPort, kReopenAttempts);
    comSilent = 0;
    return result;
}

// ---- the flash

// Programming ends at the highest address the file stores, whatever the order of
// its records.
uint32_t programEnd()
{
    uint32_t lowest = 0, highest = 0;
    return hexWrittenRange(lowest, highest) ? highest + 1 : kFlashFirst;
}

int progressAt(uint32_t address, uint32_t end)
{
    return int(double(address - kFlashFirst) * 100.0 / double(end - kFlashFirst));
}

const uint8_t *blockAt(uint32_t address) { return hexImage() + (address - kFlashFirst); }

bool blank(const uint8_t *block)
{
    return std::all_of(block, block + kBlockSize, [](uint8_t b) { return b == 0xFF; });
}

int64_t bytesToSend(uint32_t end)
{
    int64_t bytes = 0;
    for (uint32_t address = kFlashFirst; address < end; address += kBlockSize)
        if (!blank(blockAt(address)))
            bytes += kBlockSize;
    return bytes;
}

bool eraseFlash(uint32_t end)
{
    const int64_t total = int64_t((end - kFlashFirst + kEraseStep - 1) / kEraseStep) * kEraseStep;
    const StageProgress stage(UpdateStage::Erase, total);
    int percent = 0;
    for (uint32_t address = kFlashFirst; address < end; address += kEraseStep) {
        percent = progressAt(address, end);
        showProgress(stage.at(percent, address - kFlashFirst));
        redrawUpdate();
        if (Dive_FlashErase(address, kEraseStep) != 0)
            return false;
    }
    showProgress(stage.at(percent, total));
    return true;
}

// Blocks that hold nothing but 0xFF are neither written nor compared.
bool sendBlocks(int mode, uint32_t end)
{
    const StageProgress stage(mode == kUpdateWrite ? UpdateStage::Program : UpdateStage::Verify, bytesToSend(end));
    int64_t sent = 0;
    int percent = 0;
    uint8_t block[kBlockSize];
    for (uint32_t address = kFlashFirst; address < end; address += kBlockSize) {
        percent = progressAt(address, end);
        showProgress(stage.at(percent, sent));
        redrawUpdate();
        std::memcpy(block, blockAt(address), kBlockSize);
        if (blank(block))
            continue;
        const int result = mode == kUpdateWrite ? Dive_FlashWrite(address, kBlockSize, block)
                                                : Dive_FlashVerify(address, kBlockSize, block);
        if (result != 0)
            return false;
        sent += kBlockSize;
    }
    showProgress(stage.at(percent, sent));
    return true;
}
}

int readHexFile(const std::string &path)
{
    state.imageReady = false;
    showStartLoad();
    if (path.empty()) {
        UpdateFehler("No file selected!");
        return -1;
    }
    File file(std::fopen(path.c_str(), "r"), &std::fclose);
    if (!file) {
        UpdateFehler("Cant open file!");
        return -2;
    }
    showLoadStep(10);
    const int result = loadHexFile(file.get());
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
    redrawUpdate();
    state.imageReady = true;
    return 0;
}

int updateFirmware(int mode)
{
    if (!state.imageReady || hexLoadedBytes() == 0) {
        UpdateFehler("No firmware file selected!");
        return -1;
    }
    UpdateMeldung("Starting boot loader...");
    redrawUpdate();
    if (switchMode(kToBootLoader) != 0)
        return -2;
    const uint32_t end = programEnd();
    if (mode == kUpdateWrite) {
        UpdateMeldung("Erasing flash memory...");
        if (!eraseFlash(end)) {
            UpdateFehler("Erasing flash failed! ");
            return -13;
        }
        UpdateMeldung("Programing flash memory...");
    } else {
        UpdateMeldung("Verifying flash memory...");
    }
    if (!sendBlocks(mode, end)) {
        UpdateFehler(mode == kUpdateWrite ? "Firmware write failed! " : "Firmware verify failed! ");
        return -4;
    }
    UpdateMeldung("Starting application...");
    redrawUpdate();
    UpdateMeldung(mode == kUpdateWrite ? "Firmware update successful!" : "Firmware verify successful!");
    return switchMode(kToApplication);
}

int switchMode(int target)
{
    if (state.registryCheck && !registryNamesLink()) {
        UpdateFehler("IP-Adresse nicht gefunden!");
        return -10;
    }
    const OpenLink link = currentLink();
    for (int attempt = 0; attempt < kSwitchAttempts; ++attempt) {
        const int answer = target == kToBootLoader ? Dive_StartBoot() : Dive_ExitBoot();
        if (answer < 0)
            break;
        if (answer == 1)
            return 0;
        // 0: the controller restarts into the other mode and drops the link.
        if (answer == 0 && reopenLink(link) != 0)
            break;
    }
    UpdateFehler("Switching failed! ");
    return -3;
}

void setUpdateRegistryCheck(bool on) { state.registryCheck = on; }

void resetFirmwareUpdate() { state = UpdateState{}; }
