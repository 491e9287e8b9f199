#include "editor/LongLineInput.h"

#include "editor/KeyTable.h"
#include "editor/WordBounds.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <Qsci/qsciscintillabase.h>

#include <algorithm>
#include <cmath>

using Sci = QsciScintillaBase;

LongLineInput::LongLineInput(View &view_, QsciScintillaBase *control) : view(view_), text(control)
{
    autoScroll.setInterval(100);
    QObject::connect(&autoScroll, &QTimer::timeout, &autoScroll, [this] {
        if (!captured || !(QApplication::mouseButtons() & Qt::LeftButton))
            autoScroll.stop();
        else if (dragDrop == DragDrop::None && !view.widget().rect().contains(heldPoint))
            heldAt(heldPoint);
    });
}

void LongLineInput::inputMethod(QInputMethodEvent *event)
{
    if (text.send(Sci::SCI_GETREADONLY))
        return;
    endComposition();
    if (!event->commitString().isEmpty()) {
        view.typeText(event->commitString().toUtf8(), false);
        return;
    }
    const QString composed = event->preeditString();
    if (composed.isEmpty()) {
        view.tellCaret();
        return;
    }
    // As the control composes: over the selection, which goes first as a step of its own; the text
    // with the mark the control draws under it, the caret where the input method puts it (at the start
    // unless it says).
    view.removeSelection();
    const QByteArray utf8 = composed.toUtf8();
    const qint64 start = text.caret();
    composingNow = true;
    text.send(Sci::SCI_SETUNDOCOLLECTION, 0);
    text.sendText(Sci::SCI_ADDTEXT, static_cast<unsigned long>(utf8.size()), utf8.constData());
    text.send(Sci::SCI_SETUNDOCOLLECTION, 1);
    composingNow = false;
    qsizetype before = 0;
    for (const QInputMethodEvent::Attribute &attribute : event->attributes())
        if (attribute.type == QInputMethodEvent::Cursor)
            before = std::clamp<qsizetype>(attribute.start, 0, composed.size());
    // The control marks every composed character with its last indicator of the input method.
    composition = LongLinePainter::Composition {start, utf8.size(), ControlText::colourOf(text.send(Sci::SCI_INDICGETFORE, Sci::INDIC_IME_MAX))};
    if (!view.settle())
        return;
    const qint64 caret = start + composed.first(before).toUtf8().size();
    view.select(caret, caret);
}

void LongLineInput::textChanging()
{
    // Another change leaves the composed text where it is, as text: what is there is no longer known
    // to be it.
    if (!composingNow)
        composition.reset();
}

void LongLineInput::endComposition()
{
    if (!composition)
        return;
    const LongLinePainter::Composition ended = *std::exchange(composition, std::nullopt);
    composingNow = true;
    text.send(Sci::SCI_SETUNDOCOLLECTION, 0);
    text.send(Sci::SCI_DELETERANGE, static_cast<unsigned long>(ended.start), static_cast<long>(ended.length));
    text.send(Sci::SCI_SETUNDOCOLLECTION, 1);
    composingNow = false;
    text.send(Sci::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(ended.start));
    view.settle();
}

void LongLineInput::lineMove(int direction, bool extend)
{
    const qint64 target = text.lineOf(text.caret()) + direction;
    // Up from the first line goes to its start.
    if (target < 0)
        view.moveTo(0, extend);
    else if (target >= text.lineCount())
        view.moveTo(text.send(Sci::SCI_GETLENGTH), extend);
    else
        view.moveTo(view.positionInColumn(target), extend);
}

void LongLineInput::pageMove(int direction, bool extend)
{
    const qint64 rows = std::max<long>(1, text.send(Sci::SCI_LINESONSCREEN) - 1);
    const qint64 top = text.send(Sci::SCI_GETFIRSTVISIBLELINE);
    const qint64 lastTop = std::max<qint64>(0, text.lineCount() - text.send(Sci::SCI_LINESONSCREEN));
    const qint64 newTop = std::clamp<qint64>(top + direction * rows, 0, lastTop);
    const qint64 target = text.lineOf(text.caret()) + direction * rows;
    const qint64 pos = target >= text.lineCount() ? text.send(Sci::SCI_GETLENGTH)
                                             : view.positionInColumn(std::max<qint64>(target, 0));
    if (newTop != top)
        text.send(Sci::SCI_SETFIRSTVISIBLELINE, static_cast<unsigned long>(newTop));
    view.moveTo(pos, extend);
}

