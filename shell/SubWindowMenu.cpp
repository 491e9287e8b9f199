#include "shell/SubWindowMenu.h"

#include <QAction>
#include <QEvent>
#include <QMdiSubWindow>
#include <QMenu>

SubWindowMenu::SubWindowMenu(QMdiSubWindow *subWindow) : QObject(subWindow), sub(subWindow)
{
    QMenu *menu = sub->systemMenu();
    if (!menu)
        return;
    items = menu->actions();
    // The items outlive the menu: the sub window holds them, and keeps them current.
    for (QAction *item : std::as_const(items))
        item->setParent(sub);
    sub->setSystemMenu(nullptr);
    sub->installEventFilter(this);
}

void SubWindowMenu::make()
{
    if (sub->systemMenu() || items.isEmpty())
        return;
    auto *menu = new QMenu(sub);
    menu->addActions(items);
    // As for the menu the sub window makes itself: it closes the window on a double click, and has
    // the title bar drawn again when it goes.
    menu->installEventFilter(sub);
    sub->setSystemMenu(menu);
    sub->removeEventFilter(this);
}

bool SubWindowMenu::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == sub) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::ContextMenu:
            make();
            break;
        case QEvent::WindowStateChange:
            if (sub->windowState() & Qt::WindowMaximized)
                make();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
