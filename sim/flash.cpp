/*
 * Keeps the flash window as one byte vector whose index 0 stands for kStart. The operations that
 * take an address first ask inside and then work at address - kStart, so a refused call changes
 * neither the image nor the caller's output.
 */
#include "flash.h"

#include "platform/whole_file.h"

#include <algorithm>
#include <string>

SimFlash::SimFlash() : image_(kSize, 0xFF) {}

bool SimFlash::inside(uint32_t address, uint64_t count)
{
    // The start is tested first because the unsigned subtraction would wrap below it. One byte at
    // 0x081FFFFF gives 0x1DFFFF + 1 = 0x1E0000 and just fits.
    return address >= kStart && uint64_t(address - kStart) + count <= kSize;
}

SimFlash::Result SimFlash::erase(uint32_t address, uint32_t count)
{
    if (!inside(address, count))
        return Result::OutsideWindow;
    std::fill_n(image_.begin() + (address - kStart), count, uint8_t(0xFF));
    return Result::Ok;
}

SimFlash::Result SimFlash::write(uint32_t address, const uint8_t *bytes, size_t count)
{
    if (!inside(address, count))
        return Result::OutsideWindow;
    uint8_t *target = image_.data() + (address - kStart);
    // All bytes are checked before any is copied, so a refused write leaves no partial block.
    // Writing the value already stored is accepted.
    for (size_t i = 0; i < count; ++i)
        if (target[i] != 0xFF && target[i] != bytes[i])
            return Result::NotErased;
    std::copy_n(bytes, count, target);
    return Result::Ok;
}

SimFlash::Result SimFlash::verify(uint32_t address, const uint8_t *bytes, size_t count) const
{
    if (!inside(address, count))
        return Result::OutsideWindow;
    return std::equal(bytes, bytes + count, image_.begin() + (address - kStart)) ? Result::Ok : Result::Differs;
}

SimFlash::Result SimFlash::read(uint32_t address, uint32_t count, std::vector<uint8_t> &out) const
{
    if (!inside(address, count))
        return Result::OutsideWindow;
    const auto from = image_.begin() + (address - kStart);
    out.assign(from, from + count);
    return Result::Ok;
}

bool SimFlash::dump(const std::string &path) const
{
    std::string error;
    return writeWholeFile(path, std::string_view(reinterpret_cast<const char *>(image_.data()), image_.size()), error);
}
