#include "shell/SubWindowMenu.h"

#include <QAction>
#include <QEvent>
#include <QMdiSubWindow>
#include <QMenu>

SubWindowMenu::SubWindowMenu(QMdiSubWindow *subWindow) : QObject(subWindow), sub(subWindow)
{
    QMenu *menu = sub->systemMenu();
    const QList<QAction *> items = menu ? menu->actions() : QList<QAction *>();
    // The sub window's own order: Restore, Move, Size, Minimize, Maximize, Stay on Top, a separator,
    // Close. A menu of any other shape is left as it is.
    if (items.size() != 8 || !items[6]->isSeparator() || !items[5]->isCheckable())
        return;
    restoreText = items[0]->text();
    restoreIcon = items[0]->icon();
    move = items[1];
    size = items[2];
    minimizeText = items[3]->text();
    minimizeIcon = items[3]->icon();
    maximizeText = items[4]->text();
    maximizeIcon = items[4]->icon();
    stayOnTopText = items[5]->text();
    close = items[7];
    // The kept items outlive the menu; the others go with it.
    for (QAction *kept : {move.data(), size.data(), close.data()})
        kept->setParent(sub);
    sub->setSystemMenu(nullptr);
    sub->installEventFilter(this);
}

void SubWindowMenu::make()
{
    if (sub->systemMenu() || !move || !size || !close)
        return;
    auto *menu = new QMenu(sub);
    restore = menu->addAction(restoreIcon, restoreText);
    connect(restore, &QAction::triggered, sub, &QMdiSubWindow::showNormal);
    menu->addAction(move);
    menu->addAction(size);
    minimize = menu->addAction(minimizeIcon, minimizeText);
    connect(minimize, &QAction::triggered, sub, &QMdiSubWindow::showMinimized);
    maximize = menu->addAction(maximizeIcon, maximizeText);
    connect(maximize, &QAction::triggered, sub, &QMdiSubWindow::showMaximized);
    stayOnTop = menu->addAction(stayOnTopText);
    stayOnTop->setCheckable(true);
    // As the sub window's own item does: on top and raised, or not and lowered.
    connect(stayOnTop, &QAction::triggered, sub, [window = sub](bool onTop) {
        window->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
        if (onTop)
            window->raise();
        else
            window->lower();
    });
    menu->addSeparator();
    menu->addAction(close);
    updateItems();
    connect(menu, &QMenu::aboutToShow, this, &SubWindowMenu::updateItems);
    // As for the menu the sub window makes itself: it closes the window on a double click, and has
    // the title bar drawn again when it goes.
    menu->installEventFilter(sub);
    sub->setSystemMenu(menu);
    sub->removeEventFilter(this);
}

void SubWindowMenu::updateItems()
{
    const Qt::WindowStates state = sub->windowState();
    const Qt::WindowFlags flags = sub->windowFlags();
    const bool framed = !(flags & Qt::FramelessWindowHint);
    restore->setEnabled(state & (Qt::WindowMinimized | Qt::WindowMaximized));
    minimize->setEnabled(!(state & Qt::WindowMinimized));
    maximize->setEnabled(!(state & Qt::WindowMaximized));
    stayOnTop->setChecked(flags & Qt::WindowStaysOnTopHint);
    restore->setVisible(framed && (flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    minimize->setVisible(framed && (flags & Qt::WindowMinimizeButtonHint));
    maximize->setVisible(framed && (flags & Qt::WindowMaximizeButtonHint));
    stayOnTop->setVisible(framed);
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
