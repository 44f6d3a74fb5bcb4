#pragma once

// The communication settings pop-up COMSET: choosing the serial port (by number, or
// by typing a device path) or a controller on the network (found by the search, or
// its name or address typed), then connecting or disconnecting. Connecting stores
// the choice for the next start.

// What the search lists in serverIP when it found no controller.
inline constexpr char kNothingFound[] = "not found";

// Rebuilds the items of comPort: one per port that can be opened, labelled with its
// number, its device and what that is, valued with the number; "not found" (0)
// when there is none.
void fillComPortList();

// Menu "Communication settings": stops the live-polling timer, rebuilds the port
// list with the stored port selected and shows the pop-up.
void MenuCommunicationCallback(int menuBar, int menuItem, void *callbackData, int panel);
// Search: lists the controllers found on the network in serverIP, address first.
int ComSearchCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
// Connect: stores the choice, closes both links and opens the chosen one. A network
// link without a usable name or address is refused: nothing is stored or closed.
int ComConnectCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
// Disconnect: closes the pop-up and both links; the timers stay stopped.
int ComCloseCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
// The close box: removes the pop-up and starts the stopped timer again.
int ComPanelCallback(int panel, int event, void *callbackData, int eventData1, int eventData2);
