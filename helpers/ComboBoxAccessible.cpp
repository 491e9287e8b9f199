/*
 * Replaces Qt's accessibility object for drop-down lists that carry an accessible name. After
 * install has registered the factory, Qt asks it for an object when such a box is first queried.
 * That object copies nothing from the box, but reads its name, entry and popup state afresh at
 * each question.
 */
#include "helpers/ComboBoxAccessible.h"

#include <QAbstractItemView>
#include <QComboBox>

namespace {

QAccessibleInterface *namedComboBox(const QString &className, QObject *object)
{
    if (className == QLatin1String("QComboBox")) {
        auto *box = static_cast<QComboBox *>(object);
        // An editable box contains a line edit, which the single child reported by this class
        // would leave out.
        if (!box->accessibleName().isEmpty() && !box->isEditable())
            return new ComboBoxAccessible(box);
    }
    // Null passes the object on to other factories and Qt's own.
    return nullptr;
}

} // namespace

ComboBoxAccessible::ComboBoxAccessible(QComboBox *box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

void ComboBoxAccessible::install()
{
    // FileBrowser calls install from its constructor, so repeated calls must do nothing.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(namedComboBox);
}

QComboBox *ComboBoxAccessible::box() const
{
    return static_cast<QComboBox *>(widget());
}

QString ComboBoxAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Name)
        return box()->accessibleName();
    if (t == QAccessible::Value)
        return box()->currentText();
    return QAccessibleWidget::text(t);
}

QAccessible::State ComboBoxAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.expandable = true;
    state.expanded = box()->view()->isVisible();
    return state;
}

// The one child is the list that drops down.
int ComboBoxAccessible::childCount() const
{
    return 1;
}

QAccessibleInterface *ComboBoxAccessible::child(int index) const
{
    return index == 0 ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
}

int ComboBoxAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    // Must agree with child(): the view is 0, anything else, null included, is -1.
    return child && child->object() == box()->view() ? 0 : -1;
}

QStringList ComboBoxAccessible::actionNames() const
{
    return QAccessibleWidget::actionNames() << showMenuAction() << pressAction();
}

void ComboBoxAccessible::doAction(const QString &actionName)
{
    if (actionName == showMenuAction() || actionName == pressAction()) {
        // Both actions toggle, so either one closes an open list.
        if (box()->view()->isVisible())
            box()->hidePopup();
        else
            box()->showPopup();
        return;
    }
    QAccessibleWidget::doAction(actionName);
}
