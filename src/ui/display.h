#pragma once

// Whether the program has a screen to show its window on. InitUserInterface
// (ui/ui.h) ends the program with kNoDisplayText and exit code 1 when the
// windowing system named cannot be reached after all.

// What a program without a screen says, after its name.
inline constexpr char kNoDisplayText[] =
    "no display to show the window on: start it in a desktop session (DISPLAY or WAYLAND_DISPLAY set), "
    "or set QT_QPA_PLATFORM=offscreen to run it without a screen.";

// False when the environment names no display for the platform plugin to use.
bool DisplayAvailable();
