#pragma once

#include <atomic>
#include <string>

// Serial ports addressed by number (1..255), per thread, in the manner of the classic
// RS-232 library: blocking reads bounded by a per-port time-out, a queue of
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
// gave for n (serial_ports.h) comes before the default.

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

// Opens port with the given line settings; deviceName empty = the default for the number.
// When the open fails, LastSerialOpenProblem (serial_ports.h) says why in plain words.
// A port number that is already open is closed first. The queue sizes only have to be
// non-negative: the operating system's own queues hold the bytes. The time-out starts
// at 10 s. Returns 0 or a negative Rs232Error.
int OpenComConfig(int port, const std::string &deviceName, long baudRate, int parity, int dataBits,
                  int stopBits, int inputQueueSize, int outputQueueSize);
// Opens port with the platform's default settings (9600 8N1).
int OpenCom(int port, const std::string &deviceName);
int CloseCom(int port);
// Writes count bytes and waits (at most the time-out) until they have left; returns
// count or a negative error.
int ComWrt(int port, const void *buffer, int count);
// Reads up to count bytes, waiting at most the port's time-out in total; returns the
// number read (short count: the error is kRs232Timeout or kRs232ReadFailed), or a
// negative error when the port is not open.
int ComRd(int port, void *buffer, int count);
// Returns the next byte (0..255) or a negative error (kRs232Timeout when none arrived in time).
int ComRdByte(int port);
// Discards all bytes received so far, buffered here or still pending in the system.
int FlushInQ(int port);
// Number of bytes waiting in the input queue, or a negative error.
int GetInQLen(int port);
// Sets the longest time a single read or write waits (seconds, not negative).
int SetComTime(int port, double seconds);

// While *flag is true, reads on port stop waiting within a few milliseconds, as if
// their time ran out (another thread ends an exchange with a silent line). Null:
// reads wait their time. Holds until the port is closed.
int SetComCancel(int port, const std::atomic<bool> *flag);

// Error of the last serial operation (0 when it succeeded).
int GetRs232Err();
// The platform's text for an error code.
std::string GetRS232ErrorString(int errorCode);
