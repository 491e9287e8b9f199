#pragma once

#include "editor/LineLayout.h"
#include "editor/LongLineInput.h"
#include "editor/LongLinePainter.h"
#include "editor/TextView.h"

#include <QByteArrayView>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFont>
#include <QHash>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QInputMethodEvent;
class QKeyEvent;
class QPainter;
class QsciScintillaBase;

// Shows a text with a line the control cannot lay out in time (longer than threshold bytes) in place
// of the control's own drawing: it lies over the control's viewport, lays out only the stretch of each
// line that is on screen, and turns points into positions and back. The control keeps the text, the
// undo history, the selection, the scroll bars and every command on the text; the view moves its caret
// and edits through the control's messages that neither lay out nor scroll. Its parts: the layout
// (LineLayout), the painter (LongLinePainter) drawing in the text's style (TextStyle), and the input
// (LongLineInput); the view itself takes over from the control and gives the text back, keeps the
// horizontal scroll, blinks the caret and answers what TextView asks.
class LongLineView : public QWidget, public TextView, private LongLineInput::View
{
    Q_OBJECT

public:
    // Typing at the end of a line cost the control 1.1 ms a key at 64 KB, 3.8 ms at 128 KB and 7.5 ms
    // at 500 KB, against 0.15 ms for the view at 256 KB and at 500 KB alike (measured).
    static constexpr qint64 threshold = 64 * 1024;

    explicit LongLineView(QsciScintillaBase *control);

    // Takes over from the control, or leaves the text to it again, after the changes since the last
    // call; true while the view shows the text.
    bool settle() override;
    bool active() const override { return shown; }

    // What TextView asks, answered without the control laying out a line.
    void select(qint64 anchor, qint64 caret) override;
    void selectShown(qint64 anchor, qint64 caret) override;
    void markSelection(qint64 start, qint64 end) override;
    void replaceSelection(QByteArrayView utf8) override;
    QPoint pointOf(qint64 pos) override;
    qint64 positionAt(const QPoint &point) override;
    void showRange(qint64 secondary, qint64 primary) override;
    // A key of the control's own (typing, editing, moving the caret); false for any other.
    bool key(QKeyEvent *event) override;
    // Text from an input method: what it commits goes in as typed; what it composes shows at the
    // caret, in the text but not in its history, until the next event of the input method takes its
    // place.
    void inputMethod(QInputMethodEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) override;
    // The control's own history: the view then draws what it changed and scrolls to the caret as
    // after its own moves, from where the text was before.
    void undo() override;
    void redo() override;
    void cut() override;
    void paste() override;
    void removeSelection() override;
    // The view paints itself over the viewport; the control paints nothing.
    void paint(QPaintEvent *) override {}

signals:
    void painted();
    // The control is about to lay out the caret's line itself.
    void controlLaysOut();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Runs a command of the control's own history.
    void runCommand(unsigned int message);

    // What a change does to the view: the notices come before it.
    void noticeChange(int position, int type, int length);
    void switchTo(bool on);
    qint64 longestLineOver(qint64 limit) const;

    // The document x the caret keeps when it moves up and down.
    void rememberX() override;
    qint64 positionInColumn(qint64 line) override;
    QWidget &widget() override { return *this; }

    // Edits the control's text, one undo step when grouped; the caret ends at caret.
    void replace(qint64 start, qint64 end, QByteArrayView utf8, bool grouped) override;
    void typeText(QByteArrayView utf8, bool grouped) override;
    // The clipboard's text (or the X11 primary selection's) in place of the selection.
    void pasteFrom(QClipboard::Mode mode) override;
    void moveTo(qint64 caret, bool extend) override;
    void ensureVisible(qint64 caret) override;
    void tellCaret() override;
    // Scrolls the view to a position as the control scrolls to its caret; true if it scrolled.
    bool scrollToShow(qint64 pos);
    void updateScrollWidth();
    // The horizontal scroll, in pixels of the text. The control keeps it, and its scroll width, in
    // ints that a line wider than some two billion pixels (a gigabyte of control characters) passes:
    // such a line is scrolled by the bar in steps of several pixels, the view keeps the exact scroll.
    double offset() const;
    void setOffset(double x);
    static constexpr double scrollUnits = double(1 << 30);
    double scrollScale = 1;
    double exactOffset = 0;
    long offsetUnits = 0;
    void blink();
    void updateRows(qint64 from, qint64 to) override;
    // The caret where it is drawn, and the caret and the selection where they changed since they
    // were last marked to be drawn: only those pixels.
    void updateCaretAt(qint64 pos);
    void updateChanged();
    // The stretch [from, to) as drawn: within a line, from a character before it to one after it;
    // over a line break, the whole rows.
    void updateStretch(qint64 from, qint64 to);
    // Sets the control's caret and selection, whose own repaint of whole rows the view has no use for:
    // it repaints what changed itself.
    void setSelection(qint64 anchor, qint64 caret);

    // The character under a point, not the nearest boundary.
    qint64 characterAt(const QPoint &point) override;

    QsciScintillaBase *control;
    bool shown = false;
    // Set by a change that may have made a line longer than the threshold, or none.
    bool mayNeedView = false;
    bool mayNeedControl = false;
    // The horizontal scroll before a change the control made while it showed the text: the view
    // takes over from there, not from where the control scrolled to.
    std::optional<long> offsetBefore;

    // What an edit the layout took in means for who shows the text.
    void edited(const LineLayout::Applied &applied);
    LineLayout layout;
    LongLineInput input;

    double wantedX = 0;
    // The caret and the anchor as the paints asked for draw them, kept through changes of the text.
    qint64 shownCaret = 0, shownAnchor = 0;
    // The control changed the selection: whether the view knows of it is checked once it is done.
    bool selectionCheckDue = false;
    bool caretOn = true;
    QTimer blinkTimer;

    // Whether this program holds the X11 primary selection: the control draws its selection in grey
    // while another program holds it.
    bool primary = true;
};
