/*
 * Shows a widget's window, lets pending events run so that layout and painting are done, then
 * grabs it into an image file. The path comes from screenshotPath, which creates the folder first.
 * saveMainWindow grabs twice: the bare window goes into a label, and saveFramed then draws the
 * frame around that label.
 */
#include "doc_screenshots.h"

#include "app/panels.h"
#include "ui/ui.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>

#include <gtest/gtest.h>

QString screenshotPath(const std::string &name)
{
    const QString dir = qEnvironmentVariable("TRM440_SCREENSHOT_DIR", QStringLiteral("."));
    QDir().mkpath(dir);
    return QDir(dir).filePath(QString::fromStdString(name));
}

// The local area takes the widget over and deletes it on return, so the caller must neither use
// nor delete it afterwards.
void saveFramed(QWidget *widget, const QString &title, const std::string &name)
{
    QMdiArea area;
    QMdiSubWindow *window = area.addSubWindow(widget, Qt::Dialog);
    window->setWindowTitle(title);
    window->adjustSize();
    area.resize(window->size());
    area.show();
    window->move(0, 0);
    QApplication::processEvents();
    EXPECT_TRUE(area.grab().save(screenshotPath(name)));
}

void saveWindow(QWidget *widget, const std::string &name)
{
    QWidget *window = widget->window();
    window->resize(window->sizeHint().expandedTo(QSize(900, 640)));
    window->show();
    QApplication::processEvents();
    EXPECT_TRUE(window->grab().save(screenshotPath(name)));
}

void saveMainWindow(const std::string &name)
{
    QWidget *window = PanelWidget(panels.panel)->window();
    window->resize(window->sizeHint().expandedTo(QSize(900, 640)));
    window->show();
    QApplication::processEvents();
    auto *picture = new QLabel;
    picture->setPixmap(window->grab());
    saveFramed(picture, window->windowTitle(), name);
}
