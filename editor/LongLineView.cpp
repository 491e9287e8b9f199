#include "editor/LongLineView.h"

#include "editor/LongLinePainter.h"
#include "editor/TextStyle.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QFontMetricsF>
#include <QMimeData>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <Qsci/qsciscintillabase.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using Sci = QsciScintillaBase;

namespace {


} // namespace

LongLineView::LongLineView(QsciScintillaBase *control_)
    : QWidget(control_->viewport()), TextView(control_), control(control_),
      layout(text, [this](const LineLayout::Applied &applied) { edited(applied); })
{
    setObjectName(QStringLiteral("LongLineView"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::IBeamCursor);
    setMouseTracking(true);
    setAcceptDrops(true);
    hide();
    control->viewport()->installEventFilter(this);
    control->installEventFilter(this);
    connect(control, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int type, const char *, int length) { noticeChange(position, type, length); });
    connect(control->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { update(); });
    connect(control->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { update(); });
    connect(&blinkTimer, &QTimer::timeout, this, &LongLineView::blink);
    autoScroll.setInterval(100);
    connect(&autoScroll, &QTimer::timeout, this, [this] {
        if (!captured || !(QApplication::mouseButtons() & Qt::LeftButton))
            autoScroll.stop();
        else if (dragDrop == DragDrop::None && !rect().contains(heldPoint))
            heldAt(heldPoint);
    });
    // The control's own rule for the colour of its selection: its own while this program holds the
    // primary selection, grey while another one does.
    connect(control, &QsciScintillaBase::QSCN_SELCHANGED, this, [this](bool selected) {
        if (QApplication::clipboard()->supportsSelection())
            primary = selected;
    });
    primary = !QApplication::clipboard()->supportsSelection() || QApplication::clipboard()->ownsSelection();
    connect(QApplication::clipboard(), &QClipboard::selectionChanged, this, [this] {
        const bool owned = QApplication::clipboard()->ownsSelection();
        if (owned != primary) {
            primary = owned;
            if (shown)
                update();
        }
    });
}

void LongLineView::noticeChange(int position, int type, int length)
{
    if (!(type & (Sci::SC_MOD_BEFOREINSERT | Sci::SC_MOD_BEFOREDELETE)))
        return;
    // The text is still as it was before this change, and already holds the one before it.
    layout.applyExpected();
    const qint64 line = text.lineOf(position);
    const qint64 start = text.lineStart(line), end = text.lineEnd(line);
    if (!shown && !offsetBefore)
        offsetBefore = text.send(Sci::SCI_GETXOFFSET);
    // Whoever made the change, what it changes is drawn again.
    if (shown)
        updateRows(line, line);
    if (type & Sci::SC_MOD_BEFOREINSERT) {
        // What is inserted is not told before: whether it holds line breaks shows afterwards.
        layout.expect({line, position - start, 0, length, end - start, text.lineCount()});
        return;
    }
    const qint64 lastLine = text.lineOf(position + length);
    if (lastLine == line && position + length <= end) {
        mayNeedControl = mayNeedControl || (shown && end - start - length <= threshold);
        layout.expect({line, position - start, length, 0, end - start, text.lineCount()});
        return;
    }
    // Lines join: every index is made again when next needed.
    const qint64 joined = position - start + std::max<qint64>(text.lineEnd(lastLine) - position - length, 0);
    mayNeedView = mayNeedView || (!shown && joined > threshold);
    mayNeedControl = mayNeedControl || shown;
    layout.forget();
    if (shown)
        update();
}

void LongLineView::edited(const LineLayout::Applied &applied)
{
    if (applied.withinLine) {
        mayNeedView = mayNeedView || (!shown && applied.length > threshold);
        return;
    }
    // The insertion made lines of its own.
    mayNeedControl = mayNeedControl || shown;
    if (shown)
        update();
    const qint64 position = text.lineStart(applied.edit.line) + applied.edit.offset;
    const qint64 last = text.lineOf(position + applied.edit.inserted);
    for (qint64 line = applied.edit.line; !shown && !mayNeedView && line <= last; ++line)
        mayNeedView = text.lineEnd(line) - text.lineStart(line) > threshold;
}

qint64 LongLineView::longestLineOver(qint64 limit) const
{
    const qint64 lines = text.lineCount();
    qint64 start = 0;
    for (qint64 line = 0; line < lines; ++line) {
        const qint64 next = line + 1 < lines ? text.lineStart(line + 1) : text.send(Sci::SCI_GETLENGTH);
        if (next - start > limit)
            return line;
        start = next;
    }
    return -1;
}

