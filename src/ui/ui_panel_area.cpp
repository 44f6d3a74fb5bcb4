// The client area of a parent panel, where its child panels lie on top of each
// other and of the parent's own controls: only the one on top may act.

#include "ui/widget_registry.h"

#include <QGridLayout>
#include <QScreen>
#include <QWidget>

namespace ui_detail {

QWidget *childPanelArea(QWidget *parentForm)
{
    if (!parentForm)
        return nullptr;
    for (QWidget *widget : parentForm->findChildren<QWidget *>())
        if (widget->property("childPanelArea").toBool() && qobject_cast<QGridLayout *>(widget->layout()))
            return widget;
    return nullptr;
}

namespace {
// The first widget of view that the Tab key would reach.
QWidget *firstFocusable(QWidget *view)
{
    for (QWidget *widget = view->nextInFocusChain(); widget && widget != view; widget = widget->nextInFocusChain())
        if (view->isAncestorOf(widget) && widget->isVisibleTo(view) && widget->isEnabled() &&
            (widget->focusPolicy() & Qt::TabFocus))
            return widget;
    return view;
}
}

void fitWindowToChild(QWidget *area, QWidget *child)
{
    QWidget *window = area->window();
    // The area needs at least what its largest child panel needs, whichever is
    // shown: a view that needs more than the others would otherwise widen the
    // window when it comes up, and the window would change size from view to view.
    child->ensurePolished();
    area->setMinimumSize(area->minimumSize().expandedTo(child->minimumSizeHint()));
    // What the window holds besides the area, and the child panel's own wish.
    const QSize around = (window->sizeHint() - area->sizeHint()).expandedTo(QSize(0, 0));
    QSize wanted = window->size().expandedTo(around + child->sizeHint().expandedTo(child->minimumSizeHint()));
    if (const QScreen *screen = window->screen())
        wanted = wanted.boundedTo(screen->availableGeometry().size());
    window->resize(wanted);
}

void coverChildPanelArea(QWidget *area)
{
    // Widgets in the area lie in the order they were raised; the last shown one is on top.
    QWidget *top = nullptr;
    std::vector<QWidget *> layers;
    for (QObject *child : area->children())
        if (auto *widget = qobject_cast<QWidget *>(child); widget && !widget->isWindow()) {
            layers.push_back(widget);
            if (!widget->isHidden())
                top = widget;
        }
    // A covered layer keeps its own state but can take no focus, shortcut or key;
    // a hidden one takes none anyway, and may leave the area as a pop-up.
    for (QWidget *layer : layers)
        layer->setEnabled(layer == top || layer->isHidden());
    if (top)
        firstFocusable(top)->setFocus(Qt::OtherFocusReason);
}

}
