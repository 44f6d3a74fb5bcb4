#pragma once

#include <Qt>

class QWidget;

// The keyboard as the user has it: key presses go to the widget with the focus in
// the active window, and through the window's shortcuts and access keys first.

// Shows the window of this widget and makes it the active one.
void activateWindowOf(QWidget *widget);
// One press and release of key with the modifiers, as the window system delivers it,
// and the moment after it in which a button operated by the key clicks.
void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// The widget with the keyboard focus, or null.
QWidget *focusedWidget();
