/*
 * Drives a serial device through blocking QSerialPort calls. OpenComConfig finds the device, opens
 * and configures it, and only then stores it in serial_; a non-null serial_ is what "open" means,
 * and the methods that transfer bytes check it first through ready(). fail() and succeed() record
 * each outcome in lastError_ and pass their argument on as the return value. A read or write makes
 * one deadline from timeout_ for the whole call, however many waits it takes. Errors kept by
 * QSerialPort are cleared after use, so that a later call judges only its own.
 */
#include "platform/rs232.h"

#include "platform/serial_ports.h"

#include <QDeadlineTimer>
#include <QSerialPort>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>

namespace {
constexpr int kMaxPort = 255;
constexpr double kDefaultTimeout = 10.0;
// Bounds the draining of a line that never stops sending.
constexpr int kMaxDrainRounds = 1000;

bool validPort(int port) { return port >= 1 && port <= kMaxPort; }

// A device configured for this port number in place of the default: by the
// environment, else by a path the user gave for it.
std::optional<std::string> configuredDevice(int port)
{
    // A variable that is set but empty is returned as an empty text, not as nullopt, so
    // SerialDeviceForPort stops there and the port has no device. An empty stored path, in
    // contrast, counts as not configured and lets the default apply.
    const std::string name = "TRM440_COM" + std::to_string(port);
    if (const char *value = std::getenv(name.c_str()))
        return std::string(value);
    if (std::string stored = StoredSerialDevice(port); !stored.empty())
        return stored;
    return std::nullopt;
}

std::string defaultDevice(int port)
{
#ifdef Q_OS_WIN
    return "\\\\.\\COM" + std::to_string(port);
#else
    struct Range {
        int first;
        const char *prefix;
    };
    static constexpr Range kRanges[] = {{1, "/dev/ttyS"}, {33, "/dev/ttyUSB"}, {65, "/dev/ttyACM"}};
    constexpr int kRangeSize = 32;
    // Port 40 lies in the range that starts at 33, so it gives 40 - 33 = 7 and "/dev/ttyUSB7". A
    // port above the last range ends at the empty text below.
    for (const Range &range : kRanges)
        if (port >= range.first && port < range.first + kRangeSize)
            return range.prefix + std::to_string(port - range.first);
    return {};
#endif
}

struct LineSettings {
    QSerialPort::Parity parity;
    QSerialPort::DataBits dataBits;
    QSerialPort::StopBits stopBits;
};

std::optional<LineSettings> lineSettings(int parity, int dataBits, int stopBits)
{
    LineSettings line{};
    // Parity is mapped case by case because Qt numbers its values differently from Rs232Parity.
    switch (parity) {
    case kParityNone: line.parity = QSerialPort::NoParity; break;
    case kParityOdd: line.parity = QSerialPort::OddParity; break;
    case kParityEven: line.parity = QSerialPort::EvenParity; break;
    default: return std::nullopt;
    }
    if (dataBits < 5 || dataBits > 8)
        return std::nullopt;
    // Qt's DataBits values equal the bit counts 5 to 8, so the range check above is what makes
    // this cast valid.
    line.dataBits = QSerialPort::DataBits(dataBits);
    switch (stopBits) {
    case 1: line.stopBits = QSerialPort::OneStop; break;
    case 2: line.stopBits = QSerialPort::TwoStop; break;
    default: return std::nullopt;
    }
    return line;
}

bool configure(QSerialPort &serial, long baudRate, const LineSettings &line)
{
    return serial.setBaudRate(qint32(baudRate)) && serial.setParity(line.parity) &&
           serial.setDataBits(line.dataBits) && serial.setStopBits(line.stopBits) &&
           serial.setFlowControl(QSerialPort::NoFlowControl);
}

QDeadlineTimer deadlineOf(double timeout)
{
    constexpr double kLongestWaitMs = 1e9;  // about eleven days; keeps the cast defined
    // Rounding up keeps a very short time-out from becoming no wait at all: 0.0004 s is 0.4 ms and
    // waits 1 ms.
    return QDeadlineTimer(qint64(std::ceil(std::min(timeout * 1000.0, kLongestWaitMs))));
}

int remainingMs(const QDeadlineTimer &deadline)
{
    // An expired deadline gives 0. The cap in deadlineOf rules out an endless deadline, whose -1
    // QSerialPort would take as a wait without limit.
    return int(std::min<qint64>(deadline.remainingTime(), std::numeric_limits<int>::max()));
}

// Waits until more bytes are buffered; 0, or why none came before the deadline.
// With a cancel flag it waits in short steps and gives up once the flag is set.
int awaitBytes(QSerialPort &serial, const QDeadlineTimer &deadline, const std::atomic<bool> *cancel)
{
    constexpr int kCancelCheckMs = 5;
    for (;;) {
        if (cancel && cancel->load())
            return kRs232Timeout;
        // With a cancel flag and 12 ms left, the waits are about 5, 5 and 2 ms, and the flag is
        // looked at before each one.
        const int wait = cancel ? std::min(remainingMs(deadline), kCancelCheckMs) : remainingMs(deadline);
        if (serial.waitForReadyRead(wait))
            return 0;
        // The error has to be read before clearError resets it. A time-out here may only mean that
        // one short step has passed, so the deadline decides below whether to go on.
        const bool timedOut = serial.error() == QSerialPort::TimeoutError;
        serial.clearError();
        if (!timedOut)
            return kRs232ReadFailed;
        if (deadline.hasExpired())
            return kRs232Timeout;
    }
}

// Moves what the system holds for the port into its buffer, without waiting; a
// line that sends faster than it is read leaves the rest in the system's queue
// rather than growing the buffer without end.
void pullPending(QSerialPort &serial)
{
    constexpr qint64 kMaxPending = 64 * 1024;
    // The loop ends after kMaxDrainRounds rounds, once 64 KiB are buffered, or when a wait of 0 ms
    // finds nothing. That last case leaves a time-out error behind, which is cleared afterwards.
    for (int round = 0; round < kMaxDrainRounds && serial.bytesAvailable() < kMaxPending &&
                        serial.waitForReadyRead(0);
         ++round) {
    }
    serial.clearError();
}
}