bool LongLineView::settle()
{
    layout.applyExpected();
    const std::optional<long> scrolledFrom = std::exchange(offsetBefore, std::nullopt);
    if (!mayNeedView && !mayNeedControl)
        return shown;
    mayNeedView = mayNeedControl = false;
    const bool on = longestLineOver(threshold) >= 0;
    if (on && !shown && scrolledFrom)
        setOffset(double(*scrolledFrom));
    switchTo(on);
    return shown;
}

void LongLineView::switchTo(bool on)
{
    if (on == shown)
        return;
    shown = on;
    layout.forget();
    if (on) {
        setGeometry(control->viewport()->rect());
        layout.refresh();
        rememberX();
        show();
        raise();
        caretOn = true;
        if (const int period = int(text.send(Sci::SCI_GETCARETPERIOD)); period > 0)
            blinkTimer.start(period);
        updateScrollWidth();
        ensureVisible(caret());
    } else {
        hide();
        blinkTimer.stop();
        // The control measures its lines again as it shows them, in pixels.
        scrollScale = 1;
        text.send(Sci::SCI_SETSCROLLWIDTH, 1);
        text.send(Sci::SCI_SCROLLCARET);
        control->viewport()->update();
    }
}

qint64 LongLineView::positionAt(const QPoint &point)
{
    const qint64 row = point.y() < 0 ? -1 : point.y() / layout.lineHeight();
    const qint64 line = std::clamp<qint64>(text.send(Sci::SCI_GETFIRSTVISIBLELINE) + row, 0, text.lineCount() - 1);
    const double x = point.x() - double(text.send(Sci::SCI_GETMARGINLEFT)) + offset();
    return layout.nearestOnLine(line, x);
}

QPoint LongLineView::pointOf(qint64 pos)
{
    const double x = double(text.send(Sci::SCI_GETMARGINLEFT)) - offset() + layout.xOf(pos);
    return QPoint(int(LineLayout::pixelOf(x)), int((text.lineOf(pos) - text.send(Sci::SCI_GETFIRSTVISIBLELINE)) * layout.lineHeight()));
}

void LongLineView::rememberX()
{
    wantedX = layout.xOf(caret());
}

void LongLineView::updateScrollWidth()
{
    const double wide = layout.indexOf(text.lineOf(caret()))->width() + double(text.send(Sci::SCI_GETMARGINLEFT)) +
                        layout.averageCharWidth();
    // Past what the control's scroll can count, it counts several pixels a step.
    if (const double scale = std::ceil((wide + width()) / scrollUnits); scale > scrollScale) {
        const double now = offset();
        scrollScale = scale;
        text.send(Sci::SCI_SETSCROLLWIDTH, static_cast<unsigned long>(std::ceil(wide / scale)));
        setOffset(now);
    }
    // Half a screen ahead of the line, so that the scroll bar is not drawn again on every key typed at
    // its end (a third of a key's time).
    const long now = text.send(Sci::SCI_GETSCROLLWIDTH);
    if (wide / scrollScale > now)
        text.send(Sci::SCI_SETSCROLLWIDTH, static_cast<unsigned long>(std::ceil((wide + width() / 2) / scrollScale)));
}

double LongLineView::offset() const
{
    const long units = text.send(Sci::SCI_GETXOFFSET);
    // Moved by the scroll bar since it was set, the scroll is where the bar puts it.
    return units == offsetUnits ? exactOffset : double(units) * scrollScale;
}

void LongLineView::setOffset(double x)
{
    exactOffset = x;
    offsetUnits = std::lround(x / scrollScale);
    text.send(Sci::SCI_SETXOFFSET, static_cast<unsigned long>(offsetUnits));
}

bool LongLineView::scrollToShow(qint64 pos)
{
    const qint64 line = text.lineOf(pos);
    const qint64 first = text.send(Sci::SCI_GETFIRSTVISIBLELINE);
    const qint64 rows = std::max<long>(1, text.send(Sci::SCI_LINESONSCREEN));
    bool scrolled = true;
    if (line < first)
        text.send(Sci::SCI_SETFIRSTVISIBLELINE, static_cast<unsigned long>(line));
    else if (line >= first + rows)
        text.send(Sci::SCI_SETFIRSTVISIBLELINE, static_cast<unsigned long>(line - rows + 1));
    else
        scrolled = false;

    updateScrollWidth();
    // As the control does: a caret that leaves the view brings the text a slop's width along, or,
    // gone further than that, to just inside the side it left by.
    const double margin = double(text.send(Sci::SCI_GETMARGINLEFT)), right = width() - TextStyle::scrollEdge;
    const double x = layout.xOf(pos), current = offset();
    const auto outside = [&](double off) {
        const double screenX = LineLayout::pixelOf(margin + x - off);
        return screenX < margin || screenX > right;
    };
    double wanted = current;
    if (outside(current)) {
        const bool leftward = LineLayout::pixelOf(margin + x - current) < margin;
        wanted = leftward ? current - TextStyle::scrollSlop : current + TextStyle::scrollSlop;
        if (outside(wanted))
            wanted = leftward ? x + margin - TextStyle::scrollEdge : x + margin - right;
    }
    wanted = std::max(0.0, std::floor(wanted));
    if (wanted != current) {
        setOffset(wanted);
        scrolled = true;
    }
    return scrolled;
}

