#pragma once

#include <QAccessibleWidget>
#include <QMetaObject>

class QComboBox;

// What a screen reader is told of a drop-down list that has a name of its own: that name, and its
// current entry, as its value, as its text and as the one selected item of the list that drops down.
// Qt's own object on this platform gives the current entry as the name instead, expecting a label
// beside the box to name it, which a box standing alone does not have; and its bridge to the
// accessibility bus tells of no value but a number, so the text is what a screen reader reads.
class ComboBoxAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit ComboBoxAccessible(QComboBox *box);
    ~ComboBoxAccessible() override;

    // From then on, every drop-down list given an accessible name before it is first asked about.
    static void install();

    QString text(QAccessible::Text t) const override;
    // In the screen's pixels, as a screen reader counts them.
    QRect rect() const override;
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;

    // QAccessibleTextInterface: the current entry, read only.
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                             int *endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                            int *endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                         int *endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

private:
    QComboBox *box() const;
    // Where the entry's text is drawn, in the box.
    QRect textArea() const;
    // The stretch of the entry of this kind around offset, or false.
    bool stretch(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const;
    // The list that drops down selects the current entry, and a screen reader hears of the change.
    void currentChanged();
    static void selectCurrent(QComboBox *combo);

    QMetaObject::Connection changes;
    QString told; // the entry a screen reader was last told of
};
