// Drawing between the exchanges of a long operation.

#include "ui/ui.h"

#include <QCoreApplication>
#include <QEvent>

void ProcessDrawEvents()
{
    // Only layout and paint requests are delivered; input and timers wait.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}