void LongLineView::ensureVisible(qint64 caretPos)
{
    const bool scrolled = scrollToShow(caretPos);
    caretOn = true;
    if (blinkTimer.isActive())
        blinkTimer.start();
    if (scrolled)
        update();
    else
        updateAround();
    tellCaret();
}

void LongLineView::tellCaret()
{
    // The control tells of a moved caret or selection as it paints, which it does not now: its
    // listeners, a screen reader among them, learn of it here instead.
    emit control->SCN_UPDATEUI(Sci::SC_UPDATE_SELECTION);
}

void LongLineView::showRange(qint64 secondary, qint64 primary)
{
    // The primary end wins where both do not fit.
    const bool first = scrollToShow(secondary);
    if (scrollToShow(primary) || first)
        update();
}

void LongLineView::replaceSelection(QByteArrayView utf8)
{
    typeText(utf8, true);
}

void LongLineView::updateRows(qint64 from, qint64 to)
{
    // A pixel above as well: the boxes of control characters reach into the line above.
    const qint64 first = text.send(Sci::SCI_GETFIRSTVISIBLELINE);
    const int lineHeight = layout.lineHeight();
    update(0, int((from - first) * lineHeight) - 1, width(), int((to - from + 1) * lineHeight) + 1);
}

void LongLineView::updateAround()
{
    // The lines of the caret and the selection, as they were drawn and as they are.
    const qint64 caretLine = text.lineOf(caret()), anchorLine = text.lineOf(anchor());
    const qint64 from = std::min(caretLine, anchorLine), to = std::max(caretLine, anchorLine);
    updateRows(std::min(from, drawnFrom), std::max(to, drawnTo));
    drawnFrom = from;
    drawnTo = to;
}

void LongLineView::select(qint64 anchorPos, qint64 caretPos)
{
    // Through no selection between the old one and this: the control would make that one the X11
    // primary selection (a click would put the text from the old caret there).
    text.send(Sci::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(anchorPos));
    if (caretPos != anchorPos)
        text.send(Sci::SCI_SETCURRENTPOS, static_cast<unsigned long>(caretPos));
    rememberX();
    ensureVisible(caretPos);
}

void LongLineView::selectShown(qint64 anchorPos, qint64 caretPos)
{
    select(anchorPos, caretPos);
    if (anchorPos == caretPos || text.lineOf(anchorPos) != text.lineOf(caretPos))
        return;
    // The caret stays in view; the anchor comes as near as that allows.
    const double margin = double(text.send(Sci::SCI_GETMARGINLEFT)), right = width() - TextStyle::scrollEdge;
    const double anchorX = layout.xOf(anchorPos), caretX = layout.xOf(caretPos);
    const double current = offset();
    double wanted = current;
    if (anchorX < current)
        wanted = std::max(anchorX, caretX + margin - right);
    else if (margin + anchorX - current > right)
        wanted = std::min(anchorX + margin - right, caretX);
    wanted = std::max(0.0, std::floor(wanted));
    if (wanted != current) {
        setOffset(wanted);
        update();
    }
}

void LongLineView::undo()
{
    runCommand(Sci::SCI_UNDO);
}

void LongLineView::redo()
{
    runCommand(Sci::SCI_REDO);
}

void LongLineView::markSelection(qint64 start, qint64 end)
{
    // Neither message scrolls nor lays out; the view draws the selection the control keeps.
    text.send(Sci::SCI_SETSELECTIONSTART, static_cast<unsigned long>(start));
    text.send(Sci::SCI_SETSELECTIONEND, static_cast<unsigned long>(end));
    update();
}

