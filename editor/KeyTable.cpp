/*
 * Holds the keyboard assignments as constant tables, each built on the first call that asks for it
 * and returned by reference from then on. The menu table is the source for two uses:
 * applyShortcuts matches its item names against the actions of real menus, and menuKeys flattens
 * it into one list of keys. The editing control's own keys stand in a separate table that shares
 * no combination with the menu one. mayType uses neither table and judges modifiers alone.
 */
#include "editor/KeyTable.h"

#include <QAction>
#include <QMenu>

namespace KeyTable {

const QList<MenuKeys> &menuShortcuts()
{
    // The older clipboard keys (Shift+Del, Ctrl+Ins, Shift+Ins) belong to the Edit items too, so that
    // they follow the same enabling.
    static const QList<MenuKeys> table = {
        {"New1", {Qt::CTRL | Qt::Key_N}},
        {"Open1", {Qt::CTRL | Qt::Key_O}},
        {"Save1", {Qt::CTRL | Qt::Key_S}},
        {"Close1", {QKeyCombination(Qt::Key_F2)}},
        {"Print1", {Qt::CTRL | Qt::Key_P}},
        {"Exit1", {QKeyCombination(Qt::Key_F12)}},
        {"Undo1", {Qt::CTRL | Qt::Key_Z}},
        {"Cut1", {Qt::CTRL | Qt::Key_X, Qt::SHIFT | Qt::Key_Delete}},
        {"Copy1", {Qt::CTRL | Qt::Key_C, Qt::CTRL | Qt::Key_Insert}},
        {"Paste1", {Qt::CTRL | Qt::Key_V, Qt::SHIFT | Qt::Key_Insert}},
        {"Delete1", {Qt::CTRL | Qt::Key_Delete}},
        {"SelectAll1", {Qt::CTRL | Qt::Key_A}},
        {"Find1", {QKeyCombination(Qt::Key_F3)}},
        {"About2", {QKeyCombination(Qt::Key_F11)}},
    };
    return table;
}

const QList<QKeyCombination> &menuKeys()
{
    // Built once from the finished menu table, so a key added there turns up here by itself. An
    // item with two keys adds both: Cut1 gives Ctrl+X and Shift+Del.
    static const QList<QKeyCombination> keys = [] {
        QList<QKeyCombination> all;
        for (const MenuKeys &entry : menuShortcuts())
            all += entry.keys;
        return all;
    }();
    return keys;
}

const QList<ControlKey> &controlKeys()
{
    using C = QsciCommand;
    const Qt::Modifiers shift = Qt::SHIFT, ctrl = Qt::CTRL, ctrlShift = Qt::CTRL | Qt::SHIFT;
    // Order counts where a command stands twice: DeleteBack has Backspace first and
    // Shift+Backspace second, Newline likewise Return and Shift+Return.
    static const QList<ControlKey> table = {
        {C::CharLeft, QKeyCombination(Qt::Key_Left)},
        {C::CharLeftExtend, shift | Qt::Key_Left},
        {C::CharRight, QKeyCombination(Qt::Key_Right)},
        {C::CharRightExtend, shift | Qt::Key_Right},
        {C::WordLeft, ctrl | Qt::Key_Left},
        {C::WordLeftExtend, ctrlShift | Qt::Key_Left},
        {C::WordRight, ctrl | Qt::Key_Right},
        {C::WordRightExtend, ctrlShift | Qt::Key_Right},
        {C::LineUp, QKeyCombination(Qt::Key_Up)},
        {C::LineUpExtend, shift | Qt::Key_Up},
        {C::LineDown, QKeyCombination(Qt::Key_Down)},
        {C::LineDownExtend, shift | Qt::Key_Down},
        {C::Home, QKeyCombination(Qt::Key_Home)},
        {C::HomeExtend, shift | Qt::Key_Home},
        {C::LineEnd, QKeyCombination(Qt::Key_End)},
        {C::LineEndExtend, shift | Qt::Key_End},
        {C::DocumentStart, ctrl | Qt::Key_Home},
        {C::DocumentStartExtend, ctrlShift | Qt::Key_Home},
        {C::DocumentEnd, ctrl | Qt::Key_End},
        {C::DocumentEndExtend, ctrlShift | Qt::Key_End},
        {C::PageUp, QKeyCombination(Qt::Key_PageUp)},
        {C::PageUpExtend, shift | Qt::Key_PageUp},
        {C::PageDown, QKeyCombination(Qt::Key_PageDown)},
        {C::PageDownExtend, shift | Qt::Key_PageDown},
        {C::DeleteBack, QKeyCombination(Qt::Key_Backspace)},
        {C::DeleteBack, shift | Qt::Key_Backspace},
        {C::Delete, QKeyCombination(Qt::Key_Delete)},
        {C::DeleteWordLeft, ctrl | Qt::Key_Backspace},
        {C::Newline, QKeyCombination(Qt::Key_Return)},
        {C::Newline, shift | Qt::Key_Return},
        {C::Redo, ctrl | Qt::Key_Y},
    };
    return table;
}

bool mayType(Qt::KeyboardModifiers modifiers)
{
    // Ctrl or Ctrl+Shift gives false; no modifier, Shift, Alt or Ctrl+Alt gives true.
    return !modifiers.testFlag(Qt::ControlModifier) || modifiers.testFlag(Qt::AltModifier);
}

void applyShortcuts(const QList<QMenu *> &menus)
{
    // Only the direct actions of each menu are looked at, so a submenu has to be in the list
    // itself. Names must match exactly, and an item without an entry keeps the shortcuts it had.
    // Each key becomes a sequence of its own, an alternative and not a chord, with the first as
    // the primary shortcut.
    for (QMenu *menu : menus)
        for (QAction *action : menu->actions())
            for (const MenuKeys &entry : menuShortcuts())
                if (action->objectName() == QLatin1String(entry.item))
                    action->setShortcuts(QList<QKeySequence>(entry.keys.begin(), entry.keys.end()));
}

} // namespace KeyTable
