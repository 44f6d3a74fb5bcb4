#pragma once

#include "platform/serial_ports.h"

#include <atomic>
#include <memory>
#include <string>

class QSerialPort;
class QThread;

// Serial ports known by number (1..255), in the manner of the classic RS-232
// library: blocking reads bounded by a per-port time-out, a queue of
// received bytes, and a last-error indicator. Reads and writes block the
// calling thread without running an event loop, so no other callback can run
// in the middle of an exchange.
//
// Port numbers map to devices deterministically (SerialDeviceForPort):
//   Windows:   port n is "\\.\COMn".
//   elsewhere: COM1..COM32  -> /dev/ttyS0..ttyS31
//              COM33..COM64 -> /dev/ttyUSB0..ttyUSB31
//              COM65..COM96 -> /dev/ttyACM0..ttyACM31
//              COM97..COM255 have no default device.
// The environment variable TRM440_COM<n> overrides the device of port n on
// every system (for example TRM440_COM5=/dev/pts/7 to reach a pseudo-terminal
// as COM5); set but empty, it hides port n. Without it, a device path the user
// gave for n (serial_ports.h) comes before the default. A number only names a
// device: each SerialPort object is a port of its own.

enum Rs232Error {
    kRs232NoError = 0,
    kRs232UnknownError = -1,
    kRs232InvalidPort = -2,
    kRs232PortNotOpen = -3,
    kRs232CannotOpen = -6,
    kRs232InvalidParameter = -7,
    kRs232WriteFailed = -12,
    kRs232ReadFailed = -13,
    kRs232Timeout = -99,
};

enum Rs232Parity { kParityNone = 0, kParityOdd = 1, kParityEven = 2 };

// Device path that a port number stands for, or an empty text when none.
std::string SerialDeviceForPort(int port);

// One serial port and everything about it: the device, its time-out, the error of
// its last operation and, after a failed open, why it failed. Each link owns its
// own, so opening one never touches another, whatever number or path it has.
// Not copyable; it moves with its owner, and a port opened in one thread can be
// handed to another (moveToThread) before that thread uses it.
class SerialPort {
public:
    SerialPort();
    ~SerialPort();
    SerialPort(SerialPort &&) noexcept;
    SerialPort &operator=(SerialPort &&) noexcept;

    // Opens port with the given line settings; deviceName empty = the default for the
    // number. When the open fails, openProblem() says why in plain words. An open
    // port is closed first. The queue sizes only have to be non-negative: the
    // operating system's own queues hold the bytes. The time-out starts at 10 s.
    // Returns 0 or a negative Rs232Error.
    int OpenComConfig(int port, const std::string &deviceName, long baudRate, int parity, int dataBits,
                      int stopBits, int inputQueueSize, int outputQueueSize);
    // Opens port with the platform's default settings (9600 8N1).
    int OpenCom(int port, const std::string &deviceName);
    int CloseCom();
    // Writes count bytes and waits (at most the time-out) until they have left; returns
    // count or a negative error.
    int ComWrt(const void *buffer, int count);
    // Reads up to count bytes, waiting at most the time-out in total; returns the
    // number read (short count: the error is kRs232Timeout or kRs232ReadFailed), or a
    // negative error when the port is not open.
    int ComRd(void *buffer, int count);
    // Returns the next byte (0..255) or a negative error (kRs232Timeout when none arrived in time).
    int ComRdByte();
    // Discards all bytes received so far, buffered here or still pending in the system.
    int FlushInQ();
    // Number of bytes waiting in the input queue, or a negative error.
    int GetInQLen();
    // Sets the longest time a single read or write waits (seconds, not negative).
    int SetComTime(double seconds);
    // While *flag is true, reads stop waiting within a few milliseconds, as if their
    // time ran out (another thread ends an exchange with a silent line). Null: reads
    // wait their time.
    int SetComCancel(const std::atomic<bool> *flag);

    // Error of the last operation on this port (0 when it succeeded).
    int GetRs232Err() const { return lastError_; }
    // Why the last open failed; kind None after a successful one.
    const SerialOpenProblem &openProblem() const { return openProblem_; }
    bool isOpen() const;
    // The number the port was opened as (0 when never opened).
    int number() const { return number_; }
    // Hands the port to thread; call from the thread that uses it now.
    void moveToThread(QThread *thread);

private:
    int fail(int error);
    int succeed(int result = 0);
    bool ready();

    std::unique_ptr<QSerialPort> serial_;
    double timeout_;
    int lastError_ = kRs232NoError;
    int number_ = 0;
    SerialOpenProblem openProblem_;
    const std::atomic<bool> *cancel_ = nullptr;
};

// The platform's text for an error code.
std::string GetRS232ErrorString(int errorCode);
