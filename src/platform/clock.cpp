/*
 * Wraps waiting, elapsed time and the local calendar in plain functions.
 */
#include "platform/clock.h"

#include <QDate>

#include <chrono>
#include <ctime>
#include <thread>

void Delay(double seconds)
{
    // Zero and negative waits return at once.
    if (seconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

double Timer()
{
    using namespace std::chrono;
    // Set by the first call, which therefore returns about 0; later calls count from there.
    static const auto start = steady_clock::now();
    return duration<double>(steady_clock::now() - start).count();
}

namespace {
std::tm localNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // The _r form fills the caller's struct, so threads share no buffer.
    localtime_r(&now, &local);
    return local;
}
}

void GetSystemDate(int *month, int *day, int *year)
{
    const std::tm local = localNow();
    *month = local.tm_mon + 1;
    *day = local.tm_mday;
    *year = local.tm_year + 1900;
}

void GetSystemTime(int *hours, int *minutes, int *seconds)
{
    const std::tm local = localNow();
    *hours = local.tm_hour;
    *minutes = local.tm_min;
    *seconds = local.tm_sec;
}