bool LongLineInput::key(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool shift = modifiers.testFlag(Qt::ShiftModifier), ctrl = modifiers.testFlag(Qt::ControlModifier);
    const qint64 at = text.caret();
    const qint64 selFrom = text.send(Sci::SCI_GETSELECTIONSTART), selTo = text.send(Sci::SCI_GETSELECTIONEND);
    const bool empty = selFrom == selTo;
    const Qt::KeyboardModifiers moveModifiers = modifiers & ~(Qt::ShiftModifier | Qt::ControlModifier);
    bool horizontal = true;
    switch (moveModifiers == Qt::NoModifier ? event->key() : 0) {
    case Qt::Key_Left:
        if (ctrl)
            view.moveTo(WordBounds::left(text, at), shift);
        else
            view.moveTo(empty || shift ? text.send(Sci::SCI_POSITIONBEFORE, static_cast<unsigned long>(at)) : selFrom, shift);
        break;
    case Qt::Key_Right:
        if (ctrl)
            view.moveTo(WordBounds::right(text, at), shift);
        else
            view.moveTo(empty || shift ? text.send(Sci::SCI_POSITIONAFTER, static_cast<unsigned long>(at)) : selTo, shift);
        break;
    case Qt::Key_Home:
        view.moveTo(ctrl ? 0 : text.lineStart(text.lineOf(at)), shift);
        break;
    case Qt::Key_End:
        view.moveTo(ctrl ? text.send(Sci::SCI_GETLENGTH) : text.lineEnd(text.lineOf(at)), shift);
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (ctrl)
            return false;
        lineMove(event->key() == Qt::Key_Up ? -1 : 1, shift);
        horizontal = false;
        break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (ctrl)
            return false;
        pageMove(event->key() == Qt::Key_PageUp ? -1 : 1, shift);
        horizontal = false;
        break;
    case Qt::Key_Backspace:
        if (ctrl && !shift) {
            view.replace(WordBounds::left(text, at), at, {}, false);
        } else if (ctrl) {
            return false;
        } else if (!empty) {
            view.replace(selFrom, selTo, {}, true);
        } else if (at > 0) {
            view.replace(text.send(Sci::SCI_POSITIONBEFORE, static_cast<unsigned long>(at)), at, {}, false);
        }
        break;
    case Qt::Key_Delete:
        if (ctrl || shift)
            return false;
        if (!empty)
            view.replace(selFrom, selTo, {}, true);
        else if (at < text.send(Sci::SCI_GETLENGTH))
            view.replace(at, text.send(Sci::SCI_POSITIONAFTER, static_cast<unsigned long>(at)), {}, false);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        if (ctrl)
            return false;
        view.typeText(text.lineBreak(), false);
        break;
    }
    case Qt::Key_Tab:
        if (ctrl || shift)
            return false;
        view.typeText("\t", true);
        break;
    case Qt::Key_Y:
        if (!ctrl || shift)
            return typeKey(event);
        view.redo();
        return true;
    default:
        return typeKey(event);
    }
    if (horizontal && view.active())
        view.rememberX();
    return true;
}

bool LongLineInput::typeKey(QKeyEvent *event)
{
    const QString typed = event->text();
    if (typed.isEmpty() || !KeyTable::mayType(event->modifiers()) || event->modifiers().testFlag(Qt::MetaModifier))
        return false;
    for (QChar c : typed)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    view.typeText(typed.toUtf8(), false);
    return true;
}

void LongLineInput::press(QMouseEvent *event)
{
    // Any button takes the focus, as on the control; the right one then only opens the popup menu.
    text.control()->setFocus(Qt::MouseFocusReason);
    event->accept();
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::MiddleButton) {
        // The X11 primary selection goes in at the click.
        if (!QApplication::clipboard()->supportsSelection())
            return;
        const qint64 pos = view.positionAt(point);
        view.select(pos, pos);
        view.pasteFrom(QClipboard::Selection);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // A third click, close to the double click just before it.
    const bool series = tripleClick.isValid() && tripleClick.elapsed() < QApplication::doubleClickInterval() &&
                        (event->globalPosition().toPoint() - tripleClickAt).manhattanLength() < QApplication::startDragDistance();
    tripleClick.invalidate();
    buttonDown(point, series, event->modifiers().testFlag(Qt::ShiftModifier));
}

void LongLineInput::doubleClick(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    text.control()->setFocus(Qt::MouseFocusReason);
    buttonDown(event->position().toPoint(), true, event->modifiers().testFlag(Qt::ShiftModifier));
    tripleClickAt = event->globalPosition().toPoint();
    tripleClick.start();
}

