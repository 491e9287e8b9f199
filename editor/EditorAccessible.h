#pragma once

#include "editor/ControlText.h"

#include <QAccessibleWidget>
#include <QByteArrayView>
#include <QFont>
#include <QMetaObject>
#include <QObject>

class Editor;
class TextView;
class QsciScintillaBase;

// What an assistive technology is told of the document's editor: the text interface the control's
// own accessible object has, answering the same, but with positions on screen from the view of long
// lines while it shows the text, so that a question never makes the control lay out such a line.
// Offsets count characters; the control's positions are bytes.
//
// No answer and no notice holds more than a page of text: a screen reader that asks for the whole of
// a big page gets its first page, and the next range it asks for brings the next one. A change is told
// as the removal of what was there and the insertion of what came, with at most a page of each (a
// load, a paste, a Replace All): what a screen reader is told costs what it can use, not what the
// document holds.
class EditorAccessible : public QAccessibleWidget, public QAccessibleTextInterface, public QAccessibleEditableTextInterface
{
public:
    explicit EditorAccessible(Editor *editor);
    ~EditorAccessible() override;

    // The most characters of text in one answer or one notice: a few MiB on the accessibility bus,
    // whose messages may hold 128 MiB at most (a bigger one costs the program its connection).
    static constexpr int pageSize = 1 << 20;

    // Positions are in the screen's pixels, as a screen reader counts them, whatever Qt's scale.
    QRect rect() const override;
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
    // The control's text, caret and selection, read through its messages.
    ControlText controlText;
    // What shows the text, the control or the view of long lines: every question about where
    // something is on screen, and every selection and edit, goes through it.
    TextView &view() const;
    // Offsets and positions are counted from the last pair found (kept valid across changes), from the
    // start or from the end, whichever is nearest: a screen reader asks about one place after another.
    qint64 positionOf(qint64 offset) const;
    int offsetOf(qint64 position) const;
    int totalCharacters() const;
    // Counts that keep up with the text: the insertion not yet told is counted in.
    void settle() const;
    // The text's bytes from position on, up to the control's gap or the end, or the ones before it
    // down to the gap or the start: pieces that need not move the gap.
    QByteArrayView bytesAfter(qint64 position) const;
    QByteArrayView bytesBefore(qint64 position) const;
    qint64 charactersIn(qint64 start, qint64 end) const;
    // A valid position for an offset (-1 for the end), or -1.
    qint64 validPosition(int offset) const;
    bool boundaries(qint64 position, QAccessible::TextBoundaryType type, qint64 *start, qint64 *end) const;
    QString textRange(qint64 start, qint64 end) const;
    // The text of [start, end) with its offsets, or of a long one the page of it that holds the offset
    // around.
    QString pageAround(qint64 around, qint64 start, qint64 end, int *startOffset, int *endOffset) const;
    QFont fontOf(int style) const;
    // Tells of a selection made, moved or removed, and of a caret that moved, after each update of
    // the control's screen.
    void updated();
    // Before each change: counts keep up with it, and a screen reader hears of it (of an insertion,
    // once it is there: the control names no text before).
    void changeComing(qint64 position, int type, qint64 length);
    void tellInsertion();
    // Tells of the text removed or inserted at [position, position + length): its first page.
    void tell(bool inserting, int offset, qint64 position, qint64 length);
    void startTurn();
    struct Insertion
    {
        qint64 position = -1;
        qint64 length = 0;
        int offset = 0;
        bool counted = false;
        bool toBeTold = true;
    };

    QMetaObject::Connection updates, changes;
    int caretOffset = -1;
    qint64 announcedAnchor = 0;
    qint64 announcedCaret = 0;
    mutable qint64 knownPosition = 0, knownOffset = 0;
    mutable qint64 characters = -1; // the whole text's, while known
    mutable Insertion inserted;
    qint64 runEnd = -1; // where the insertions of this turn of the event loop end, one after another
    qint64 toldOfRun = 0;
    bool inTurn = false;
    QObject turns; // ends the turn
};
