// A line too long for the control is shown by a view of its own; what the user does and sees on it
// must be what the control does and shows on a short line.
#include "TestSupport.h"
#include "editor/LongLineView.h"
#include "editor/TextStyle.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QProcess>
#include <QSocketNotifier>
#include <QFontMetricsF>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QScrollBar>
#include <Qsci/qsciscintillabase.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include <unistd.h>

class LongLinesTest : public QObject
{
    Q_OBJECT

private slots:
    void actionsOnALineBesideALongOne_data();
    void actionsOnALineBesideALongOne();
    void onAnXDisplay_data();
    void onAnXDisplay();
    void actionsAtTheEndOfALongLine_data();
    void actionsAtTheEndOfALongLine();
    void joiningIntoALongLine_data();
    void joiningIntoALongLine();
    void viewTakesOverAndGivesBack_data();
    void viewTakesOverAndGivesBack();
    void findScrollsToTheMatch_data();
    void findScrollsToTheMatch();
    void positionsAsTheControlMeasuresThem();
    void wheelScrollsAsTheControl_data();
    void wheelScrollsAsTheControl();
    void popupMenuWhereOverAShortLine_data();
    void popupMenuWhereOverAShortLine();
    void longLineThatComesFirstIsShownByTheView_data();
    void longLineThatComesFirstIsShownByTheView();
    void lineWiderThanTheScrollCanCount();
    void caretBlinksAboveALineOfBoxes();
    void inputMethodIsToldAroundTheCaret_data();
    void lineBreaksComeInAsTheDocumentsOwn_data();
    void composedTextGivenUpAfterANewText();
    void lineBreaksComeInAsTheDocumentsOwn();
    void inputMethodIsToldAroundTheCaret();

private:
    void runActions(Editor &editor, const QStringList &actions);
    void compareBesideALongOne(const QStringList &actions);

    // A program that holds the X11 primary selection until it goes.
    struct OtherProgram
    {
        QProcess process;
        ~OtherProgram()
        {
            process.closeWriteChannel();
            if (!process.waitForFinished(10000))
                process.kill();
        }
    };
    std::unique_ptr<OtherProgram> otherProgram;
    void compareStretches(const QByteArray &text, const QByteArray &before, qint64 caret, const QStringList &actions);
};

namespace {

using Sci = QsciScintillaBase;

// Markup with a tab, wide characters, a combining mark, a control character and a stray byte.
const QByteArray sample = "<P>Some text\twith a tab, \xE4\xB8\xAD\xE6\x96\x87 wide, e\xCC\x81 and <B>bold</B>.</P>";
const QByteArray second = "second line \x01 here \xFF end";

// At least so many bytes of markup as wide as a whole number of pixels in the editor's font, so that
// what follows it is drawn at the same fractions of a pixel as at the start of a line; empty if the
// font has no such length nearby.
QByteArray wholePixelFiller(const Editor &editor, qint64 bytes)
{
    const double width = QFontMetricsF(editor.font()).horizontalAdvance(u'x');
    for (qint64 n = bytes; n < bytes + 4096; ++n)
        if (std::abs(n * width - std::round(n * width)) < 1e-6)
            return filler(n).first(n);
    return {};
}

// The last point a drag was over.
struct DragSeen : QObject
{
    QPoint at {-1, -1};
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::DragMove)
            at = static_cast<QDragMoveEvent *>(event)->position().toPoint();
        return false;
    }
};

// Whether two pictures are alike; where they are not, both are saved under the names, for a look.
bool sameLook(const QImage &one, const QImage &other, const char *oneName, const char *otherName)
{
    if (one == other)
        return true;
    one.save(QString::fromLatin1(oneName) + QStringLiteral(".png"));
    other.save(QString::fromLatin1(otherName) + QStringLiteral(".png"));
    return false;
}

LongLineView *viewOf(Editor &editor)
{
    return editor.findChild<LongLineView *>(QStringLiteral("LongLineView"));
}

// The left of the caret's character and the top of its line, as drawn.
QPoint caretPoint(Editor &editor)
{
    const qint64 pos = editor.SendScintilla(Sci::SCI_GETCURRENTPOS);
    if (editor.showsLongLines())
        return viewOf(editor)->pointOf(pos);
    return QPoint(int(editor.SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0ul, long(pos))),
                  int(editor.SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0ul, long(pos))));
}

void prepare(Editor &editor, const QByteArray &text)
{
    editor.resize(640, 160);
    editor.show();
    editor.setContent(text);
    // A caret that does not blink, so that both are drawn alike.
    editor.SendScintilla(Sci::SCI_SETCARETPERIOD, 0ul);
}

// The same line in two shown editors: alone, which the control shows, and behind a line too long for
// the control, which the view shows. False unless both are shown so.
bool prepareShortAndLong(Editor &shortOne, Editor &longOne, const QByteArray &line)
{
    prepare(shortOne, line);
    prepare(longOne, filler(LongLineView::threshold + 1000) + line);
    return longOne.showsLongLines() && QTest::qWaitForWindowExposed(&shortOne) &&
           QTest::qWaitForWindowExposed(&longOne);
}

// What the screen shows of the viewport: as last painted, where a stretch left stale stays so, or
// drawn again in full.
void focus(Editor &editor)
{
    editor.activateWindow();
    editor.setFocus();
    if (!QTest::qWaitFor([&] { return editor.hasFocus(); }))
        qWarning("the editor did not get the focus");
    QCoreApplication::processEvents();
}

