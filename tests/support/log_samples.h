#pragma once

// Sample records of the controller's log files, as tests put them into the simulator.

#include "link/crc8.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <string>
#include <vector>

using LogBytes = std::vector<uint8_t>;

// With its CRC-8 over the seven bytes before it, whatever they are.
inline LogBytes sealedSample(LogBytes sample)
{
    sample.resize(8);
    sample[7] = crc8_get(0, sample.data(), 7);
    return sample;
}

// Marker, IO state, pressure and setpoint in 0.1 mbar, speed in %.
inline LogBytes logSample(uint8_t io, uint16_t pressure, uint16_t setpoint, uint8_t speed)
{
    return sealedSample({0x5A, io, uint8_t(pressure), uint8_t(pressure >> 8), uint8_t(setpoint),
                         uint8_t(setpoint >> 8), speed});
}

// The older layout: pressure in whole mbar, speed at byte 4.
inline LogBytes oldLogSample(uint8_t io, uint16_t pressure, uint8_t speed)
{
    return sealedSample({0x5A, io, uint8_t(pressure), uint8_t(pressure >> 8), speed, 0, 0});
}

inline LogBytes joined(const std::vector<LogBytes> &samples)
{
    LogBytes data;
    for (const LogBytes &sample : samples)
        data.insert(data.end(), sample.begin(), sample.end());
    return data;
}

// n good samples, the pressure counting down from 10000.
inline LogBytes logRun(int n)
{
    LogBytes data;
    for (int i = 0; i < n; ++i) {
        const LogBytes sample = logSample(uint8_t(i), uint16_t(10000 - i), 500, uint8_t(i % 101));
        data.insert(data.end(), sample.begin(), sample.end());
    }
    return data;
}

// A file of the source tree beside the test's source: __FILE__ may be relative to
// the build folder, where the test binary lives.
inline QString besideSource(const char *sourceFile, const QString &name)
{
    const QString source = QString::fromUtf8(sourceFile);
    const QString absolute =
        QDir::isAbsolutePath(source) ? source : QDir(QCoreApplication::applicationDirPath()).filePath(source);
    return QFileInfo(absolute).dir().filePath(name);
}

inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}