QVariant LongLineView::inputMethodQuery(Qt::InputMethodQuery query)
{
    const qint64 at = caret();
    if (query == Qt::ImCursorRectangle)
        return QRect(pointOf(at), QSize(int(std::max<long>(1, text.send(Sci::SCI_GETCARETWIDTH))), layout.lineHeight()));
    // The control gives the whole paragraph around the caret, megabytes on a long line, on every
    // question: the stretch of the caret's line a few hundred characters either side is enough to go
    // on from.
    if (query == Qt::ImSurroundingText || query == Qt::ImCursorPosition || query == Qt::ImAnchorPosition) {
        const qint64 line = text.lineOf(at);
        const qint64 start = text.lineStart(line), end = text.lineEnd(line);
        // The start of the character at pos, within the line.
        const auto boundary = [&](qint64 pos) {
            return pos <= start ? start : pos >= end ? end : text.positionBefore(pos + 1);
        };
        const qint64 from = boundary(at - 1024), to = boundary(at + 1024);
        const QByteArrayView around = range(from, to - from);
        if (query == Qt::ImSurroundingText)
            return QString::fromUtf8(around);
        const qint64 pos = std::clamp(query == Qt::ImCursorPosition ? at : anchor(), from, to);
        return int(QString::fromUtf8(around.first(pos - from)).size());
    }
    return {};
}

void LongLineView::runCommand(unsigned int message)
{
    emit controlLaysOut();
    const double before = offset();
    text.send(message);
    if (!settle())
        return;
    setOffset(before);
    rememberX();
    ensureVisible(caret());
}

void LongLineView::moveTo(qint64 caretPos, bool extend)
{
    if (extend)
        text.send(Sci::SCI_SETCURRENTPOS, static_cast<unsigned long>(caretPos));
    else
        text.send(Sci::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(caretPos));
    ensureVisible(caretPos);
}

void LongLineView::replace(qint64 start, qint64 end, QByteArrayView utf8, bool grouped)
{
    const qint64 lines = text.lineCount();
    // Deleting beside a caret with nothing selected leaves the selection empty: the control is not
    // asked to set it, which would tell every listener of a change of the selection.
    const bool quiet = text.send(Sci::SCI_GETSELECTIONEMPTY) && (caret() == start || caret() == end);
    if (grouped)
        text.send(Sci::SCI_BEGINUNDOACTION);
    // The caret moves back with a deletion before it.
    if (end > start)
        text.send(Sci::SCI_DELETERANGE, static_cast<unsigned long>(start), static_cast<long>(end - start));
    // At the caret, so that consecutive keys make one step to undo, as typed into the control.
    if (!utf8.isEmpty()) {
        if (caret() != start || !text.send(Sci::SCI_GETSELECTIONEMPTY))
            text.send(Sci::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(start));
        text.sendText(Sci::SCI_ADDTEXT, static_cast<unsigned long>(utf8.size()), utf8.data());
    } else if (!quiet) {
        text.send(Sci::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(start));
    }
    if (grouped)
        text.send(Sci::SCI_ENDUNDOACTION);
    if (!settle())
        return;
    // The lines below move up or down.
    if (text.lineCount() != lines)
        update();
    rememberX();
    ensureVisible(caret());
}

void LongLineView::typeText(QByteArrayView utf8, bool grouped)
{
    const qint64 from = text.send(Sci::SCI_GETSELECTIONSTART), to = text.send(Sci::SCI_GETSELECTIONEND);
    // Like the control, a selection replaced is one step of its own.
    replace(from, to, utf8, grouped || to > from);
}

void LongLineView::inputMethod(QInputMethodEvent *event)
{
    if (text.send(Sci::SCI_GETREADONLY))
        return;
    endComposition();
    if (!event->commitString().isEmpty()) {
        typeText(event->commitString().toUtf8(), false);
        if (shown)
            rememberX();
        return;
    }
    const QString composed = event->preeditString();
    if (composed.isEmpty()) {
        tellCaret();
        return;
    }
    // As the control composes: over the selection, which goes first as a step of its own; the text
    // with the mark the control draws under it, the caret where the input method puts it (at the start
    // unless it says).
    removeSelection();
    const QByteArray utf8 = composed.toUtf8();
    const qint64 start = caret();
    text.send(Sci::SCI_SETUNDOCOLLECTION, 0);
    text.sendText(Sci::SCI_ADDTEXT, static_cast<unsigned long>(utf8.size()), utf8.constData());
    text.send(Sci::SCI_SETUNDOCOLLECTION, 1);
    qsizetype before = 0;
    for (const QInputMethodEvent::Attribute &attribute : event->attributes())
        if (attribute.type == QInputMethodEvent::Cursor)
            before = std::clamp<qsizetype>(attribute.start, 0, composed.size());
    // The control marks every composed character with its last indicator of the input method.
    composition = LongLinePainter::Composition {start, utf8.size(), ControlText::colourOf(text.send(Sci::SCI_INDICGETFORE, Sci::INDIC_IME_MAX))};
    if (!settle())
        return;
    select(start + composed.first(before).toUtf8().size(), start + composed.first(before).toUtf8().size());
}

