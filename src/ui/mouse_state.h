#pragma once

// The mouse as a control sees it: controls that watch the mouse deliver
// EVENT_LEFT_CLICK to their callback when the left button is pressed on them, and
// know where the pointer is while the button is held (also outside the control,
// which keeps the mouse until the button is released).

// Starts watching the mouse on a control. Returns 0 or kUiNoSuchControl.
int WatchMouse(int panel, int control);

// The pointer relative to the control's top-left corner, the control's width and
// height, and whether the left button is down on it. Returns 0 or kUiNoSuchControl.
struct MouseState {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool leftDown = false;
};
int GetRelativeMouseState(int panel, int control, MouseState *mouse);

// Whether the commit of a watched control now being handled ends a left click of
// the mouse on it; false for one from the keyboard (Space, access or shortcut key).
bool CommitFromMouse(int panel, int control);