void LongLineInput::buttonDown(const QPoint &point, bool series, bool shift)
{
    const qint64 pos = view.positionAt(point);
    dragDrop = DragDrop::None;
    pressedAt = heldPoint = point;
    captured = true;
    // As on the control: the button held with the pointer outside goes on selecting and scrolling.
    autoScroll.start();
    if (shift)
        view.select(text.anchor(), pos);
    if (series) {
        // The second click selects a word, the third the whole line, a fourth nothing.
        text.send(Sci::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(pos));
        if (unit == Unit::Character) {
            unit = Unit::Word;
        } else if (unit == Unit::Word) {
            unit = Unit::Line;
        } else {
            unit = Unit::Character;
            originalAnchor = text.caret();
        }
        if (unit == Unit::Word) {
            // The word under the pointer; past the end of a line, the word before it.
            const qint64 at = text.caret() == originalAnchor ? view.characterAt(point) : originalAnchor;
            const WordBounds::Span word = WordBounds::clicked(text, at, text.caret() >= originalAnchor);
            wordStart = word.start;
            wordEnd = word.end;
            wordInitialCaret = text.caret();
            selectWords(wordInitialCaret);
        } else if (unit == Unit::Line) {
            lineAnchor = pos;
            selectLines(pos, lineAnchor);
        } else {
            view.select(text.caret(), text.caret());
        }
        return;
    }
    if (!shift && text.send(Sci::SCI_GETSELECTIONEMPTY) == 0 && pointInSelection(point)) {
        // Held and moved, the selection is dragged; let go, the caret goes where it was pressed.
        dragDrop = DragDrop::Pending;
        return;
    }
    setDropCaret(std::nullopt);
    if (!shift)
        view.select(pos, pos);
    unit = Unit::Character;
    originalAnchor = text.caret();
}

bool LongLineInput::pointInSelection(const QPoint &point)
{
    const qint64 pos = view.characterAt(point);
    const qint64 from = text.send(Sci::SCI_GETSELECTIONSTART), to = text.send(Sci::SCI_GETSELECTIONEND);
    if (pos < from || pos > to)
        return false;
    // Not beside its ends.
    const int x = view.pointOf(pos).x();
    return !(pos == from && point.x() < x) && !(pos == to && point.x() > x);
}

void LongLineInput::selectWords(qint64 pos)
{
    if (pos < wordStart) {
        // Not over a line end, so that empty lines count one by one.
        view.select(wordEnd, WordBounds::startBackTo(text, pos));
    } else if (pos > wordEnd) {
        view.select(wordStart, WordBounds::endOnTo(text, pos));
    } else if (pos >= originalAnchor) {
        view.select(wordStart, wordEnd);
    } else {
        view.select(wordEnd, wordStart);
    }
}

void LongLineInput::selectLines(qint64 pos, qint64 fromPos)
{
    // Whole lines with their line breaks, from the line pressed to the line of pos.
    const qint64 line = text.lineOf(pos), fromLine = text.lineOf(fromPos);
    const auto startOf = [this](qint64 l) { return l < text.lineCount() ? text.lineStart(l) : text.send(Sci::SCI_GETLENGTH); };
    if (fromPos <= pos)
        view.select(startOf(fromLine), startOf(line + 1));
    else
        view.select(startOf(fromLine + 1), startOf(line));
}

