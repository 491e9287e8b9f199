#include "editor/LongLineView.h"

#include "editor/LongLinePainter.h"
#include "editor/TextStyle.h"

#include <QApplication>
#include <QClipboard>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <Qsci/qsciscintillabase.h>

#include <algorithm>
#include <cmath>

using Sci = QsciScintillaBase;

LongLineView::LongLineView(QsciScintillaBase *control_)
    : QWidget(control_->viewport()), TextView(control_), control(control_),
      layout(text, [this](const LineLayout::Applied &applied) { edited(applied); }), input(*this, control_)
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
    // The control's own rule for the colour of its selection: its own while this program holds the
    // primary selection, grey while another one does.
    connect(control, &QsciScintillaBase::QSCN_SELCHANGED, this, [this](bool selected) {
        if (QApplication::clipboard()->supportsSelection())
            primary = selected;
        // A selection the control made by a command of its own (Select All) is drawn where it
        // changed, and told, once the command is done; what the view does itself it draws and tells
        // on its own.
        if (shown && !selectionCheckDue) {
            selectionCheckDue = true;
            QMetaObject::invokeMethod(this, [this] {
                selectionCheckDue = false;
                if (shown && (caret() != shownCaret || anchor() != shownAnchor)) {
                    updateChanged();
                    tellCaret();
                }
            }, Qt::QueuedConnection);
        }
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
    input.textChanging();
    // The text is still as it was before this change, and already holds the one before it.
    layout.applyExpected();
    // What was drawn moves with the text (what the change covers is drawn again below).
    const auto moved = [&](qint64 pos) {
        if (type & Sci::SC_MOD_BEFOREINSERT)
            return pos > position ? pos + length : pos;
        return pos >= position + length ? pos - length : std::min<qint64>(pos, position);
    };
    shownCaret = moved(shownCaret);
    shownAnchor = moved(shownAnchor);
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
    if (!shown && !mayNeedView)
        mayNeedView = text.hasLineLongerThan(applied.edit.line, text.lineOf(position + applied.edit.inserted), threshold);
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
        shownCaret = caret();
        shownAnchor = anchor();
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

qint64 LongLineView::positionInColumn(qint64 line)
{
    return layout.nearestOnLine(line, wantedX);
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
    updateChanged();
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

void LongLineView::updateCaretAt(qint64 pos)
{
    const qint64 line = text.lineOf(pos), row = line - text.send(Sci::SCI_GETFIRSTVISIBLELINE);
    if (row < 0 || row * layout.lineHeight() >= height())
        return;
    // A pixel either side: the caret's pixel is rounded from half a pixel before its position.
    const double left = double(text.send(Sci::SCI_GETMARGINLEFT)) - offset();
    const double x = std::clamp(LineLayout::caretPixel(left, layout.xOf(pos)), -8.0, double(width()) + 8);
    const int caretWidth = int(std::max<long>(1, text.send(Sci::SCI_GETCARETWIDTH)));
    update(QRect(int(x) - 1, int(row * layout.lineHeight()), caretWidth + 2, layout.lineHeight()));
}

void LongLineView::updateStretch(qint64 from, qint64 to)
{
    if (from >= to)
        return;
    const qint64 line = text.lineOf(from), first = text.send(Sci::SCI_GETFIRSTVISIBLELINE);
    const qint64 rows = height() / layout.lineHeight() + 1;
    if (text.lineOf(to) != line || to > text.lineEnd(line)) {
        updateRows(std::max(line, first), std::min(text.lineOf(to), first + rows));
        return;
    }
    if (line < first || line > first + rows)
        return;
    // Only what is on screen is measured: the ends of the stretch there.
    const double left = double(text.send(Sci::SCI_GETMARGINLEFT)) - offset();
    const qint64 shownFrom = layout.characterOnLine(line, -left), shownTo = layout.characterOnLine(line, width() - left);
    if (to <= shownFrom || from > shownTo)
        return;
    // A character's width either side, for what a glyph draws beyond its own.
    const double slack = layout.averageCharWidth();
    const int x = from <= shownFrom ? 0 : int(std::max(0.0, LineLayout::pixelOf(left + layout.xOf(from) - slack)));
    const int right = to > shownTo ? width() : int(std::min(double(width()), std::ceil(left + layout.xOf(to) + slack)));
    // A pixel above as well: the boxes of control characters reach into the line above.
    update(QRect(x, int((line - first) * layout.lineHeight()) - 1, right - x + 1, layout.lineHeight() + 1));
}

void LongLineView::updateChanged()
{
    const qint64 caretNow = caret(), anchorNow = anchor();
    // The caret as it was, and as it is, which comes back on if it was blinked off.
    updateCaretAt(shownCaret);
    updateCaretAt(caretNow);
    // Of the selection, what lies between its old and new starts and between its old and new ends.
    const qint64 oldFrom = std::min(shownCaret, shownAnchor), oldTo = std::max(shownCaret, shownAnchor);
    const qint64 from = std::min(caretNow, anchorNow), to = std::max(caretNow, anchorNow);
    if (oldFrom == oldTo || from == to) {
        updateStretch(oldFrom, oldTo);
        updateStretch(from, to);
    } else {
        updateStretch(std::min(oldFrom, from), std::max(oldFrom, from));
        updateStretch(std::min(oldTo, to), std::max(oldTo, to));
    }
    shownCaret = caretNow;
    shownAnchor = anchorNow;
}

void LongLineView::setSelection(qint64 anchorPos, qint64 caretPos)
{
    // The control marks every row from the old caret to the new one to be painted, which here is the
    // view's to paint again; its marks are dropped (and only those, as no paint runs meanwhile).
    QWidget *viewport = control->viewport();
    const bool wasDisabled = viewport->testAttribute(Qt::WA_UpdatesDisabled);
    viewport->setAttribute(Qt::WA_UpdatesDisabled, true);
    // Through no selection between the old one and this: the control would make that one the X11
    // primary selection (a click would put the text from the old caret there).
    if (anchorPos == caretPos || anchorPos != anchor())
        text.send(Sci::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(anchorPos));
    if (caretPos != anchorPos)
        text.send(Sci::SCI_SETCURRENTPOS, static_cast<unsigned long>(caretPos));
    viewport->setAttribute(Qt::WA_UpdatesDisabled, wasDisabled);
}

void LongLineView::select(qint64 anchorPos, qint64 caretPos)
{
    setSelection(anchorPos, caretPos);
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
    updateChanged();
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
    setSelection(extend ? anchor() : caretPos, caretPos);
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








void LongLineView::blink()
{
    // At the control's rate, which may change meanwhile; none keeps the caret on.
    const int period = int(text.send(Sci::SCI_GETCARETPERIOD));
    caretOn = period <= 0 || !caretOn;
    if (period <= 0)
        blinkTimer.stop();
    else if (blinkTimer.interval() != period)
        blinkTimer.start(period);
    updateCaretAt(caret());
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




qint64 LongLineView::characterAt(const QPoint &point)
{
    const qint64 row = std::max(0, point.y()) / layout.lineHeight();
    const qint64 line = std::clamp<qint64>(text.send(Sci::SCI_GETFIRSTVISIBLELINE) + row, 0, text.lineCount() - 1);
    const double x = point.x() - double(text.send(Sci::SCI_GETMARGINLEFT)) + offset();
    return layout.characterOnLine(line, x);
}















bool LongLineView::key(QKeyEvent *event)
{
    return input.key(event);
}

void LongLineView::inputMethod(QInputMethodEvent *event)
{
    input.inputMethod(event);
}

void LongLineView::mousePressEvent(QMouseEvent *event)
{
    input.press(event);
}

void LongLineView::mouseDoubleClickEvent(QMouseEvent *event)
{
    input.doubleClick(event);
}

void LongLineView::mouseMoveEvent(QMouseEvent *event)
{
    input.move(event);
}

void LongLineView::mouseReleaseEvent(QMouseEvent *event)
{
    input.release(event);
}

void LongLineView::dragEnterEvent(QDragEnterEvent *event)
{
    input.dragEnter(event);
}

void LongLineView::dragMoveEvent(QDragMoveEvent *event)
{
    input.dragMove(event);
}

void LongLineView::dragLeaveEvent(QDragLeaveEvent *)
{
    input.dragLeave();
}

void LongLineView::dropEvent(QDropEvent *event)
{
    input.drop(event);
}

void LongLineView::wheelEvent(QWheelEvent *event)
{
    input.wheel(event);
}

void LongLineView::paintEvent(QPaintEvent *event)
{
    layout.applyExpected();
    layout.refresh();
    const TextStyle style = TextStyle::shownBy(text, control->palette());
    QPainter painter(this);
    LongLinePainter::Frame frame;
    frame.left = double(text.send(Sci::SCI_GETMARGINLEFT)) - offset();
    frame.width = width();
    frame.firstLine = text.send(Sci::SCI_GETFIRSTVISIBLELINE);
    frame.selectionStart = selectionStart();
    frame.selectionEnd = selectionEnd();
    frame.primary = primary;
    // While something is dragged over the view, where it would go is the only caret drawn.
    frame.caret = input.dropCaret() ? *input.dropCaret() : control->hasFocus() && caretOn ? caret() : -1;
    frame.caretWidth = int(std::max<long>(1, text.send(Sci::SCI_GETCARETWIDTH)));
    frame.composition = input.composing();
    // Nothing is drawn in the control's margin on the right.
    const QRect textArea(0, 0, width() - int(text.send(Sci::SCI_GETMARGINRIGHT)), height());
    LongLinePainter lines(text, layout, style);
    // Each of the areas asked for on its own, as a paint of the whole view draws it: they do not
    // overlap, so no pixel is drawn twice.
    for (const QRect &area : event->region()) {
        painter.setClipRect(area);
        painter.fillRect(area, style.paper);
        painter.setClipRect(area & textArea);
        lines.paint(painter, area, frame);
    }
    emit painted();
}