QImage grabFocused(Editor &editor, const QRect &area, bool repainted = true)
{
    focus(editor);
    if (repainted) {
        // Qt paints nothing of a viewport that an opaque child covers, the view over it among them:
        // that one is asked itself.
        LongLineView *view = viewOf(editor);
        (view->isVisible() ? static_cast<QWidget *>(view) : editor.viewport())->repaint();
    }
    const QRect inWindow(editor.viewport()->mapTo(editor.window(), area.topLeft()), area.size());
    return editor.screen()
        ->grabWindow(editor.window()->winId(), inWindow.x(), inWindow.y(), inWindow.width(), inWindow.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

} // namespace

void LongLinesTest::runActions(Editor &editor, const QStringList &actions)
{
    // With the focus from the start, as a user works: the caret is drawn, and every step after it
    // draws only what the step changed.
    focus(editor);
    const int lineHeight = int(editor.SendScintilla(Sci::SCI_TEXTHEIGHT));
    static const QStringList mouseVerbs = {"click", "shiftclick", "doubleclick", "drag", "tripleclick", "doubleclickdrag",
                                           "tripleclickdrag", "drop", "middleclick", "dragfrom", "ctrldragfrom"};
    for (qsizetype step = 0; step < actions.size(); ++step) {
        const QString &action = actions[step];
        const QString verb = action.section(u':', 0, 0), argument = action.section(u':', 1);
        if (verb == u"type") {
            QTest::keyClicks(&editor, argument);
        } else if (verb == u"key") {
            const QKeyCombination combination = QKeySequence::fromString(argument)[0];
            QTest::keyClick(&editor, combination.key(), combination.keyboardModifiers());
        } else if (mouseVerbs.contains(verb)) {
            // Points relative to the caret: so many pixels right, so many lines down; a second point,
            // after a colon, where the pointer goes with the button held.
            const QPoint caret = caretPoint(editor) + QPoint(0, lineHeight / 2);
            const auto pointOf = [&](const QString &where) {
                return caret + QPoint(where.section(u',', 0, 0).toInt(), where.section(u',', 1, 1).toInt() * lineHeight);
            };
            const QPoint at = pointOf(argument.section(u':', 0, 0));
            const QPoint to = argument.contains(u':') ? pointOf(argument.section(u':', 1, 1)) : at;
            QWidget *target = editor.showsLongLines() ? static_cast<QWidget *>(viewOf(editor)) : editor.viewport();
            // The second press of a double click is told twice: pressed, then double-clicked.
            const auto doubleClick = [&] {
                QTest::mouseClick(target, Qt::LeftButton, {}, at);
                QTest::mousePress(target, Qt::LeftButton, {}, at);
                QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(at), QPointF(target->mapToGlobal(at)), Qt::LeftButton,
                                  Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(target, &twice);
            };
            // The control takes only some of the moves while the button is held, and catches up on
            // a timer: the pointer rests where it goes for as many moves as that needs.
            const auto holdTo = [&] {
                QTest::mouseMove(target, (at + to) / 2);
                for (int i = 0; i < 10; ++i)
                    QTest::mouseMove(target, to);
                QTest::mouseRelease(target, Qt::LeftButton, {}, to);
            };
            if (verb == u"doubleclick") {
                QTest::mouseClick(target, Qt::LeftButton, {}, at);
                QTest::mouseDClick(target, Qt::LeftButton, {}, at);
            } else if (verb == u"doubleclickdrag") {
                doubleClick();
                holdTo();
            } else if (verb == u"tripleclick" || verb == u"tripleclickdrag") {
                doubleClick();
                QTest::mouseRelease(target, Qt::LeftButton, {}, at);
                QTest::mousePress(target, Qt::LeftButton, {}, at);
                holdTo();
            } else if (verb == u"drag") {
                // From the caret, or from the first point to the second.
                const QPoint from = argument.contains(u':') ? at : caret, end = argument.contains(u':') ? to : at;
                QTest::mousePress(target, Qt::LeftButton, {}, from);
                QTest::mouseMove(target, (from + end) / 2);
                QTest::mouseMove(target, end);
                QTest::mouseRelease(target, Qt::LeftButton, {}, end);
            } else if (verb == u"middleclick") {
                QTest::mouseClick(target, Qt::MiddleButton, {}, at);
            } else if (verb == u"dragfrom" || verb == u"ctrldragfrom") {
                // The drag runs a loop of its own once the pointer has gone far enough: the rest of the
                // gesture comes from within it, the release once the display has told the editor of
                // the drag over it.
                const Qt::KeyboardModifiers modifiers = verb == u"ctrldragfrom" ? Qt::ControlModifier : Qt::NoModifier;
                DragSeen seen;
                target->installEventFilter(&seen);
                QTest::mousePress(target, Qt::LeftButton, {}, at);
                QTimer::singleShot(0, target, [&] {
                    QTest::mouseMove(target, to);
                    if (!QTest::qWaitFor([&] {
                            QTest::mouseMove(target, to);
                            return seen.at == to;
                        }))
                        qWarning("the drag did not come over the editor");
                    QTest::mouseRelease(target, Qt::LeftButton, modifiers, to);
                });
                QTest::mouseMove(target, at + QPoint(10, 0));
            } else if (verb == u"drop") {
                // Text from another program dropped at the point.
                QMimeData data;
                data.setText(QStringLiteral("dropped\ntext"));
                QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(target, &enter);
                QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(target, &move);
                QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(target, &drop);
            } else {
                QTest::mouseClick(target, Qt::LeftButton, verb == u"shiftclick" ? Qt::ShiftModifier : Qt::NoModifier, at);
            }
            // Apart from a double click of its own: a later press of the row must not join this one.
            const auto later = actions.sliced(step + 1);
            if (std::any_of(later.begin(), later.end(), [](const QString &next) { return mouseVerbs.contains(next.section(u':', 0, 0)); }))
                QTest::qWait(QApplication::doubleClickInterval() + 10);
        } else if (verb == u"commit" || verb == u"compose") {
            // What an input method sends: a text it commits, or one it is composing, with the caret so
            // many characters into it where a number follows.
            const QString text = argument.section(u':', 0, 0);
            QList<QInputMethodEvent::Attribute> attributes;
            if (verb == u"compose" && argument.contains(u':'))
                attributes.append({QInputMethodEvent::Cursor, argument.section(u':', 1, 1).toInt(), 1, {}});
            QInputMethodEvent event(verb == u"compose" ? text : QString(), attributes);
            if (verb == u"commit")
                event.setCommitString(text);
            QApplication::sendEvent(&editor, &event);
        } else if (verb == u"cut") {
            editor.cut();
        } else if (verb == u"copy") {
            editor.copy();
        } else if (verb == u"paste") {
            editor.paste();
        } else if (verb == u"undo") {
            editor.undo();
        } else if (verb == u"redo") {
            editor.redo();
        } else if (verb == u"delete") {
            editor.removeSelectedText();
        } else if (verb == u"controlselects") {
            // A selection the control makes by its own command, as Select All does.
            editor.SendScintilla(Sci::SCI_SETSEL, argument.section(u',', 0, 0).toULong(), argument.section(u',', 1, 1).toLong());
        } else if (verb == u"primary") {
            QApplication::clipboard()->setText(argument, QClipboard::Selection);
        } else if (verb == u"primaryelsewhere") {
            // Another program takes the primary selection.
            otherProgram = std::make_unique<OtherProgram>();
            otherProgram->process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-primary-selection")});
            QVERIFY(otherProgram->process.waitForReadyRead(20000));
            QTRY_VERIFY(!QApplication::clipboard()->ownsSelection());
        } else if (verb == u"insert") {
            editor.setSelText(argument);
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown action ") + action));
        }
        // Only what the editor asks to be painted again is.
        QCoreApplication::processEvents();
    }
}

namespace {

void addActionRows()
{
    QTest::addColumn<QStringList>("actions");

    QTest::newRow("typing") << QStringList {"type:abc d"};
    QTest::newRow("typing over a selection") << QStringList {"key:Shift+Right", "key:Shift+Right", "type:xy"};
    QTest::newRow("Backspace and Delete") << QStringList {"key:Right", "key:Right", "key:Backspace", "key:Delete"};
    QTest::newRow("Backspace over a selection") << QStringList {"key:Shift+End", "key:Shift+Left", "key:Backspace"};
    QTest::newRow("Ctrl+Backspace") << QStringList {"key:End", "key:Left", "key:Ctrl+Backspace"};
    QTest::newRow("caret by character, with Shift") << QStringList {"key:Right", "key:Right", "key:Shift+Right", "key:Shift+Right", "key:Shift+Left"};
    QTest::newRow("Left and Right drop a selection") << QStringList {"key:Shift+Right", "key:Shift+Right", "key:Right", "key:Shift+Left", "key:Left"};
    QTest::newRow("caret by word, over the blanks after it") << QStringList {"key:Ctrl+Right", "key:Ctrl+Right", "key:Ctrl+Right", "key:Ctrl+Right"};
    QTest::newRow("caret by word, back") << QStringList {"key:Ctrl+Right", "key:Ctrl+Right", "key:Ctrl+Right", "key:Ctrl+Right", "key:Ctrl+Right", "key:Ctrl+Left"};
    QTest::newRow("words over the tab and the wide characters") << QStringList {"key:End", "key:Ctrl+Left", "key:Ctrl+Left", "key:Ctrl+Left", "key:Ctrl+Left", "key:Ctrl+Left", "key:Ctrl+Left", "key:Ctrl+Shift+Left"};
    QTest::newRow("selection by word") << QStringList {"key:Ctrl+Shift+Right", "key:Ctrl+Shift+Right", "key:Ctrl+Shift+Right"};
    QTest::newRow("line end and start") << QStringList {"key:End", "key:Shift+Home"};
    QTest::newRow("down and up keep the column") << QStringList {"key:End", "key:Left", "key:Down", "key:Up", "key:Shift+Down"};
    QTest::newRow("up past the first line") << QStringList {"key:Right", "key:Up", "key:Up"};
    QTest::newRow("page up") << QStringList {"key:Down", "key:Right", "key:PgUp"};
    QTest::newRow("page up with Shift") << QStringList {"key:Down", "key:Right", "key:Shift+PgUp"};
    QTest::newRow("document start") << QStringList {"key:Down", "key:Ctrl+Home", "key:Shift+Right"};
    QTest::newRow("document start with Shift") << QStringList {"key:Down", "key:End", "key:Ctrl+Shift+Home"};
    QTest::newRow("Enter splits the line") << QStringList {"key:Ctrl+Right", "key:Return", "type:x"};
    QTest::newRow("Tab replaces the selection") << QStringList {"key:Shift+Right", "key:Tab"};
    QTest::newRow("click") << QStringList {"click:77,0"};
    QTest::newRow("click in the wide characters") << QStringList {"click:190,0"};
    QTest::newRow("click on the next line") << QStringList {"click:60,1"};
    QTest::newRow("click past the end of the line") << QStringList {"click:600,0"};
    QTest::newRow("Shift+click") << QStringList {"key:Right", "shiftclick:100,1"};
    // Each click after the first, which takes the focus and draws everything, draws only what changed:
    // nothing may stay of the caret or the selection as they were.
    QTest::newRow("a second click, the first caret gone") << QStringList {"click:77,0", "click:-50,0", "click:90,0"};
    QTest::newRow("a click on the next line, the first caret gone") << QStringList {"click:77,0", "click:-30,1", "click:5,-1"};
    QTest::newRow("a selection grown and shrunk by Shift+click") << QStringList {"click:10,0", "shiftclick:150,0", "shiftclick:-60,0", "shiftclick:-120,0"};
    QTest::newRow("a selection shrunk over a line break") << QStringList {"click:10,0", "shiftclick:40,1", "shiftclick:-20,-1"};
    QTest::newRow("a selection turned over its anchor") << QStringList {"click:100,0", "shiftclick:60,0", "shiftclick:-110,0"};
    QTest::newRow("a click ends a selection") << QStringList {"click:10,0", "shiftclick:150,0", "click:30,1"};
    QTest::newRow("a selection the control made") << QStringList {"click:10,0", "controlselects:3,25"};
    QTest::newRow("a selection the control made, shrunk by Shift+click") << QStringList {"click:10,0", "controlselects:3,25", "shiftclick:-60,0"};
    QTest::newRow("a selection the control made, ended by Right") << QStringList {"click:10,0", "controlselects:3,25", "key:Right"};
    QTest::newRow("a drag, then a click in the middle of it") << QStringList {"click:10,0", "drag:150,0", "click:-70,0"};
    QTest::newRow("drag") << QStringList {"key:Right", "drag:123,0"};
    QTest::newRow("drag to the next line") << QStringList {"key:Right", "drag:50,1"};
    QTest::newRow("double click on a word") << QStringList {"doubleclick:33,0"};
    QTest::newRow("double click on the blanks") << QStringList {"doubleclick:26,0"};
    QTest::newRow("double click held, on over words") << QStringList {"doubleclickdrag:33,0:150,0"};
    QTest::newRow("double click held, back over words") << QStringList {"doubleclickdrag:150,0:20,0"};
    QTest::newRow("double click held, back within its word") << QStringList {"doubleclickdrag:150,0:140,0"};
    QTest::newRow("double click held, down a line") << QStringList {"doubleclickdrag:33,0:60,1"};
    QTest::newRow("double click past the end of the line") << QStringList {"doubleclick:600,0"};
    QTest::newRow("triple click selects the line") << QStringList {"tripleclick:60,1"};
    QTest::newRow("triple click held, up a line") << QStringList {"tripleclickdrag:60,1:10,0"};
    QTest::newRow("a click in the selection") << QStringList {"doubleclick:33,0", "click:-10,0"};
    QTest::newRow("a click in the selection, held, let go where it was") << QStringList {"doubleclick:33,0", "drag:-10,0:-12,0"};
    QTest::newRow("a drop from elsewhere") << QStringList {"drop:60,1"};
    QTest::newRow("a drop from elsewhere, undone") << QStringList {"drop:60,1", "undo"};
    QTest::newRow("a drop from elsewhere, then a click") << QStringList {"drop:60,1", "click:20,0"};
    QTest::newRow("a drop from elsewhere, then typing") << QStringList {"drop:60,1", "type:ab"};
    QTest::newRow("cut and paste") << QStringList {"key:Ctrl+Shift+Right", "key:Ctrl+Shift+Right", "cut", "key:End", "paste", "paste"};
    QTest::newRow("copy and paste over a selection") << QStringList {"key:Shift+Right", "copy", "key:Right", "key:Shift+Right", "key:Shift+Right", "paste"};
    QTest::newRow("delete the selection") << QStringList {"key:Shift+Right", "key:Shift+Right", "delete"};
    QTest::newRow("undo typing, then redo") << QStringList {"type:ab", "key:Right", "type:cd", "undo", "undo", "redo"};
    QTest::newRow("undo a deletion") << QStringList {"key:Delete", "key:Delete", "undo"};
    QTest::newRow("undo a paste") << QStringList {"key:Shift+Right", "copy", "key:Right", "paste", "undo"};
    QTest::newRow("redo by key") << QStringList {"type:ab", "undo", "key:Ctrl+Y"};
    QTest::newRow("a tag command inserts at the caret") << QStringList {"key:Right", "insert:<BR>", "type:x"};
    QTest::newRow("Ctrl types nothing, Ctrl with Alt does") << QStringList {"key:Ctrl+Q", "key:Ctrl+Alt+Q", "key:Ctrl+Shift+W"};
    QTest::newRow("input method commits") << QStringList {"key:Right", "commit:\u4E2D\u6587", "type:x"};
    QTest::newRow("input method commits over a selection") << QStringList {"key:Shift+Right", "key:Shift+Right", "commit:\u00E9"};
    QTest::newRow("input method commit undone") << QStringList {"type:ab", "commit:\u4E2D", "commit:\u6587", "undo"};
    QTest::newRow("composing, the caret at its start") << QStringList {"key:Right", "compose:zhong"};
    QTest::newRow("composing, the caret in it") << QStringList {"key:Right", "compose:zh:2", "compose:zhon:3"};
    QTest::newRow("composing over a selection") << QStringList {"key:Shift+Right", "key:Shift+Right", "compose:ab:2"};
    QTest::newRow("composed, then committed") << QStringList {"key:Right", "compose:zhong:5", "commit:\u4E2D", "type:x"};
    QTest::newRow("composed, then given up") << QStringList {"key:Right", "compose:zhong:5", "compose:"};
    QTest::newRow("typed, composed, committed, undone") << QStringList {"type:ab", "compose:c:1", "commit:\u4E2D", "undo"};
    QTest::newRow("composed over a selection, committed, undone") << QStringList {"key:Shift+Right", "compose:c:1", "commit:\u4E2D", "undo", "undo"};
}

struct State
{
    QByteArray text;
    qint64 anchor, caret;
};

// The text without the offset bytes at its start and the tail bytes at its end, the selection from the offset.
State stateOf(Editor &editor, qint64 offset, qint64 tail = 0)
{
    return {editor.content().sliced(offset, editor.length() - offset - tail).toByteArray(), editor.SendScintilla(Sci::SCI_GETANCHOR) - offset,
            editor.SendScintilla(Sci::SCI_GETCURRENTPOS) - offset};
}

} // namespace

void LongLinesTest::actionsOnALineBesideALongOne_data()
{
    addActionRows();
}

// The same lines over a short line, and over a line too long for the control: text, selection, caret
// and every pixel of the lines must agree.
void LongLinesTest::compareBesideALongOne(const QStringList &actions)
{
    const QByteArray lines = sample + "\n" + second + "\n";
    const QByteArray below = filler(LongLineView::threshold + 1000);
    Editor shortOne, longOne;
    prepare(shortOne, lines + below.first(8));
    prepare(longOne, lines + below);
    // Apart on the screen, so that a drag finds the one it is meant for.
    longOne.move(shortOne.geometry().bottomLeft() + QPoint(0, 50));
    QVERIFY(!shortOne.showsLongLines());
    QVERIFY(longOne.showsLongLines());
    QVERIFY(QTest::qWaitForWindowExposed(&shortOne));
    QVERIFY(QTest::qWaitForWindowExposed(&longOne));

    QApplication::clipboard()->clear();
    runActions(shortOne, actions);
    const State expected = stateOf(shortOne, 0, 8);
    const QImage expectedLook = grabFocused(shortOne, QRect(0, 0, 600, 2 * int(shortOne.SendScintilla(Sci::SCI_TEXTHEIGHT))));
    QApplication::clipboard()->clear();
    // Where a listener, a screen reader among them, was last told the caret went.
    qint64 caretTold = -1;
    connect(&longOne, &QsciScintillaBase::SCN_UPDATEUI, &longOne,
            [&] { caretTold = longOne.SendScintilla(Sci::SCI_GETCURRENTPOS); });
    runActions(longOne, actions);
    const State got = stateOf(longOne, 0, below.size());
    if (caretTold >= 0)
        QCOMPARE(caretTold, got.caret);
    QCOMPARE(got.text, expected.text);
    QCOMPARE(got.anchor, expected.anchor);
    QCOMPARE(got.caret, expected.caret);
    QCOMPARE(longOne.SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE), shortOne.SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE));
    const QRect area(0, 0, 600, 2 * int(longOne.SendScintilla(Sci::SCI_TEXTHEIGHT)));
    const QImage left = grabFocused(longOne, area, false);
    const QImage look = grabFocused(longOne, area);
    QVERIFY2(sameLook(left, look, "stale-look", "view-look"),
             "what the view left on screen is not what it draws: see stale-look.png and view-look.png");
    QVERIFY2(sameLook(expectedLook, look, "expected-look", "view-look"),
             "drawn differently: see expected-look.png and view-look.png");
    otherProgram.reset();
}

