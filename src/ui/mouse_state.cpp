#include "ui/mouse_state.h"

#include "ui/ui.h"

#include <QEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

namespace {
// Follows the left button and the pointer over one control.
class MouseWatch : public QObject {
public:
    MouseWatch(int panel, int control, QWidget *widget) : QObject(widget), panel_(panel), control_(control) {}

    QPoint position;
    bool leftDown = false;
    // Set while the release of a left click on the control is being handled: the
    // commit that the release gives comes from the mouse, any other from the keyboard.
    bool releasing = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
            if (watched == parent())
                follow(static_cast<QMouseEvent *>(event));
            break;
        // The release may go elsewhere: to a box that opened while the button was
        // held, or to another window. The button counts as released then.
        case QEvent::WindowBlocked:
        case QEvent::WindowDeactivate:
        case QEvent::Hide:
            leftDown = false;
            releasing = false;
            break;
        case QEvent::KeyPress:
        case QEvent::Shortcut:
            releasing = false;
            break;
        default:
            break;
        }
        return false;
    }

private:
    // A quick second click comes as a double click: it is a press all the same.
    void follow(QMouseEvent *mouse)
    {
        position = mouse->position().toPoint();
        leftDown = mouse->buttons().testFlag(Qt::LeftButton);
        const bool press = mouse->type() == QEvent::MouseButtonPress || mouse->type() == QEvent::MouseButtonDblClick;
        if (press && mouse->button() == Qt::LeftButton)
            CallCtrlCallback(panel_, control_, EVENT_LEFT_CLICK, 0, 0, nullptr);
        if (mouse->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
            // The button commits inside the handling of this release, after this filter.
            releasing = true;
            QTimer::singleShot(0, this, [this] { releasing = false; });
        }
    }

    int panel_;
    int control_;
};

// The watch among the widget's children (it has no meta-object of its own to be found by).
MouseWatch *watchOf(QWidget *widget)
{
    if (!widget)
        return nullptr;
    for (QObject *child : widget->children())
        if (auto *watch = dynamic_cast<MouseWatch *>(child))
            return watch;
    return nullptr;
}
}

int WatchMouse(int panel, int control)
{
    QWidget *widget = ControlWidget(panel, control);
    if (!widget)
        return kUiNoSuchControl;
    if (!watchOf(widget)) {
        auto *watch = new MouseWatch(panel, control, widget);
        widget->installEventFilter(watch);
        // The window learns first that a box blocks it or that it lost the mouse.
        widget->window()->installEventFilter(watch);
    }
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

bool CommitFromMouse(int panel, int control)
{
    MouseWatch *watch = watchOf(ControlWidget(panel, control));
    return watch && watch->releasing;
}
