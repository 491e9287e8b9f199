#pragma once

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QWidget>

#include <initializer_list>

// Small helpers for building the windows' controls under their names.
namespace Widgets {

// The windows' sizes are given in units of 1/120 inch; Qt's logical pixels are 1/96 inch.
inline int scaled(int pixels)
{
    return qRound(pixels * 0.8);
}

template <class T>
T *named(T *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A button with no default role: Enter in a field does not press it (Enter on the button itself does).
inline QPushButton *button(const char *name, const QString &caption)
{
    auto *b = named(new QPushButton(caption), name);
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

inline QLineEdit *lineEdit(const char *name, int maxLength = 0)
{
    auto *edit = named(new QLineEdit, name);
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    return edit;
}

inline QAction *menuItem(QMenu *menu, const char *name, const QString &caption)
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

inline QAction *menuSeparator(QMenu *menu, const char *name)
{
    QAction *action = menu->addSeparator();
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

inline void setTabOrders(std::initializer_list<QWidget *> order)
{
    QWidget *previous = nullptr;
    for (QWidget *w : order) {
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

// A question that may be left for later (the start's questions about what an ended program left):
// closing the program while it is open answers it so, instead of waiting for the user.
inline void markPutOffByClosing(QWidget *question)
{
    question->setProperty("kavelPutOffByClosing", true);
}

inline bool isPutOffByClosing(const QWidget *widget)
{
    return widget && widget->property("kavelPutOffByClosing").toBool();
}

} // namespace Widgets