void LongLinesTest::actionsOnALineBesideALongOne()
{
    QFETCH(QStringList, actions);
    compareBesideALongOne(actions);
}

void LongLinesTest::onAnXDisplay_data()
{
    QTest::addColumn<QStringList>("actions");

    QTest::newRow("middle click pastes the selection") << QStringList {"doubleclick:33,0", "middleclick:60,1"};
    QTest::newRow("middle click pastes another's selection") << QStringList {"primary:from\nelsewhere", "middleclick:60,1"};
    QTest::newRow("middle click past the end of the line") << QStringList {"primary:x", "middleclick:600,0", "type:y"};
    QTest::newRow("a click leaves the primary selection") << QStringList {"primary:x", "click:100,0", "middleclick:60,1"};
    QTest::newRow("drag the selection on") << QStringList {"doubleclick:33,0", "dragfrom:-10,0:60,1"};
    QTest::newRow("drag the selection back") << QStringList {"doubleclick:170,0", "dragfrom:-10,0:-130,0"};
    QTest::newRow("drag the selection onto itself") << QStringList {"doubleclick:33,0", "dragfrom:-10,0:-20,0"};
    QTest::newRow("drag a copy of the selection") << QStringList {"doubleclick:33,0", "ctrldragfrom:-10,0:60,1"};
    QTest::newRow("drag the selection, undone") << QStringList {"doubleclick:33,0", "dragfrom:-10,0:60,1", "undo"};
    QTest::newRow("the selection while another program holds the primary one")
        << QStringList {"doubleclick:33,0", "primaryelsewhere"};
    QTest::newRow("a line selected while another program holds the primary one") << QStringList {"tripleclick:60,0", "primaryelsewhere"};
    QTest::newRow("the selection made again after that") << QStringList {"doubleclick:33,0", "primaryelsewhere", "key:Shift+Right"};
}

