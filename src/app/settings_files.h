#pragma once

// File > Save settings and File > Load settings: the settings shown in the editor
// to and from a settings file (*.trm). Neither talks to the controller.

void SaveCallback(int menuBar, int menuItem, void *callbackData, int panel);
void LoadCallback(int menuBar, int menuItem, void *callbackData, int panel);