void LongLineView::endComposition()
{
    if (!composition)
        return;
    const LongLinePainter::Composition ended = *std::exchange(composition, std::nullopt);
    text.send(Sci::SCI_SETUNDOCOLLECTION, 0);
    text.send(Sci::SCI_DELETERANGE, static_cast<unsigned long>(ended.start), static_cast<long>(ended.length));
    text.send(Sci::SCI_SETUNDOCOLLECTION, 1);
    text.send(Sci::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(ended.start));
    settle();
}

void LongLineView::cut()
{
    if (text.send(Sci::SCI_GETSELECTIONEMPTY))
        return;
    text.send(Sci::SCI_COPY);
    removeSelection();
}

void LongLineView::removeSelection()
{
    const qint64 from = text.send(Sci::SCI_GETSELECTIONSTART), to = text.send(Sci::SCI_GETSELECTIONEND);
    if (to > from)
        replace(from, to, {}, true);
}

void LongLineView::paste()
{
    pasteFrom(QClipboard::Clipboard);
}

void LongLineView::pasteFrom(QClipboard::Mode mode)
{
    const QString pasted = QApplication::clipboard()->text(mode);
    if (!pasted.isEmpty())
        typeText(text.withOwnLineBreaks(pasted), true);
}

bool LongLineView::isBlank(qint64 pos) const
{
    const QByteArrayView bytes = range(pos, std::min<qint64>(4, text.send(Sci::SCI_GETLENGTH) - pos));
    if (bytes.isEmpty())
        return false;
    const unsigned char b = static_cast<unsigned char>(bytes[0]);
    if (b < 0x80)
        return b == ' ' || (b < 0x20 && b != '\n' && b != '\r');
    const WidthIndex::Character c = WidthIndex::decode(bytes, 0);
    return c.code < 0x110000 && QChar::category(c.code) == QChar::Separator_Space;
}

qint64 LongLineView::wordRight(qint64 pos) const
{
    // Over the run the caret is in, then over the blanks after it.
    pos = text.send(Sci::SCI_WORDENDPOSITION, static_cast<unsigned long>(pos), 0);
    if (isBlank(pos))
        pos = text.send(Sci::SCI_WORDENDPOSITION, static_cast<unsigned long>(pos), 0);
    return pos;
}

qint64 LongLineView::wordLeft(qint64 pos) const
{
    // Over the blanks before the caret, then over the run before them.
    const qint64 before = text.send(Sci::SCI_POSITIONBEFORE, static_cast<unsigned long>(pos));
    if (before < pos && isBlank(before))
        pos = text.send(Sci::SCI_WORDSTARTPOSITION, static_cast<unsigned long>(pos), 0);
    if (pos > 0)
        pos = text.send(Sci::SCI_WORDSTARTPOSITION, static_cast<unsigned long>(pos), 0);
    return pos;
}

void LongLineView::lineMove(int direction, bool extend)
{
    const qint64 target = text.lineOf(caret()) + direction;
    // Up from the first line goes to its start.
    if (target < 0)
        moveTo(0, extend);
    else if (target >= text.lineCount())
        moveTo(text.send(Sci::SCI_GETLENGTH), extend);
    else
        moveTo(layout.nearestOnLine(target, wantedX), extend);
}

void LongLineView::pageMove(int direction, bool extend)
{
    const qint64 rows = std::max<long>(1, text.send(Sci::SCI_LINESONSCREEN) - 1);
    const qint64 top = text.send(Sci::SCI_GETFIRSTVISIBLELINE);
    const qint64 lastTop = std::max<qint64>(0, text.lineCount() - text.send(Sci::SCI_LINESONSCREEN));
    const qint64 newTop = std::clamp<qint64>(top + direction * rows, 0, lastTop);
    const qint64 target = text.lineOf(caret()) + direction * rows;
    const qint64 pos = target >= text.lineCount() ? text.send(Sci::SCI_GETLENGTH)
                                             : layout.nearestOnLine(std::max<qint64>(target, 0), wantedX);
    if (newTop != top)
        text.send(Sci::SCI_SETFIRSTVISIBLELINE, static_cast<unsigned long>(newTop));
    moveTo(pos, extend);
}