// What only a real display has: the X11 primary selection, and drag and drop through the display.
void LongLinesTest::onAnXDisplay()
{
    if (QGuiApplication::platformName() != u"xcb")
        QSKIP("runs on an X display of its own (tst_LongLines_on_X)");
    QFETCH(QStringList, actions);
    compareBesideALongOne(actions);
}

void LongLinesTest::actionsAtTheEndOfALongLine_data()
{
    QTest::addColumn<QStringList>("actions");

    QTest::newRow("typing") << QStringList {"type:abc"};
    QTest::newRow("Backspace") << QStringList {"key:Backspace", "key:Backspace"};
    QTest::newRow("selection by word") << QStringList {"key:Ctrl+Shift+Left", "key:Ctrl+Shift+Left"};
    QTest::newRow("Left, Delete") << QStringList {"key:Left", "key:Left", "key:Delete"};
    QTest::newRow("click before the caret") << QStringList {"click:-60,0"};
    QTest::newRow("clicks after scrolling away and back") << QStringList {"click:-60,0", "key:Home", "key:End", "click:-30,0", "click:-90,0"};
    QTest::newRow("Shift+clicks after scrolling away and back") << QStringList {"click:-60,0", "key:Home", "key:End", "shiftclick:-30,0", "shiftclick:-50,0"};
    QTest::newRow("drag back") << QStringList {"drag:-90,0"};
    QTest::newRow("double click") << QStringList {"doubleclick:-40,0"};
    QTest::newRow("Enter") << QStringList {"key:Left", "key:Return", "type:x"};
    QTest::newRow("cut, paste, undo") << QStringList {"key:Shift+Left", "key:Shift+Left", "cut", "key:Left", "paste", "undo"};
    QTest::newRow("far left and back to the end") << QStringList {"key:Home", "key:End", "type:z"};
    QTest::newRow("document end") << QStringList {"key:Left", "key:Left", "key:Ctrl+End", "key:Shift+Left"};
    QTest::newRow("page down") << QStringList {"key:Left", "key:PgDown"};
    QTest::newRow("down on the last line") << QStringList {"key:Left", "key:Left", "key:Shift+Down"};
    QTest::newRow("undo typing") << QStringList {"type:abcdefghij", "undo"};
    QTest::newRow("undo typing again, from the far left") << QStringList {"type:01234567890123456789", "undo", "key:Ctrl+Home", "key:End", "type:abcdefghijklmnopqrst", "undo"};
    QTest::newRow("redo typing") << QStringList {"type:abcdefghij", "undo", "redo"};
    QTest::newRow("redo by key") << QStringList {"type:abcdefghij", "undo", "key:Ctrl+Y"};
    QTest::newRow("undo a deletion") << QStringList {"key:Backspace", "key:Backspace", "undo"};
    QTest::newRow("input method commits") << QStringList {"commit:\u4E2D\u6587", "commit:x"};
    QTest::newRow("composing") << QStringList {"compose:ni:2", "compose:nihao:5"};
    QTest::newRow("composed, then committed") << QStringList {"compose:ni:2", "commit:\u4F60", "undo"};
}

