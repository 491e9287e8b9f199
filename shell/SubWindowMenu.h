#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

class QAction;
class QMdiSubWindow;

// A document's window menu (Restore, Move, Size, Minimize, Maximize, Stay on Top, Close), made only
// when it is first about to show: a menu is a widget of its own and each item an object, which an
// unused document need not carry. Move, Size and Close stay the sub window's own items all along:
// the keyboard Move and Size hang on them, Close carries the shortcuts (Ctrl+W, Ctrl+F4) that work
// without the menu, and the sub window keeps their states. The other items are made with the menu,
// and their states are read from the window each time it opens, as the sub window would have set
// them. The menu is made on a click on the window's icon, a right click on its title bar, or a
// maximising (which shows the icon in the menu bar).
class SubWindowMenu : public QObject
{
    Q_OBJECT

public:
    explicit SubWindowMenu(QMdiSubWindow *sub);

    // Lists the items in a menu of the sub window's own, in their order, unless it has one.
    void make();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The states of the items made with the menu, from the window's state and flags.
    void updateItems();

    QMdiSubWindow *sub;
    // The sub window's own items.
    QPointer<QAction> move, size, close;
    // What the others show, as the sub window made them.
    QString restoreText, minimizeText, maximizeText, stayOnTopText;
    QIcon restoreIcon, minimizeIcon, maximizeIcon;
    // The others, once the menu is made.
    QAction *restore = nullptr;
    QAction *minimize = nullptr;
    QAction *maximize = nullptr;
    QAction *stayOnTop = nullptr;
};
