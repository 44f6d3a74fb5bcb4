/*
 * Delivers pending Qt events, input included, so handlers may run here.
 */
#include "ui/ui.h"

#include <QCoreApplication>

int ProcessSystemEvents()
{
    QCoreApplication::processEvents();
    return 0;
}
