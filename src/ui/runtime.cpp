/*
 * Keeps the event loop's shared flags in one object, created on first use, that the functions
 * below read and write. Quit requests also go on to QCoreApplication, and cursor changes go to the
 * installed handler. Nothing here locks.
 */
#include "ui/runtime.h"

#include <QCoreApplication>

#include <utility>

namespace {
struct RuntimeState {
    bool quitRequested = false;
    int quitCode = 0;
    bool timersSuspended = false;
    bool waitCursor = false;
    std::function<void(bool)> showWaitCursor;
};

RuntimeState &state()
{
    static RuntimeState runtime;
    return runtime;
}
}

void QuitUserInterface(int code)
{
    state().quitRequested = true;
    state().quitCode = code;
    QCoreApplication::exit(code);
}

bool QuitRequested() { return state().quitRequested; }
int QuitCode() { return state().quitCode; }
void ClearQuitRequest() { state().quitRequested = false; }

void SuspendTimerCallbacks() { state().timersSuspended = true; }
void ResumeTimerCallbacks() { state().timersSuspended = false; }
bool TimerCallbacksSuspended() { return state().timersSuspended; }

void SetWaitCursor(int on)
{
    // Any nonzero value counts as on, so 1 followed by 5 changes nothing and the handler is not
    // called again.
    if (bool(on) == state().waitCursor)
        return;
    state().waitCursor = on;
    if (state().showWaitCursor)
        state().showWaitCursor(on);
}

void ResetMouseCursor() { SetWaitCursor(0); }
bool WaitCursorShown() { return state().waitCursor; }

void SetWaitCursorHandler(std::function<void(bool on)> handler)
{
    state().showWaitCursor = std::move(handler);
}

void ResetRuntime()
{
    ResetMouseCursor();
    // The handler outlives the reset. It is moved aside after the cursor change above, which still
    // needs it.
    auto handler = std::move(state().showWaitCursor);
    state() = RuntimeState{};
    state().showWaitCursor = std::move(handler);
}
