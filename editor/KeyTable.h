#pragma once

#include <QKeyCombination>
#include <QList>
#include <Qsci/qscicommand.h>

class QMenu;

// Every key of a document's keyboard in one place: the menus' shortcuts, which the editing control lets
// pass, and the few keys the control acts on itself, those of a plain-text edit control.
namespace KeyTable {

struct MenuKeys
{
    const char *item; // the objectName of the menu item
    QList<QKeyCombination> keys;
};

// A command may have two keys: the first entry gives its key, the second its alternate key.
struct ControlKey
{
    QsciCommand::Command command;
    QKeyCombination key;
};

const QList<MenuKeys> &menuShortcuts();
// Every key of every menu item, whichever window's menu it stands in.
const QList<QKeyCombination> &menuKeys();
const QList<ControlKey> &controlKeys();

// Whether a key pressed with these modifiers may type its text: not with Ctrl held, even where the
// system gives the key its letter as text, but with Ctrl and Alt together, which is AltGr on some
// keyboards.
bool mayType(Qt::KeyboardModifiers modifiers);

// Gives each item of the menus its keys from the table.
void applyShortcuts(const QList<QMenu *> &menus);

} // namespace KeyTable
