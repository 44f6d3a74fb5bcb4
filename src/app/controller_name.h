#pragma once

#include <string>

// The controller as the views name it: "192.168.1.50" or "COM3", the one connected
// now (Communication settings may have changed it since the start); with no link,
// the one the program started with.
std::string controllerName();
