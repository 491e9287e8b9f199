#pragma once

#include <QAccessibleWidget>

class QComboBox;

// What a screen reader is told of a drop-down list that has a name of its own: that name, and its
// current entry as its value. Qt's own object on this platform gives the current entry as the name too,
// expecting a label beside the box to name it, which a box standing alone does not have.
class ComboBoxAccessible : public QAccessibleWidget
{
public:
    explicit ComboBoxAccessible(QComboBox *box);

    // From then on, every drop-down list given an accessible name before it is first asked about.
    static void install();

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;

private:
    QComboBox *box() const;
};