// The same actions on a text, and on it with bytes before it that leave the last line too long for the
// control: the text, the caret, and the stretch of the line before it, as the screen shows it.
void LongLinesTest::compareStretches(const QByteArray &text, const QByteArray &before, qint64 caret, const QStringList &actions)
{
    Editor shortOne, longOne;
    prepare(shortOne, text);
    prepare(longOne, before + text);
    QVERIFY(QTest::qWaitForWindowExposed(&shortOne));
    QVERIFY(QTest::qWaitForWindowExposed(&longOne));
    shortOne.select(caret, 0);
    longOne.select(before.size() + caret, 0);

    const auto stretch = [](Editor &editor, bool repainted = true) {
        const QPoint at = caretPoint(editor);
        // What is before the caret, and the caret.
        return grabFocused(editor, QRect(at.x() - 160, at.y(), 163, int(editor.SendScintilla(Sci::SCI_TEXTHEIGHT))) &
                                       editor.viewport()->rect(), repainted);
    };
    QApplication::clipboard()->clear();
    runActions(shortOne, actions);
    const State expected = stateOf(shortOne, 0);
    const QImage expectedLook = stretch(shortOne);
    QApplication::clipboard()->clear();
    runActions(longOne, actions);
    const State got = stateOf(longOne, before.size());
    QCOMPARE(got.text, expected.text);
    QCOMPARE(got.anchor, expected.anchor);
    QCOMPARE(got.caret, expected.caret);
    const QImage left = stretch(longOne, false);
    const QImage look = stretch(longOne);
    QVERIFY2(sameLook(left, look, "stale-stretch", "view-stretch"),
             "what the view left on screen is not what it draws: see stale-stretch.png and view-stretch.png");
    QVERIFY2(sameLook(expectedLook, look, "expected-stretch", "view-stretch"),
             "drawn differently: see expected-stretch.png and view-stretch.png");
    QVERIFY(!shortOne.showsLongLines());
    QVERIFY(longOne.showsLongLines());
}