void LongLineInput::move(QMouseEvent *event)
{
    if (!captured || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint point = event->position().toPoint();
    if (dragDrop == DragDrop::Pending) {
        const QPoint moved = point - pressedAt;
        if (moved.x() * moved.x() + moved.y() * moved.y() > 16)
            startDrag();
        return;
    }
    heldAt(point);
}

void LongLineInput::heldAt(const QPoint &point)
{
    heldPoint = point;
    const qint64 pos = view.positionAt(point);
    if (unit == Unit::Word) {
        // Not before the pointer has left the position of the double click.
        if (pos != wordInitialCaret) {
            wordInitialCaret = -1;
            selectWords(pos);
        }
    } else if (unit == Unit::Line) {
        selectLines(pos, lineAnchor);
    } else if (pos != text.caret()) {
        view.select(text.anchor(), pos);
    }
}

void LongLineInput::release(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const qint64 pos = view.positionAt(event->position().toPoint());
    if (dragDrop == DragDrop::Pending) {
        dragDrop = DragDrop::None;
        view.select(pos, pos);
        unit = Unit::Character;
        originalAnchor = pos;
    } else if (captured && unit == Unit::Character && pos != text.caret()) {
        view.select(text.anchor(), pos);
    }
    captured = false;
    autoScroll.stop();
}

void LongLineInput::startDrag()
{
    dragDrop = DragDrop::Dragging;
    captured = false;
    autoScroll.stop();
    const qint64 from = text.send(Sci::SCI_GETSELECTIONSTART), to = text.send(Sci::SCI_GETSELECTIONEND);
    auto *data = new QMimeData;
    data->setText(QString::fromUtf8(text.range(from, to - from)));
    // Qt owns the drag once it has run.
    auto *drag = new QDrag(&view.widget());
    drag->setMimeData(data);
    const Qt::DropAction action = drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    // Moved somewhere else, the text goes from here; dropped here, the drop has moved it.
    if (action == Qt::MoveAction && drag->target() != &view.widget())
        view.removeSelection();
    setDropCaret(std::nullopt);
    dragDrop = DragDrop::None;
}

void LongLineInput::setDropCaret(std::optional<qint64> pos)
{
    if (pos == dropAt)
        return;
    if (dropAt && *dropAt <= text.send(Sci::SCI_GETLENGTH))
        view.updateRows(text.lineOf(*dropAt), text.lineOf(*dropAt));
    dropAt = pos;
    if (pos) {
        view.ensureVisible(*pos);
        view.updateRows(text.lineOf(*pos), text.lineOf(*pos));
    } else {
        // The caret, which the drop caret stood for, shows again.
        view.updateRows(text.lineOf(text.caret()), text.lineOf(text.caret()));
    }
}

void LongLineInput::dragEnter(QDragEnterEvent *event)
{
    dragMove(event);
}

void LongLineInput::dragMove(QDragMoveEvent *event)
{
    if (text.send(Sci::SCI_GETREADONLY) || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    setDropCaret(view.positionAt(event->position().toPoint()));
    event->acceptProposedAction();
}

void LongLineInput::dragLeave()
{
    setDropCaret(std::nullopt);
}

void LongLineInput::drop(QDropEvent *event)
{
    if (text.send(Sci::SCI_GETREADONLY) || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    const qint64 at = dropAt ? *dropAt : view.positionAt(event->position().toPoint());
    // As on the control, a drop from elsewhere leaves the caret drawn where the text went in, until
    // the next click.
    dropText(at, text.withOwnLineBreaks(event->mimeData()->text()), event->dropAction() == Qt::MoveAction);
}

void LongLineInput::dropText(qint64 position, const QByteArray &utf8, bool moving)
{
    // Dropped on the selection it came from, a move changes nothing and the caret goes there; a
    // copy goes in on either of its ends.
    const bool fromHere = dragDrop == DragDrop::Dragging;
    const qint64 from = text.send(Sci::SCI_GETSELECTIONSTART), to = text.send(Sci::SCI_GETSELECTIONEND);
    const bool onSelection = position >= from && position <= to;
    const bool onEdge = position == from || position == to;
    if (fromHere && onSelection && !(onEdge && !moving)) {
        view.select(position, position);
        return;
    }
    text.send(Sci::SCI_BEGINUNDOACTION);
    qint64 at = position;
    if (fromHere && moving) {
        if (position > from)
            at -= to - from;
        text.send(Sci::SCI_DELETERANGE, static_cast<unsigned long>(from), static_cast<long>(to - from));
    }
    if (!utf8.isEmpty()) {
        text.send(Sci::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(at));
        text.sendText(Sci::SCI_ADDTEXT, static_cast<unsigned long>(utf8.size()), utf8.constData());
        // The dropped text selected, the caret behind it: set without the control scrolling to it.
        text.send(Sci::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(at));
        text.send(Sci::SCI_SETCURRENTPOS, static_cast<unsigned long>(at + utf8.size()));
    }
    text.send(Sci::SCI_ENDUNDOACTION);
    // The control does not scroll to a drop.
    if (view.settle()) {
        view.rememberX();
        view.widget().update();
        view.tellCaret();
    }
}

void LongLineInput::wheel(QWheelEvent *event)
{
    // To the control's scroll bars, as the control sends it: they step as over a short line.
    const QPoint turn = event->angleDelta();
    QScrollBar *bar = std::abs(turn.x()) > std::abs(turn.y()) ? text.control()->horizontalScrollBar() : text.control()->verticalScrollBar();
    QCoreApplication::sendEvent(bar, event);
}
