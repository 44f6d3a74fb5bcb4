#pragma once

// Makes the program's pop-ups (platform/popup.h) real Qt dialogs.
void InstallPopupDialogs();