// The sample at the end of a line too long for the control, against the sample alone.
void LongLinesTest::actionsAtTheEndOfALongLine()
{
    QFETCH(QStringList, actions);
    // Long enough that the control, laying out the line in its own commands (undo, redo), scrolls by
    // measures of its own that are no longer exact.
    const QByteArray before = wholePixelFiller(Editor(), 4 * LongLineView::threshold);
    if (before.isEmpty())
        QSKIP("the font has no length of a whole number of pixels");
    compareStretches(sample, before, sample.size(), actions);
}

// Some two billion pixels: the control's scroll and scroll width are ints.
void LongLinesTest::lineWiderThanTheScrollCanCount()
{
    Editor editor;
    prepare(editor, QByteArray(100'000'000, '\0'));
    const QRect screen = viewOf(editor)->rect();
    QVERIFY(double(editor.SendScintilla(Sci::SCI_GETSCROLLWIDTH)) > 0);
    QTest::keyClick(&editor, Qt::Key_End);
    QTest::keyClicks(&editor, QStringLiteral("abc"));
    QCOMPARE(editor.content().last(4), QByteArrayView("\0abc", 4));
    // The end and the caret are on screen, where a narrower line's would be.
    const QPoint caret = caretPoint(editor);
    QVERIFY2(screen.contains(caret) && caret.x() > screen.width() / 2, qPrintable(QString::number(caret.x())));
    // The bar at its end shows the end; at its start, the start.
    QScrollBar *bar = editor.horizontalScrollBar();
    bar->setValue(bar->maximum());
    QVERIFY(screen.contains(caretPoint(editor)));
    bar->setValue(0);
    QTest::keyClick(&editor, Qt::Key_Home);
    QCOMPARE(caretPoint(editor).x(), int(editor.SendScintilla(Sci::SCI_GETMARGINLEFT)));
}

// A blink of the caret draws its line again, and with it the tops of the boxes of the line below,
// which reach a pixel into it: what is left on screen is what a full paint draws.
void LongLinesTest::caretBlinksAboveALineOfBoxes()
{
    Editor editor;
    editor.resize(640, 160);
    editor.show();
    editor.SendScintilla(Sci::SCI_SETCARETPERIOD, 20ul);
    // A caret in the colour of the paper, on an empty line: on or off, it looks the same, whenever a
    // blink comes.
    editor.SendScintilla(Sci::SCI_SETCARETFORE, static_cast<unsigned long>(editor.SendScintilla(Sci::SCI_STYLEGETBACK, 0ul)));
    editor.setContent("\n" + second + "\n" + filler(LongLineView::threshold + 1000));
    QVERIFY(editor.showsLongLines());
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.activateWindow();
    editor.setFocus();
    QTRY_VERIFY(editor.hasFocus());
    // A few blinks after the paint of the focus.
    int paints = 0;
    connect(viewOf(editor), &LongLineView::painted, &editor, [&] { ++paints; });
    QTRY_VERIFY(paints >= 4);
    const QRect area(0, 0, 600, 2 * int(editor.SendScintilla(Sci::SCI_TEXTHEIGHT)));
    const QImage left = grabFocused(editor, area, false);
    const QImage look = grabFocused(editor, area);
    QVERIFY2(sameLook(left, look, "stale-blink", "view-blink"),
             "what the view left on screen is not what it draws: see stale-blink.png and view-blink.png");
}

void LongLinesTest::inputMethodIsToldAroundTheCaret_data()
{
    QTest::addColumn<qint64>("caret");
    QTest::addColumn<qint64>("anchor");
    QTest::newRow("at the start") << qint64(0) << qint64(0);
    QTest::newRow("far along, a selection back") << qint64(50'001) << qint64(49'990);
    QTest::newRow("at the end") << qint64(-1) << qint64(-1);
}

// What an input method asks of the text around the caret on a long line: a stretch of it, not the
// whole line, with the caret and the anchor where they are in it.
void LongLinesTest::inputMethodIsToldAroundTheCaret()
{
    QFETCH(qint64, caret);
    QFETCH(qint64, anchor);
    // Wide characters, so that bytes and characters differ.
    QByteArray line;
    while (line.size() < 2 * LongLineView::threshold)
        line += "a\xE4\xB8\xAD ";
    Editor editor;
    prepare(editor, line + "\nnext");
    QVERIFY(editor.showsLongLines());
    const qint64 end = line.size();
    const auto boundary = [&](qint64 pos) { return pos < 0 ? end : editor.SendScintilla(Sci::SCI_POSITIONBEFORE, static_cast<unsigned long>(pos + 1)); };
    caret = boundary(caret);
    anchor = boundary(anchor);
    editor.SendScintilla(Sci::SCI_SETSEL, static_cast<unsigned long>(anchor), static_cast<long>(caret));
    QInputMethodQueryEvent asked(Qt::ImSurroundingText | Qt::ImCursorPosition | Qt::ImAnchorPosition);
    QApplication::sendEvent(&editor, &asked);
    const QString around = asked.value(Qt::ImSurroundingText).toString();
    const int at = asked.value(Qt::ImCursorPosition).toInt();
    const int anchorAt = asked.value(Qt::ImAnchorPosition).toInt();
    QVERIFY2(around.size() > 100 && around.size() < 4096, qPrintable(QString::number(around.size())));
    const QString before = QString::fromUtf8(line.first(caret)), after = QString::fromUtf8(line.sliced(caret));
    QVERIFY(before.endsWith(around.first(at)));
    QVERIFY(after.startsWith(around.sliced(at)));
    QCOMPARE(at - anchorAt, QString::fromUtf8(line.sliced(anchor, caret - anchor)).size());
}

// A new text that comes in while an input method composes on a long line is kept whole: what ends the
// composition takes away only what it put in.
void LongLinesTest::composedTextGivenUpAfterANewText()
{
    Editor editor;
    const QByteArray line = filler(LongLineView::threshold + 1000);
    prepare(editor, line);
    QVERIFY(editor.showsLongLines());
    editor.select(editor.length(), 0);
    QInputMethodEvent composing(QStringLiteral("zhong"), {});
    QApplication::sendEvent(&editor, &composing);
    QCOMPARE(editor.content().last(5), QByteArrayView("zhong"));
    const QByteArray other = "other " + line;
    editor.setContent(other);
    QVERIFY(editor.showsLongLines());
    QInputMethodEvent committed;
    committed.setCommitString(QStringLiteral("\u4E2D"));
    QApplication::sendEvent(&editor, &committed);
    QCOMPARE(editor.content().toByteArray(), "\xE4\xB8\xAD" + other);
}