bool LongLineView::key(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool shift = modifiers.testFlag(Qt::ShiftModifier), ctrl = modifiers.testFlag(Qt::ControlModifier);
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    const qint64 at = caret();
    const qint64 selFrom = text.send(Sci::SCI_GETSELECTIONSTART), selTo = text.send(Sci::SCI_GETSELECTIONEND);
    const bool empty = selFrom == selTo;
    const Qt::KeyboardModifiers moveModifiers = modifiers & ~(Qt::ShiftModifier | Qt::ControlModifier);
    bool horizontal = true;
    switch (moveModifiers == Qt::NoModifier ? event->key() : 0) {
    case Qt::Key_Left:
        if (ctrl)
            moveTo(wordLeft(at), shift);
        else
            moveTo(empty || shift ? text.send(Sci::SCI_POSITIONBEFORE, static_cast<unsigned long>(at)) : selFrom, shift);
        break;
    case Qt::Key_Right:
        if (ctrl)
            moveTo(wordRight(at), shift);
        else
            moveTo(empty || shift ? text.send(Sci::SCI_POSITIONAFTER, static_cast<unsigned long>(at)) : selTo, shift);
        break;
    case Qt::Key_Home:
        moveTo(ctrl ? 0 : text.lineStart(text.lineOf(at)), shift);
        break;
    case Qt::Key_End:
        moveTo(ctrl ? text.send(Sci::SCI_GETLENGTH) : text.lineEnd(text.lineOf(at)), shift);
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
            replace(wordLeft(at), at, {}, false);
        } else if (ctrl) {
            return false;
        } else if (!empty) {
            replace(selFrom, selTo, {}, true);
        } else if (at > 0) {
            replace(text.send(Sci::SCI_POSITIONBEFORE, static_cast<unsigned long>(at)), at, {}, false);
        }
        break;
    case Qt::Key_Delete:
        if (ctrl || shift)
            return false;
        if (!empty)
            replace(selFrom, selTo, {}, true);
        else if (at < text.send(Sci::SCI_GETLENGTH))
            replace(at, text.send(Sci::SCI_POSITIONAFTER, static_cast<unsigned long>(at)), {}, false);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        if (ctrl)
            return false;
        typeText(text.lineBreak(), false);
        break;
    }
    case Qt::Key_Tab:
        if (ctrl || shift)
            return false;
        typeText("\t", true);
        break;
    case Qt::Key_Y:
        if (!ctrl || shift)
            return typeKey(event, ctrl, alt);
        runCommand(Sci::SCI_REDO);
        return true;
    default:
        return typeKey(event, ctrl, alt);
    }
    if (horizontal && shown)
        rememberX();
    return true;
}

bool LongLineView::typeKey(QKeyEvent *event, bool ctrl, bool alt)
{
    // Ctrl with Alt is AltGr on some keyboards.
    const QString typed = event->text();
    if (typed.isEmpty() || (ctrl && !alt) || event->modifiers().testFlag(Qt::MetaModifier))
        return false;
    for (QChar c : typed)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    typeText(typed.toUtf8(), false);
    if (shown)
        rememberX();
    return true;
}

void LongLineView::blink()
{
    // At the control's rate, which may change meanwhile; none keeps the caret on.
    const int period = int(text.send(Sci::SCI_GETCARETPERIOD));
    caretOn = period <= 0 || !caretOn;
    if (period <= 0)
        blinkTimer.stop();
    else if (blinkTimer.interval() != period)
        blinkTimer.start(period);
    const qint64 line = text.lineOf(caret());
    updateRows(line, line);
}

bool LongLineView::eventFilter(QObject *watched, QEvent *event)
{
    // Only this widget and its parent, the viewport, are touched here: the control sends events also
    // while it is destroyed.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    if (watched == control && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        caretOn = true;
        update();
    }
    return false;
}

void LongLineView::mousePressEvent(QMouseEvent *event)
{
    // Any button takes the focus, as on the control; the right one then only opens the popup menu.
    control->setFocus(Qt::MouseFocusReason);
    event->accept();
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::MiddleButton) {
        // The X11 primary selection goes in at the click.
        if (!QApplication::clipboard()->supportsSelection())
            return;
        const qint64 pos = positionAt(point);
        select(pos, pos);
        pasteFrom(QClipboard::Selection);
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

void LongLineView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    control->setFocus(Qt::MouseFocusReason);
    buttonDown(event->position().toPoint(), true, event->modifiers().testFlag(Qt::ShiftModifier));
    tripleClickAt = event->globalPosition().toPoint();
    tripleClick.start();
}

