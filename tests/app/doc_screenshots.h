#pragma once

// Saving the program's windows and boxes as pictures for the documentation, from the
// tests that scripts/screenshots.sh runs. The folder is TRM440_SCREENSHOT_DIR.

#include <QString>

#include <string>

class QWidget;

QString screenshotPath(const std::string &name);
// Headless windows have no frame: a sub-window draws the title bar around the widget,
// which the picture takes over.
void saveFramed(QWidget *widget, const QString &title, const std::string &name);
// The window of the widget, at least 900x640, as it stands.
void saveWindow(QWidget *widget, const std::string &name);
// The main window as it stands, with its title bar.
void saveMainWindow(const std::string &name);
