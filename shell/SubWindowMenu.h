#pragma once

#include <QList>
#include <QObject>

class QAction;
class QMdiSubWindow;

// A document's window menu (Restore, Move, Size, Minimize, Maximize, Stay on Top, Close), made only
// when it is first about to show: a menu is a widget of its own, which an unused document need not
// carry. Its items are the sub window's own all along, so their states, their shortcuts (Close's
// Ctrl+F4) and the keyboard Move and Size that hang on them stay as the sub window keeps them; only
// the menu that lists them goes until a click on the window's icon, a right click on its title bar or
// a maximising (which shows the icon in the menu bar) may ask for it.
class SubWindowMenu : public QObject
{
    Q_OBJECT

public:
    explicit SubWindowMenu(QMdiSubWindow *sub);

    // Lists the items again in a menu of the sub window's own, in their order, unless it has one.
    void make();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QMdiSubWindow *sub;
    QList<QAction *> items;
};
