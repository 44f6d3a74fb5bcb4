#pragma once

#include <string>

// Serial ports addressed by number (1..255), in the manner of the classic
// RS-232 library: blocking reads bounded by a per-port time-out, a queue of
// received bytes, and a last-error indicator.
//
// Port numbers map to devices deterministically: on Windows port n is "COMn";
// elsewhere see SerialDeviceForPort. An override for a single number (a USB
// adapter, a pseudo-terminal) comes from the environment variable TRM440_COM<n>
// or the entry COM<n> in the [serial] group of the configuration file.

enum Rs232Error {
    kRs232NoError = 0,
    kRs232UnknownError = -1,
    kRs232InvalidPort = -2,
    kRs232PortNotOpen = -3,
    kRs232CannotOpen = -6,
    kRs232InvalidParameter = -7,
    kRs232WriteFailed = -12,
    kRs232Timeout = -99,
};

enum Rs232Parity { kParityNone = 0, kParityOdd = 1, kParityEven = 2 };

// Device path that a port number stands for, or an empty text when none.
std::string SerialDeviceForPort(int port);

// Opens port with the given line settings; deviceName empty = the default for the number.
// Returns 0 or a negative Rs232Error.
int OpenComConfig(int port, const std::string &deviceName, long baudRate, int parity, int dataBits,
                  int stopBits, int inputQueueSize, int outputQueueSize);
// Opens port with the platform's default settings (9600 8N1).
int OpenCom(int port, const std::string &deviceName);
int CloseCom(int port);
// Queues count bytes for sending; returns the number queued or a negative error.
int ComWrt(int port, const void *buffer, int count);
// Reads up to count bytes, waiting at most the port's time-out; returns the number read.
int ComRd(int port, void *buffer, int count);
// Returns the next byte (0..255) or a negative error (kRs232Timeout when none arrived in time).
int ComRdByte(int port);
// Discards all bytes waiting in the input queue.
int FlushInQ(int port);
// Number of bytes waiting in the input queue, or a negative error.
int GetInQLen(int port);
// Sets the longest time a single read waits.
int SetComTime(int port, double seconds);

// Error of the last serial operation (0 when it succeeded).
int GetRs232Err();
// The platform's text for an error code.
std::string GetRS232ErrorString(int errorCode);
