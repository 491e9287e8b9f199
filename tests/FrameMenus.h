/*
 * Reads the texts and enabled states off a live frame's widgets into plain lists, and holds the
 * lists to compare them with. Hidden actions are left out, order counts, and texts keep the "&" of
 * their shortcut letters, so a changed letter differs as much as a missing item.
 */
#pragma once

#include "shell/MainFrame.h"

#include <QAction>
#include <QList>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>
#include <QToolButton>

// What the frame shows a user in its menu bar, its menus and its toolbar.

// The menus the menu bar shows.
inline QStringList menuBarTitles(MainFrame *frame)
{
    QStringList titles;
    for (QAction *action : frame->menuBar()->actions())
        if (action->isVisible())
            titles << action->text();
    return titles;
}

inline QList<bool> buttonStates(MainFrame *frame)
{
    QList<bool> states;
    for (QToolButton *button : frame->toolbarButtons())
        states << button->isEnabled();
    return states;
}

// One value for each of six buttons: a toolbar of any other size equals neither list.
inline const QList<bool> allEnabled(6, true);
inline const QList<bool> allDisabled(6, false);

inline QStringList documentMenus()
{
    return {QStringLiteral("&File"), QStringLiteral("&Edit"), QStringLiteral("&Window"), QStringLiteral("&About")};
}

inline const QStringList frameMenus = {QStringLiteral("&File"), QStringLiteral("&Window"), QStringLiteral("&About")};

// The items a menu shows, separators as "-".
inline QStringList shownItems(QMenu *menu)
{
    QStringList items;
    for (QAction *action : menu->actions())
        if (action->isVisible())
            items << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return items;
}

// Separators take part in the comparison through the "-" that shownItems puts in their place.
inline const QStringList frameFileItems = {"&New", "&Open...", "-", "E&xit"};
inline const QStringList documentFileItems = {"&New", "&Open...", "&Save", "Save &As", "-", "&Close", "-",
                                              "&Print", "P&rint Setup", "-", "E&xit"};
