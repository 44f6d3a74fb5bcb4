#pragma once

// The panels of the program and their menu bar, loaded once at start-up.

// Handles of the loaded panels and of the menu bar; 0 until loaded.
struct PanelHandles {
    int panel = 0;     // the main window
    int meas = 0;
    int test = 0;
    int cal = 0;
    int factory = 0;
    int comset = 0;
    int update = 0;
    int logfiles = 0;
    int menuBar = 0;
};
extern PanelHandles panels;

// Loads PANEL as the top-level panel, the seven others as its children and the
// menu bar onto it, and binds the callbacks. Returns 0, or -1 at the first load
// that fails.
int loadUserInterface();

// Binds the callbacks of panels, controls and menu items to the loaded user
// interface, as the resource names them.
void bindCallbacks();

// Discards the user interface and forgets the handles (tests).
void resetPanels();
