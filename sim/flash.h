#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The controller's application flash as its boot loader sees it: the window
// 0x08020000 to 0x081FFFFF, erased to 0xFF. Programming only turns erased bytes
// into data, as on the real part; writing over data needs an erase first.
class SimFlash {
public:
    static constexpr uint32_t kStart = 0x08020000;
    static constexpr uint32_t kSize = 0x1E0000;

    enum class Result { Ok, OutsideWindow, NotErased, Differs };

    SimFlash();

    Result erase(uint32_t address, uint32_t count);
    Result write(uint32_t address, const uint8_t *bytes, size_t count);
    Result verify(uint32_t address, const uint8_t *bytes, size_t count) const;
    Result read(uint32_t address, uint32_t count, std::vector<uint8_t> &out) const;

    const std::vector<uint8_t> &image() const { return image_; }
    // The whole window as raw bytes; false when the file cannot be written.
    bool dump(const std::string &path) const;

private:
    static bool inside(uint32_t address, uint64_t count);

    std::vector<uint8_t> image_;
};
