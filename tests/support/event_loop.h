#pragma once

#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <functional>

// Runs this thread's event loop, with its timers and sockets as they come, until
// done() holds (looked at between the loop's turns) or the given seconds have
// passed; returns done().
inline bool RunEventLoopUntil(const std::function<bool()> &done, double seconds)
{
    constexpr int kLookEveryMs = 5;
    if (done())
        return true;
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    look.start(kLookEveryMs);
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}
