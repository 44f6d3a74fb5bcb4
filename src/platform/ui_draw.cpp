#include "platform/ui.h"

#include <QApplication>
#include <QEvent>

void ProcessDrawEvents()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    // Layouts first, so that a text that grew is drawn at its new size; then only
    // what changed is painted, so a call with nothing new costs next to nothing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}