void LongLineView::buttonDown(const QPoint &point, bool series, bool shift)
{
    const qint64 pos = positionAt(point);
    dragDrop = DragDrop::None;
    pressedAt = heldPoint = point;
    captured = true;
    // As on the control: the button held with the pointer outside goes on selecting and scrolling.
    autoScroll.start();
    if (shift)
        select(anchor(), pos);
    if (series) {
        // The second click selects a word, the third the whole line, a fourth nothing.
        text.send(Sci::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(pos));
        if (unit == Unit::Character) {
            unit = Unit::Word;
        } else if (unit == Unit::Word) {
            unit = Unit::Line;
        } else {
            unit = Unit::Character;
            originalAnchor = caret();
        }
        if (unit == Unit::Word) {
            // The word under the pointer; past the end of a line, the word before it.
            const qint64 at = caret() == originalAnchor ? characterAt(point) : originalAnchor;
            const qint64 line = text.lineOf(at);
            if (caret() >= originalAnchor && at < text.lineEnd(line)) {
                wordStart = text.send(Sci::SCI_WORDSTARTPOSITION, static_cast<unsigned long>(text.send(Sci::SCI_POSITIONAFTER, static_cast<unsigned long>(at))), 0);
                wordEnd = text.send(Sci::SCI_WORDENDPOSITION, static_cast<unsigned long>(at), 0);
            } else if (at > text.lineStart(line)) {
                wordStart = text.send(Sci::SCI_WORDSTARTPOSITION, static_cast<unsigned long>(at), 0);
                wordEnd = text.send(Sci::SCI_WORDENDPOSITION, static_cast<unsigned long>(wordStart), 0);
            } else {
                wordStart = wordEnd = at;
            }
            wordInitialCaret = caret();
            selectWords(wordInitialCaret);
        } else if (unit == Unit::Line) {
            lineAnchor = pos;
            selectLines(pos, lineAnchor);
        } else {
            select(caret(), caret());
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
        select(pos, pos);
    unit = Unit::Character;
    originalAnchor = caret();
}

qint64 LongLineView::characterAt(const QPoint &point)
{
    const qint64 row = std::max(0, point.y()) / layout.lineHeight();
    const qint64 line = std::clamp<qint64>(text.send(Sci::SCI_GETFIRSTVISIBLELINE) + row, 0, text.lineCount() - 1);
    const double x = point.x() - double(text.send(Sci::SCI_GETMARGINLEFT)) + offset();
    return layout.characterOnLine(line, x);
}

bool LongLineView::pointInSelection(const QPoint &point)
{
    const qint64 pos = characterAt(point);
    const qint64 from = text.send(Sci::SCI_GETSELECTIONSTART), to = text.send(Sci::SCI_GETSELECTIONEND);
    if (pos < from || pos > to)
        return false;
    // Not beside its ends.
    const int x = pointOf(pos).x();
    return !(pos == from && point.x() < x) && !(pos == to && point.x() > x);
}

void LongLineView::selectWords(qint64 pos)
{
    if (pos < wordStart) {
        // Back to the start of the word at pos; not over a line end, so that empty lines count one by one.
        if (pos != text.lineEnd(text.lineOf(pos)))
            pos = text.send(Sci::SCI_WORDSTARTPOSITION, static_cast<unsigned long>(text.send(Sci::SCI_POSITIONAFTER, static_cast<unsigned long>(pos))), 0);
        select(wordEnd, pos);
    } else if (pos > wordEnd) {
        // On to the end of the word before pos.
        if (pos > text.lineStart(text.lineOf(pos)))
            pos = text.send(Sci::SCI_WORDENDPOSITION, static_cast<unsigned long>(text.send(Sci::SCI_POSITIONBEFORE, static_cast<unsigned long>(pos))), 0);
        select(wordStart, pos);
    } else if (pos >= originalAnchor) {
        select(wordStart, wordEnd);
    } else {
        select(wordEnd, wordStart);
    }
}

void LongLineView::selectLines(qint64 pos, qint64 fromPos)
{
    // Whole lines with their line breaks, from the line pressed to the line of pos.
    const qint64 line = text.lineOf(pos), fromLine = text.lineOf(fromPos);
    const auto startOf = [this](qint64 l) { return l < text.lineCount() ? text.lineStart(l) : text.send(Sci::SCI_GETLENGTH); };
    if (fromPos <= pos)
        select(startOf(fromLine), startOf(line + 1));
    else
        select(startOf(fromLine + 1), startOf(line));
}

void LongLineView::mouseMoveEvent(QMouseEvent *event)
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

void LongLineView::heldAt(const QPoint &point)
{
    heldPoint = point;
    const qint64 pos = positionAt(point);
    if (unit == Unit::Word) {
        // Not before the pointer has left the position of the double click.
        if (pos != wordInitialCaret) {
            wordInitialCaret = -1;
            selectWords(pos);
        }
    } else if (unit == Unit::Line) {
        selectLines(pos, lineAnchor);
    } else if (pos != caret()) {
        select(anchor(), pos);
    }
}

void LongLineView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const qint64 pos = positionAt(event->position().toPoint());
    if (dragDrop == DragDrop::Pending) {
        dragDrop = DragDrop::None;
        select(pos, pos);
        unit = Unit::Character;
        originalAnchor = pos;
    } else if (captured && unit == Unit::Character && pos != caret()) {
        select(anchor(), pos);
    }
    captured = false;
    autoScroll.stop();
}

void LongLineView::startDrag()
{
    dragDrop = DragDrop::Dragging;
    captured = false;
    autoScroll.stop();
    const qint64 from = text.send(Sci::SCI_GETSELECTIONSTART), to = text.send(Sci::SCI_GETSELECTIONEND);
    auto *data = new QMimeData;
    data->setText(QString::fromUtf8(range(from, to - from)));
    // Qt owns the drag once it has run.
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    const Qt::DropAction action = drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    // Moved somewhere else, the text goes from here; dropped here, the drop has moved it.
    if (action == Qt::MoveAction && drag->target() != this)
        removeSelection();
    setDropCaret(std::nullopt);
    dragDrop = DragDrop::None;
}

void LongLineView::setDropCaret(std::optional<qint64> pos)
{
    if (pos == dropCaret)
        return;
    if (dropCaret && *dropCaret <= text.send(Sci::SCI_GETLENGTH))
        updateRows(text.lineOf(*dropCaret), text.lineOf(*dropCaret));
    dropCaret = pos;
    if (pos) {
        ensureVisible(*pos);
        updateRows(text.lineOf(*pos), text.lineOf(*pos));
    }
}

void LongLineView::dragEnterEvent(QDragEnterEvent *event)
{
    dragMoveEvent(event);
}

void LongLineView::dragMoveEvent(QDragMoveEvent *event)
{
    if (text.send(Sci::SCI_GETREADONLY) || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    setDropCaret(positionAt(event->position().toPoint()));
    event->acceptProposedAction();
}

void LongLineView::dragLeaveEvent(QDragLeaveEvent *)
{
    setDropCaret(std::nullopt);
}

void LongLineView::dropEvent(QDropEvent *event)
{
    if (text.send(Sci::SCI_GETREADONLY) || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    const qint64 at = dropCaret ? *dropCaret : positionAt(event->position().toPoint());
    // As on the control, a drop from elsewhere leaves the caret drawn where the text went in, until
    // the next click.
    dropText(at, text.withOwnLineBreaks(event->mimeData()->text()), event->dropAction() == Qt::MoveAction);
}

void LongLineView::dropText(qint64 position, const QByteArray &utf8, bool moving)
{
    // Dropped on the selection it came from, a move changes nothing and the caret goes there; a
    // copy goes in on either of its ends.
    const bool fromHere = dragDrop == DragDrop::Dragging;
    const qint64 from = text.send(Sci::SCI_GETSELECTIONSTART), to = text.send(Sci::SCI_GETSELECTIONEND);
    const bool onSelection = position >= from && position <= to;
    const bool onEdge = position == from || position == to;
    if (fromHere && onSelection && !(onEdge && !moving)) {
        select(position, position);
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
    if (settle()) {
        rememberX();
        update();
        tellCaret();
    }
}

void LongLineView::wheelEvent(QWheelEvent *event)
{
    // To the control's scroll bars, as the control sends it: they step as over a short line.
    const QPoint turn = event->angleDelta();
    QScrollBar *bar = std::abs(turn.x()) > std::abs(turn.y()) ? control->horizontalScrollBar() : control->verticalScrollBar();
    QCoreApplication::sendEvent(bar, event);
}

void LongLineView::paintEvent(QPaintEvent *event)
{
    layout.applyExpected();
    layout.refresh();
    const TextStyle style = TextStyle::shownBy(text, control->palette());
    QPainter painter(this);
    painter.fillRect(rect(), style.paper);
    LongLinePainter::Frame frame;
    frame.left = double(text.send(Sci::SCI_GETMARGINLEFT)) - offset();
    frame.width = width();
    frame.firstLine = text.send(Sci::SCI_GETFIRSTVISIBLELINE);
    frame.selectionStart = selectionStart();
    frame.selectionEnd = selectionEnd();
    frame.primary = primary;
    // While something is dragged over the view, where it would go is the only caret drawn.
    frame.caret = dropCaret ? *dropCaret : control->hasFocus() && caretOn ? caret() : -1;
    frame.caretWidth = int(std::max<long>(1, text.send(Sci::SCI_GETCARETWIDTH)));
    frame.composition = composition;
    // Nothing is drawn in the control's margin on the right.
    painter.setClipRect(QRect(0, 0, width() - int(text.send(Sci::SCI_GETMARGINRIGHT)), height()));
    LongLinePainter(text, layout, style).paint(painter, event->rect(), frame);
    emit painted();
}
