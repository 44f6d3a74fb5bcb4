#include "platform/clock.h"

#include <QDate>

#include <chrono>
#include <thread>

void Delay(double seconds)
{
    if (seconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

double Timer()
{
    using namespace std::chrono;
    static const auto start = steady_clock::now();
    return duration<double>(steady_clock::now() - start).count();
}

void GetSystemDate(int &month, int &day, int &year)
{
    const QDate today = QDate::currentDate();
    month = today.month();
    day = today.day();
    year = today.year();
}
