#pragma once

#include "editor/LongLinePainter.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QClipboard>
#include <QElapsedTimer>
#include <QPoint>
#include <QTimer>

#include <optional>

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QInputMethodEvent;
class QKeyEvent;
class QMouseEvent;
class QWidget;
class QWheelEvent;

// What the user does to the view of long lines, taken as the control takes it on a short line: the
// keys of its own commands, the input method, the mouse with double and triple clicks held and
// dragged and its scrolling while held outside, dragging the selection and dropping text, the wheel.
// It reads the control's text and acts through the view's selection and edits, which View names.
class LongLineInput
{
public:
    // What the input asks of the view: each scrolls to the caret and draws what changed as the view
    // does after its own moves and edits.
    class View
    {
    public:
        // Where the events arrive, and where a drag starts and a drop ends.
        virtual QWidget &widget() = 0;
        // Whether the view still shows the text (an edit may have given it back to the control).
        virtual bool active() const = 0;
        virtual bool settle() = 0;

        virtual qint64 positionAt(const QPoint &point) = 0;
        virtual QPoint pointOf(qint64 pos) = 0;
        // The character under a point, not the nearest boundary.
        virtual qint64 characterAt(const QPoint &point) = 0;
        // The position of a line nearest to the x the caret keeps as it moves up and down.
        virtual qint64 positionInColumn(qint64 line) = 0;
        // That x taken from where the caret is now.
        virtual void rememberX() = 0;

        virtual void select(qint64 anchor, qint64 caret) = 0;
        // The caret to a position, the anchor with it unless the selection is extended.
        virtual void moveTo(qint64 caret, bool extend) = 0;
        virtual void ensureVisible(qint64 caret) = 0;
        // Tells the control's listeners of the caret and the selection.
        virtual void tellCaret() = 0;
        virtual void updateRows(qint64 from, qint64 to) = 0;

        // [start, end) replaced by the bytes, one undo step when grouped; the caret behind them.
        virtual void replace(qint64 start, qint64 end, QByteArrayView utf8, bool grouped) = 0;
        // The same over the selection.
        virtual void typeText(QByteArrayView utf8, bool grouped) = 0;
        virtual void removeSelection() = 0;
        virtual void pasteFrom(QClipboard::Mode mode) = 0;
        virtual void redo() = 0;

    protected:
        ~View() = default;
    };

    LongLineInput(View &view, QsciScintillaBase *control);

    // A key of the control's own (typing, editing, moving the caret); false for any other.
    bool key(QKeyEvent *event);
    void inputMethod(QInputMethodEvent *event);
    void press(QMouseEvent *event);
    void doubleClick(QMouseEvent *event);
    void move(QMouseEvent *event);
    void release(QMouseEvent *event);
    void dragEnter(QDragEnterEvent *event);
    void dragMove(QDragMoveEvent *event);
    void dragLeave();
    void drop(QDropEvent *event);
    void wheel(QWheelEvent *event);

    // Told before every change of the text.
    void textChanging();
    // Where a drop would put the text, while something is dragged over the view: the caret drawn.
    std::optional<qint64> dropCaret() const { return dropAt; }
    // The text an input method is composing.
    const std::optional<LongLinePainter::Composition> &composing() const { return composition; }

private:
    // Takes the composed text out again, as if it had never been there.
    void endComposition();
    bool typeKey(QKeyEvent *event);
    void pageMove(int direction, bool extend);
    void lineMove(int direction, bool extend);

    // The mouse as the control takes it: a press, or the second or third of a quick series.
    void buttonDown(const QPoint &point, bool series, bool shift);
    // The left button held with the pointer at a point: the selection follows it.
    void heldAt(const QPoint &point);
    bool pointInSelection(const QPoint &point);
    // The selection by whole words from the word first clicked, or by whole lines, out to pos.
    void selectWords(qint64 pos);
    void selectLines(qint64 pos, qint64 fromPos);
    void startDrag();
    void setDropCaret(std::optional<qint64> pos);
    void dropText(qint64 position, const QByteArray &utf8, bool moving);

    View &view;
    const ControlText text;
    std::optional<LongLinePainter::Composition> composition;
    // The composed text is being put in or taken out.
    bool composingNow = false;

    // The left button is held since a press in the view.
    bool captured = false;
    enum class Unit { Character, Word, Line };
    Unit unit = Unit::Character;
    // A press inside the selection may start a drag of it, which the view's own drop may end.
    enum class DragDrop { None, Pending, Dragging };
    DragDrop dragDrop = DragDrop::None;
    QPoint pressedAt, heldPoint;
    QTimer autoScroll;
    qint64 originalAnchor = 0, wordStart = 0, wordEnd = 0, wordInitialCaret = -1, lineAnchor = 0;
    // A press soon after a double click, near it, is a third click.
    QElapsedTimer tripleClick;
    QPoint tripleClickAt;
    std::optional<qint64> dropAt;
};