std::string SerialDeviceForPort(int port)
{
    if (!validPort(port))
        return {};
    if (std::optional<std::string> configured = configuredDevice(port))
        return *configured;
    return defaultDevice(port);
}

SerialPort::SerialPort() : timeout_(kDefaultTimeout) {}
SerialPort::~SerialPort() = default;
SerialPort::SerialPort(SerialPort &&) noexcept = default;
SerialPort &SerialPort::operator=(SerialPort &&) noexcept = default;

int SerialPort::fail(int error)
{
    lastError_ = error;
    return error;
}

int SerialPort::succeed(int result)
{
    lastError_ = kRs232NoError;
    return result;
}

bool SerialPort::isOpen() const { return serial_ != nullptr; }

// On a closed port this has already recorded kRs232PortNotOpen, so callers simply return
// lastError_.
bool SerialPort::ready()
{
    if (serial_)
        return true;
    fail(kRs232PortNotOpen);
    return false;
}

void SerialPort::moveToThread(QThread *thread)
{
    // Only the QSerialPort object is bound to a thread. A closed port has none, and a later open
    // creates it in the thread that makes the call.
    if (serial_)
        serial_->moveToThread(thread);
}

int SerialPort::OpenComConfig(int port, const std::string &deviceName, long baudRate, int parity, int dataBits,
                              int stopBits, int inputQueueSize, int outputQueueSize)
{
    // The old port and its diagnosis go first, so any failure below leaves the object closed. A
    // bad port number or parameter leaves openProblem() empty; only failures with the device
    // itself fill it.
    serial_.reset();
    openProblem_ = {};
    if (!validPort(port))
        return fail(kRs232InvalidPort);
    const std::optional<LineSettings> line = lineSettings(parity, dataBits, stopBits);
    if (!line || baudRate <= 0 || inputQueueSize < 0 || outputQueueSize < 0)
        return fail(kRs232InvalidParameter);
    const std::string device = deviceName.empty() ? SerialDeviceForPort(port) : deviceName;
    // No device stands for this number, as for port 97 without a configured one, so the diagnosis
    // is made without trying to open anything.
    if (device.empty()) {
        openProblem_ = DiagnoseSerialOpenFailure(port, device, false, {});
        return fail(kRs232CannotOpen);
    }

    // A local pointer holds the device until it is open and configured. If either step fails, its
    // error is read for the diagnosis first, and the return then destroys the object and closes
    // the device.
    auto serial = std::make_unique<QSerialPort>();
    serial->setPortName(QString::fromStdString(device));
    if (!serial->open(QIODevice::ReadWrite) || !configure(*serial, baudRate, *line)) {
        openProblem_ = DiagnoseSerialOpenFailure(port, device, serial->error() == QSerialPort::PermissionError,
                                                 serial->errorString().toStdString());
        return fail(kRs232CannotOpen);
    }
    serial_ = std::move(serial);
    // Each successful open restores the default time-out, so SetComTime has to be called after it.
    // The cancel flag is kept.
    timeout_ = kDefaultTimeout;
    number_ = port;
    return succeed();
}

