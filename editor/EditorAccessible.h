#pragma once

#include <QAccessibleWidget>
#include <QFont>
#include <QMetaObject>

class Editor;
class LongLineView;
class QsciScintillaBase;

// What an assistive technology is told of the document's editor: the text interface the control's
// own accessible object has, answering the same, but with positions on screen from the view of long
// lines while it shows the text, so that a question never makes the control lay out such a line.
// Offsets count characters; the control's positions are bytes.
class EditorAccessible : public QAccessibleWidget, public QAccessibleTextInterface, public QAccessibleEditableTextInterface
{
public:
    explicit EditorAccessible(Editor *editor);
    ~EditorAccessible() override;

    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    // QAccessibleTextInterface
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

    // QAccessibleEditableTextInterface
    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString &text) override;
    void replaceText(int startOffset, int endOffset, const QString &text) override;

private:
    QsciScintillaBase *control() const;
    long send(unsigned int message, unsigned long wParam = 0, long lParam = 0) const;
    // The view of long lines while it shows the text, else null.
    LongLineView *view() const;
    qint64 positionOf(int offset) const;
    int offsetOf(qint64 position) const;
    // A valid position for an offset (-1 for the end), or -1.
    qint64 validPosition(int offset) const;
    bool boundaries(qint64 position, QAccessible::TextBoundaryType type, qint64 *start, qint64 *end) const;
    QString textRange(qint64 start, qint64 end) const;
    QFont fontOf(int style) const;
    // Tells of a caret that moved, as the control's own object does after each update of its screen.
    void caretUpdated();

    QMetaObject::Connection updates;
    int caretOffset = -1;
};
