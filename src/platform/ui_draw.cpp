#include "platform/ui.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

void ProcessDrawEvents()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    // Layouts first, so that a text that grew is drawn at its new size.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible())
            window->repaint();
}
