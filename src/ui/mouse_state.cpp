#include "ui/mouse_state.h"

#include "ui/ui.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

namespace {
// Follows the left button and the pointer over one control.
class MouseWatch : public QObject {
public:
    MouseWatch(int panel, int control, QWidget *widget) : QObject(widget), panel_(panel), control_(control) {}

    QPoint position;
    bool leftDown = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            position = mouse->position().toPoint();
            leftDown = mouse->buttons().testFlag(Qt::LeftButton);
            if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton)
                CallCtrlCallback(panel_, control_, EVENT_LEFT_CLICK, 0, 0, nullptr);
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    int panel_;
    int control_;
};

MouseWatch *watchOf(QWidget *widget) { return widget ? widget->findChild<MouseWatch *>() : nullptr; }
}

int WatchMouse(int panel, int control)
{
    QWidget *widget = ControlWidget(panel, control);
    if (!widget)
        return kUiNoSuchControl;
    if (!watchOf(widget))
        widget->installEventFilter(new MouseWatch(panel, control, widget));
    return 0;
}

int GetRelativeMouseState(int panel, int control, MouseState *mouse)
{
    QWidget *widget = ControlWidget(panel, control);
    MouseWatch *watch = watchOf(widget);
    if (!watch)
        return kUiNoSuchControl;
    *mouse = MouseState{watch->position.x(), watch->position.y(), widget->width(), widget->height(), watch->leftDown};
    return 0;
}
