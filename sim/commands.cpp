#include "commands.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace {

using Handler = SimReply (*)(SimDevice &, const SimFrame &);

std::vector<uint8_t> textPayload(const std::string &text)
{
    const size_t count = std::min(text.size(), kSimMaxPayload);
    return {text.begin(), text.begin() + std::ptrdiff_t(count)};
}

std::vector<uint8_t> floatPayload(float value)
{
    static_assert(sizeof(float) == 4);
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &value, 4);  // the host is little-endian, as the wire
    return bytes;
}

SimReply readNotice(SimDevice &device, const SimFrame &request) { return {request.cmd, textPayload(device.notice)}; }
SimReply readIdentity(SimDevice &device, const SimFrame &request) { return {request.cmd, textPayload(device.identity)}; }
SimReply readHardwareVersion(SimDevice &device, const SimFrame &request) { return {request.cmd, textPayload(device.hardwareVersion)}; }
SimReply readSoftwareVersion(SimDevice &device, const SimFrame &request) { return {request.cmd, textPayload(device.softwareVersion)}; }
SimReply readBootVersion(SimDevice &device, const SimFrame &request) { return {request.cmd, textPayload(device.bootVersion)}; }
SimReply readPressure(SimDevice &device, const SimFrame &request) { return {request.cmd, floatPayload(device.pressure)}; }
SimReply readSetpoint(SimDevice &device, const SimFrame &request) { return {request.cmd, floatPayload(device.setpoint)}; }

const std::unordered_map<uint16_t, Handler> &commandTable()
{
    static const std::unordered_map<uint16_t, Handler> table{
        {0x0000, readNotice},
        {0x0001, readIdentity},
        {0x0002, readHardwareVersion},
        {0x0003, readSoftwareVersion},
        {0x0004, readBootVersion},
        {0x0200, readPressure},
        {0x0302, readSetpoint},
    };
    return table;
}

} // namespace

SimReply simErrorReply(int32_t code)
{
    std::vector<uint8_t> payload(4);
    const uint32_t bits = uint32_t(code);
    for (int i = 0; i < 4; ++i)
        payload[size_t(i)] = uint8_t(bits >> (8 * i));
    return {kSimErrorCmd, payload};
}

SimReply handleSimCommand(SimDevice &device, const SimFrame &request)
{
    const auto &table = commandTable();
    const auto handler = table.find(request.cmd);
    if (handler == table.end())
        return simErrorReply(kSimUnknownCommand);
    return handler->second(device, request);
}