int SerialPort::OpenCom(int port, const std::string &deviceName)
{
    return OpenComConfig(port, deviceName, 9600, kParityNone, 8, 1, 512, 512);
}

int SerialPort::CloseCom()
{
    if (!ready())
        return lastError_;
    serial_.reset();
    return succeed();
}

int SerialPort::ComWrt(const void *buffer, int count)
{
    if (!ready())
        return lastError_;
    if (count < 0 || (count > 0 && !buffer))
        return fail(kRs232InvalidParameter);
    QSerialPort &serial = *serial_;
    // write only places the bytes in QSerialPort's buffer; the loop below sends them, with one
    // deadline for all of them.
    if (serial.write(static_cast<const char *>(buffer), count) != count) {
        serial.clearError();
        return fail(kRs232WriteFailed);
    }
    const QDeadlineTimer deadline = deadlineOf(timeout_);
    // The cancel flag is not looked at here: a write ends when its bytes are out, on an error or
    // at the deadline.
    while (serial.bytesToWrite() > 0) {
        if (!serial.waitForBytesWritten(remainingMs(deadline))) {
            const bool timedOut = serial.error() == QSerialPort::TimeoutError;
            serial.clearError();
            return fail(timedOut ? kRs232Timeout : kRs232WriteFailed);
        }
    }
    return succeed(count);
}

int SerialPort::ComRd(void *buffer, int count)
{
    if (!ready())
        return lastError_;
    if (count < 0 || (count > 0 && !buffer))
        return fail(kRs232InvalidParameter);
    QSerialPort &serial = *serial_;
    char *destination = static_cast<char *>(buffer);
    const QDeadlineTimer deadline = deadlineOf(timeout_);
    int got = 0;
    // Buffered bytes are taken before any wait, so they are delivered even when the flag is set or
    // the time-out is 0. If 10 bytes are wanted and 4 come before silence, the result is 4 with
    // kRs232Timeout in lastError_. A count of 0 succeeds at once.
    for (;;) {
        const qint64 read = serial.read(destination + got, count - got);
        if (read < 0) {
            serial.clearError();
            fail(kRs232ReadFailed);
            return got;
        }
        got += int(read);
        if (got == count)
            return succeed(got);
        if (const int error = awaitBytes(serial, deadline, cancel_)) {
            fail(error);
            return got;
        }
    }
}

int SerialPort::ComRdByte()
{
    unsigned char byte = 0;
    // ComRd returns 0, not a negative code, when nothing came, so the reason is taken from
    // lastError_. The byte is unsigned, so 0xFF is returned as 255 and cannot be mistaken for an
    // error.
    if (ComRd(&byte, 1) == 1)
        return byte;
    return lastError_;
}

int SerialPort::FlushInQ()
{
    if (!ready())
        return lastError_;
    QSerialPort &serial = *serial_;
    // Received bytes can sit in two places: pullPending and readAll empty the buffer of
    // QSerialPort, and clear drops what the driver still holds.
    pullPending(serial);
    serial.readAll();
    serial.clear(QSerialPort::Input);
    serial.clearError();
    return succeed();
}

int SerialPort::GetInQLen()
{
    if (!ready())
        return lastError_;
    // bytesAvailable counts only what QSerialPort has buffered, so pending bytes are pulled in
    // first. Since pullPending stops at about 64 KiB, a larger backlog is not fully counted.
    pullPending(*serial_);
    return succeed(int(serial_->bytesAvailable()));
}

int SerialPort::SetComTime(double seconds)
{
    if (!ready())
        return lastError_;
    // Written as a negation so that NaN, which fails every comparison, is refused as well.
    if (!(seconds >= 0))
        return fail(kRs232InvalidParameter);
    timeout_ = seconds;
    return succeed();
}

int SerialPort::SetComCancel(const std::atomic<bool> *flag)
{
    // Works on a closed port too. Only the pointer is kept, so the flag must outlive the reads
    // that use it, or be replaced by null first.
    cancel_ = flag;
    return succeed();
}

std::string GetRS232ErrorString(int errorCode)
{
    switch (errorCode) {
    case kRs232NoError: return "No error";
    case kRs232UnknownError: return "Unknown system error";
    case kRs232InvalidPort: return "Invalid port number";
    case kRs232PortNotOpen: return "Port is not open";
    case kRs232CannotOpen: return "Unable to open port";
    case kRs232InvalidParameter: return "Invalid parameter";
    case kRs232WriteFailed: return "Write error";
    case kRs232ReadFailed: return "Read error";
    case kRs232Timeout: return "Timeout error";
    default: return "Unknown system error";
    }
}
