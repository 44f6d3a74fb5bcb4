/*
 * Sends key presses to the widget that has the focus, once activateWindowOf has made its window
 * active.
 */
#include "support/keyboard.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

namespace {
constexpr int kClickDelayMs = 250;
}

void activateWindowOf(QWidget *widget)
{
    QWidget *window = widget->window();
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QTest::qWaitForWindowActive(window, 1000);
}

void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    // Without a focused widget the active window gets the key; with neither, only the wait below
    // happens.
    QWidget *target = QApplication::focusWidget();
    if (!target)
        target = QApplication::activeWindow();
    if (target)
        QTest::keyClick(target, key, modifiers);
    // A button operated from the keyboard clicks a moment later.
    QTest::qWait(kClickDelayMs);
}

QWidget *focusedWidget() { return QApplication::focusWidget(); }