void LongLinesTest::lineBreaksComeInAsTheDocumentsOwn_data()
{
    QTest::addColumn<QByteArray>("lineBreak");
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("longLine");
    for (const char *lineBreak : {"\n", "\r\n", "\r"})
        for (const char *way : {"insert", "paste"})
            for (const bool longLine : {false, true})
                QTest::addRow("%s, %s, %s", QByteArray(lineBreak).toPercentEncoding().constData(), way,
                              longLine ? "on a long line" : "on a short one")
                    << QByteArray(lineBreak) << QString::fromLatin1(way) << longLine;
}

// Every kind of line break in a text that comes in becomes the document's own, whoever shows the text.
void LongLinesTest::lineBreaksComeInAsTheDocumentsOwn()
{
    QFETCH(QByteArray, lineBreak);
    QFETCH(QString, way);
    QFETCH(bool, longLine);
    Editor editor;
    const QByteArray before = longLine ? filler(LongLineView::threshold + 1000) : QByteArray("x");
    prepare(editor, before);
    editor.setLineBreak(lineBreak);
    QCOMPARE(editor.lineBreak(), lineBreak);
    QCOMPARE(editor.showsLongLines(), longLine);
    editor.select(before.size(), 0);
    giveFirstText(editor, way, "a\r\nb\rc\nd");
    QCOMPARE(editor.content().sliced(before.size()).toByteArray(), "a" + lineBreak + "b" + lineBreak + "c" + lineBreak + "d");
}

void LongLinesTest::joiningIntoALongLine_data()
{
    QTest::addColumn<QStringList>("actions");

    QTest::newRow("Backspace") << QStringList {"key:Backspace"};
    QTest::newRow("Enter undone") << QStringList {"key:Backspace", "key:Return", "undo"};
    QTest::newRow("pasted") << QStringList {"key:Backspace", "key:Shift+Home", "cut", "paste"};
}

// Two lines the control shows, joined into one too long for it: the caret where it lands after a
// line wider than the window, against the same on a line the control keeps.
void LongLinesTest::joiningIntoALongLine()
{
    QFETCH(QStringList, actions);
    const QByteArray before = wholePixelFiller(Editor(), LongLineView::threshold * 3 / 5);
    if (before.isEmpty())
        QSKIP("the font has no length of a whole number of pixels");
    const QByteArray first = filler(200).first(200) + "\n";
    compareStretches(first + sample + filler(LongLineView::threshold * 3 / 5), before, first.size(), actions);
}

void LongLinesTest::viewTakesOverAndGivesBack_data()
{
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<bool>("viewAfter");

    QTest::newRow("Enter in the middle: two short lines") << QStringList {"key:Return"} << false;
    QTest::newRow("Enter, then undo: one long line again") << QStringList {"key:Return", "undo"} << true;
    QTest::newRow("Enter, then Backspace") << QStringList {"key:Return", "key:Backspace"} << true;
    QTest::newRow("the long half cut away") << QStringList {"key:Shift+Home", "cut"} << false;
    QTest::newRow("pasted back") << QStringList {"key:Shift+Home", "cut", "paste"} << true;
}

// The view shows the text while some line is longer than the threshold, and only then.
void LongLinesTest::viewTakesOverAndGivesBack()
{
    QFETCH(QStringList, actions);
    QFETCH(bool, viewAfter);

    const QByteArray half = filler(LongLineView::threshold / 2 + 1000);
    Editor editor;
    prepare(editor, half + half);
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QVERIFY(editor.showsLongLines());
    QVERIFY(viewOf(editor)->isVisible());
    editor.select(half.size(), 0);
    runActions(editor, actions);
    QCOMPARE(editor.showsLongLines(), viewAfter);
    QCOMPARE(viewOf(editor)->isVisible(), viewAfter);
    // The caret where the last action left it, in view.
    const qint64 caret = editor.SendScintilla(Sci::SCI_GETCURRENTPOS);
    QVERIFY(caret >= 0 && caret <= editor.length());
    const QPoint at = caretPoint(editor);
    QVERIFY2(editor.viewport()->rect().contains(at), qPrintable(QStringLiteral("caret drawn at %1, %2").arg(at.x()).arg(at.y())));
    // A short text afterwards is the control's.
    editor.setContent("short");
    QVERIFY(!editor.showsLongLines());
}

void LongLinesTest::findScrollsToTheMatch_data()
{
    QTest::addColumn<bool>("up");
    // A highlight that would vanish on the white paper: the control then selects in white on navy.
    QTest::addColumn<bool>("paleHighlight");
    QTest::newRow("down from the start") << false << false;
    QTest::newRow("up from the end") << true << false;
    QTest::newRow("pale highlight") << false << true;
}

// Find Next selects a match far along the line and scrolls it into view, the selection shown while
// the dialog keeps the focus.
void LongLinesTest::findScrollsToTheMatch()
{
    QFETCH(bool, up);
    QFETCH(bool, paleHighlight);
    TestProgram program;
    DocumentWindow *document = program.newDocument();
    Editor *editor = document->editor();
    if (paleHighlight) {
        QPalette pale = editor->palette();
        pale.setColor(QPalette::Highlight, QColor(250, 250, 250));
        pale.setColor(QPalette::HighlightedText, Qt::black);
        editor->setPalette(pale);
    }
    const QByteArray before = filler(LongLineView::threshold + 1000);
    editor->setContent(before + "needle" + before);
    QVERIFY(editor->showsLongLines());
    QVERIFY(QTest::qWaitForWindowExposed(document));
    editor->select(up ? editor->length() : 0, 0);
    FindReplace::Options options;
    options.down = !up;
    QVERIFY(editor->findNext("needle", options));
    QCOMPARE(editor->selStart(), before.size());
    QCOMPARE(editor->selLength(), 6);
    const QPoint start = viewOf(*editor)->pointOf(before.size());
    const QPoint end = viewOf(*editor)->pointOf(before.size() + 6);
    QVERIFY(editor->viewport()->rect().contains(start));
    QVERIFY(editor->viewport()->rect().contains(end));
    // The match is drawn selected without the focus.
    editor->clearFocus();
    editor->viewport()->repaint();
    const QImage look = editor->viewport()->grab().toImage();
    const QColor highlight = TextStyle::forPalette(editor->palette()).selection;
    QCOMPARE(highlight == editor->palette().color(QPalette::Active, QPalette::Highlight), !paleHighlight);
    QCOMPARE(look.pixelColor((start + end) / 2 + QPoint(0, 2)), highlight);
    // Beside it, on whichever side there is room, nothing is.
    const QPoint beside = start.x() >= 20 ? start + QPoint(-20, 2) : end + QPoint(20, 2);
    QVERIFY(look.pixelColor(beside) != highlight);
}

// Where the view puts each character of a line the control can lay out is where the control puts it.
void LongLinesTest::positionsAsTheControlMeasuresThem()
{
    const QByteArray line = sample + "\t\t" + second + "\xF0\x9F\x98\x80 \x7F\x1B\xC2\x85 \xE2\x80\xA8 \xC2\xA0.";
    const QByteArray below = "\n" + filler(LongLineView::threshold + 1000);
    Editor control, viewed;
    prepare(control, line);
    prepare(viewed, line + below);
    QVERIFY(viewed.showsLongLines());
    for (qint64 pos = 0; pos <= line.size(); pos = control.SendScintilla(Sci::SCI_POSITIONAFTER, static_cast<unsigned long>(pos))) {
        const long x = control.SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0ul, long(pos));
        QVERIFY2(viewOf(viewed)->pointOf(pos).x() == int(x),
                 qPrintable(QStringLiteral("at %1: %2 against %3").arg(pos).arg(viewOf(viewed)->pointOf(pos).x()).arg(x)));
        if (pos == line.size())
            break;
    }
}

void LongLinesTest::wheelScrollsAsTheControl_data()
{
    // Eighths of a degree, as a mouse wheel tells them: 120 a notch.
    QTest::addColumn<QList<QPoint>>("turns");

    QTest::newRow("a notch left") << QList<QPoint> {{120, 0}};
    QTest::newRow("three notches left, one back") << QList<QPoint> {{120, 0}, {120, 0}, {120, 0}, {-120, 0}};
    QTest::newRow("a fine touchpad stroke") << QList<QPoint> {{30, 0}, {30, 0}, {45, 0}};
}

// Turning the wheel over the end of a line too long for the control scrolls it as far as over the end
// of a line the control shows.
void LongLinesTest::wheelScrollsAsTheControl()
{
    QFETCH(QList<QPoint>, turns);
    const QByteArray line = filler(4000);
    Editor shortOne, longOne;
    QVERIFY(prepareShortAndLong(shortOne, longOne, line));
    const auto scrolled = [&](Editor &editor) {
        QTest::keyClick(&editor, Qt::Key_End);
        QCoreApplication::processEvents();
        const long before = editor.SendScintilla(Sci::SCI_GETXOFFSET);
        // To whatever is drawn under the pointer.
        const QPoint at = editor.viewport()->rect().center();
        QWidget *target = editor.viewport()->childAt(at) ? editor.viewport()->childAt(at) : editor.viewport();
        for (const QPoint &turn : turns) {
            QWheelEvent wheel(QPointF(target->mapFrom(editor.viewport(), at)), QPointF(target->mapToGlobal(at)), {}, turn,
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(target, &wheel);
        }
        QCoreApplication::processEvents();
        return editor.SendScintilla(Sci::SCI_GETXOFFSET) - before;
    };
    const long expected = scrolled(shortOne);
    QVERIFY(expected < 0);
    QCOMPARE(scrolled(longOne), expected);
}

void LongLinesTest::popupMenuWhereOverAShortLine_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("right click") << "mouse";
    QTest::newRow("Menu key") << "Menu";
    QTest::newRow("Shift+F10") << "Shift+F10";
}

// The popup menu of tag commands opens at the click, or at the caret from the keyboard, as over a
// short line; a right click leaves the caret where it was.
void LongLinesTest::popupMenuWhereOverAShortLine()
{
    QFETCH(QString, how);
    const QByteArray line = filler(4000);
    Editor shortOne, longOne;
    QVERIFY(prepareShortAndLong(shortOne, longOne, line));
    const auto popupAt = [&](Editor &editor, std::optional<QPoint> &at) {
        // Far along the line, the caret on a stretch that the view draws.
        editor.select(editor.length() - 100, 0);
        QCoreApplication::processEvents();
        const QMetaObject::Connection connection =
            connect(&editor, &Editor::popupRequested, &editor, [&](const QPoint &globalPos) { at = editor.viewport()->mapFromGlobal(globalPos); });
        if (how == u"mouse") {
            QWidget *target = editor.viewport()->childAt(100, 5) ? editor.viewport()->childAt(100, 5) : editor.viewport();
            QTest::mouseClick(target, Qt::RightButton, {}, QPoint(100, 5));
            QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(100, 5), target->mapToGlobal(QPoint(100, 5)));
            QApplication::sendEvent(target, &menu);
        } else if (how == u"Menu") {
            // What the window makes of the Menu key.
            editor.setFocus();
            QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(), QPoint());
            QApplication::sendEvent(&editor, &menu);
        } else {
            editor.setFocus();
            const QKeyCombination key = QKeySequence::fromString(how)[0];
            QTest::keyClick(&editor, key.key(), key.keyboardModifiers());
        }
        disconnect(connection);
        QCOMPARE(editor.SendScintilla(Sci::SCI_GETCURRENTPOS), editor.length() - 100);
    };
    std::optional<QPoint> expected, got;
    popupAt(shortOne, expected);
    QVERIFY(expected);
    popupAt(longOne, got);
    QVERIFY(got);
    QCOMPARE(*got, *expected);
}

void LongLinesTest::longLineThatComesFirstIsShownByTheView_data()
{
    // The ways in which a long line can be the first text a new, empty document takes.
    QTest::addColumn<QString>("way");
    // (Text from the input method goes in character by character: a long line that way takes minutes.)
    for (const char *way : {"paste", "drop", "insert", "content"})
        QTest::newRow(way) << QString::fromLatin1(way);
}

void LongLinesTest::longLineThatComesFirstIsShownByTheView()
{
    QFETCH(QString, way);
    const QByteArray line = filler(LongLineView::threshold + 1000);
    Editor editor;
    editor.resize(640, 160);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    giveFirstText(editor, way, line);
    QCOMPARE(editor.length(), line.size());
    QCoreApplication::processEvents();
    QVERIFY(editor.showsLongLines());
}

namespace {

// Another program, which takes the X11 primary selection and holds it until its input closes.
int holdPrimarySelection(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::clipboard()->setText(QStringLiteral("held elsewhere"), QClipboard::Selection);
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [] {
        char byte;
        if (read(0, &byte, 1) <= 0)
            QCoreApplication::quit();
    });
    std::fputs("held\n", stdout);
    std::fflush(stdout);
    return app.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 2 && std::strcmp(argv[1], "--hold-primary-selection") == 0)
        return holdPrimarySelection(argc, argv);
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    LongLinesTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_LongLines.moc"
