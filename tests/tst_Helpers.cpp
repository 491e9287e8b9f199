/*
 * Drives the helper windows through the program's own toolbar buttons, fields and keys, and checks
 * the markup that reaches the documents. The first three tests call the Fragments functions
 * directly; the others build a program afresh for each row and look its widgets up by object name.
 * A slot ending in _data fills the table that QFETCH reads in the slot of the same name, so column
 * names and types must agree between the two. Focus, placement and painting arrive through the
 * event loop, so checks on them wait with the QTRY_ or qWait forms, while what a click does
 * directly is checked at once.
 */
#include "TestSupport.h"

#include "helpers/ColourChart.h"
#include "helpers/FrameHelper.h"
#include "helpers/ImageHelper.h"
#include "helpers/LinkHelper.h"
#include "core/Fragments.h"
#include "helpers/TextHelper.h"
#include "shell/AboutBox.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

// Searches the top-level widgets, hidden ones included, and lets the first with this object name
// decide. The result is null when no widget has the name and also when the one found is not a
// HelperWindow, so callers test it before use.
HelperWindow *helperWindow(const QString &name)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == name)
            return qobject_cast<HelperWindow *>(w);
    return nullptr;
}

// Puts the text into the active document and makes a document only when none is active. A second
// call therefore overwrites the first document unless newDocument() comes in between.
DocumentWindow *documentWith(MainFrame *frame, const QByteArray &text, int selStart, int selLength)
{
    DocumentWindow *document = frame->activeDocument();
    if (!document) {
        frame->newDocument();
        document = frame->activeDocument();
    }
    document->editor()->setContent(text);
    // The selection is set after the text because its numbers count within the new content: 2 and
    // 3 on "a SEL b" select "SEL".
    document->editor()->select(selStart, selLength);
    return document;
}

} // namespace

// Qt Test runs the private slots in the order declared here. The class has no data members, and
// each test that needs a program holds it in a local variable, so windows and field values do not
// carry over from one row to the next.
class HelpersTest : public QObject
{
    Q_OBJECT

private slots:
    void framesetCode_data();
    void framesetCode();
    void frameCode_data();
    void frameCode();
    void textCode_data();
    void textCode();
    void formSetHoldsTheWindowsHidden();
    void showingResetsOnlyFromHidden();
    void addCodeGoesToTheDocumentActiveAtTheClick_data();
    void addCodeGoesToTheDocumentActiveAtTheClick();
    void cancelHidesAndGivesTheFocusBack();
    void withoutADocumentOnlyHide();
    void fieldLimits();
    void everyOpeningIsCentred_data();
    void everyOpeningIsCentred();
    void fieldsAreNamedByTheirLabels_data();
    void fieldsAreNamedByTheirLabels();
    void colourChartListsTheCodes();
    void aboutBoxShowsTheProgram();
    void helpersComeRightAfterTheFirstPaint_data();
    void helpersComeRightAfterTheFirstPaint();
    void enterPressesTheFocusedButtonOnly_data();
    void enterPressesTheFocusedButtonOnly();
    void aboutBoxShowsTheDisclaimerWhole_data();
    void aboutBoxShowsTheDisclaimerWhole();
};

// COLS and ROWS each bring a blank after them and BORDER=0 brings none, so the blank before the
// closing bracket stays whenever the border option is off. With no option at all the tag is
// "<FRAMESET >". The line breaks here are single line feeds; turning them into a document's own is
// left to the insertion.
void HelpersTest::framesetCode_data()
{
    QTest::addColumn<bool>("border");
    QTest::addColumn<bool>("columns");
    QTest::addColumn<bool>("rows");
    QTest::addColumn<QString>("code");
    QTest::newRow("no option") << false << false << false << "<FRAMESET > \n \n</FRAMESET>";
    QTest::newRow("all options") << true << true << true << "<FRAMESET COLS=\" \" ROWS=\" \" BORDER=0> \n \n</FRAMESET>";
    QTest::newRow("columns and rows, no border") << false << true << true
                                                 << "<FRAMESET COLS=\" \" ROWS=\" \" > \n \n</FRAMESET>";
    QTest::newRow("border alone") << true << false << false << "<FRAMESET BORDER=0> \n \n</FRAMESET>";
}

void HelpersTest::framesetCode()
{
    QFETCH(bool, border);
    QFETCH(bool, columns);
    QFETCH(bool, rows);
    QFETCH(QString, code);
    QCOMPARE(Fragments::framesetCode(border, columns, rows), code);
}

// The attributes come in the fixed order SRC, SCROLLING, NORESIZE, NAME, and the two options
// appear only when set.
void HelpersTest::frameCode_data()
{
    QTest::addColumn<QString>("src");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("noScrolling");
    QTest::addColumn<bool>("noResize");
    QTest::addColumn<QString>("code");
    QTest::newRow("right after opening") << "*.htm" << "Name" << false << false << "<FRAME SRC=\"*.htm\" NAME=\"Name\">";
    QTest::newRow("both options") << "top.htm" << "top" << true << true
                                  << "<FRAME SRC=\"top.htm\" SCROLLING=NO NORESIZE NAME=\"top\">";
    QTest::newRow("no resize alone") << "a" << "b" << false << true << "<FRAME SRC=\"a\" NORESIZE NAME=\"b\">";
    // Empty fields still give both attributes, with nothing between the quotes.
    QTest::newRow("empty fields") << "" << "" << false << false << "<FRAME SRC=\"\" NAME=\"\">";
    // Values are neither trimmed nor escaped: the leading blank, the quote, the ampersand and the
    // trailing blank must come out exactly as they went in.
    QTest::newRow("values as typed") << " a\"&<" << "N ame " << false << false << "<FRAME SRC=\" a\"&<\" NAME=\"N ame \">";
}

void HelpersTest::frameCode()
{
    QFETCH(QString, src);
    QFETCH(QString, name);
    QFETCH(bool, noScrolling);
    QFETCH(bool, noResize);
    QFETCH(QString, code);
    QCOMPARE(Fragments::frameCode(src, name, noScrolling, noResize), code);
}

// The option order in the rows is not the nesting order: center is the last flag but gives the
// outermost tag. From outside in, the tags are CENTER, BLINK, B, I, U and then FONT.
void HelpersTest::textCode_data()
{
    QTest::addColumn<QStringList>("fields"); // text, colour, size
    QTest::addColumn<QList<bool>>("options"); // blink, bold, italic, underline, center
    QTest::addColumn<QString>("code");
    QTest::newRow("all off, size 2") << QStringList{"", "", "2"} << QList<bool>{false, false, false, false, false}
                                     << "<FONT COLOR=\"\" SIZE=2></FONT>";
    QTest::newRow("bold and center") << QStringList{"Red", "#FF0000", "2"} << QList<bool>{false, true, false, false, true}
                                     << "<CENTER><B><FONT COLOR=\"#FF0000\" SIZE=2>Red</FONT></B></CENTER>";
    // An empty size leaves "SIZE=" with nothing after it, and the attribute is not dropped. An
    // empty colour likewise keeps its pair of quotes.
    QTest::newRow("all five") << QStringList{"x", "", ""} << QList<bool>{true, true, true, true, true}
                              << "<CENTER><BLINK><B><I><U><FONT COLOR=\"\" SIZE=>x</FONT></U></I></B></BLINK></CENTER>";
    QTest::newRow("U nearest to FONT") << QStringList{"t", "c", "s"} << QList<bool>{false, true, true, true, false}
                                       << "<B><I><U><FONT COLOR=\"c\" SIZE=s>t</FONT></U></I></B>";
}

void HelpersTest::textCode()
{
    QFETCH(QStringList, fields);
    QFETCH(QList<bool>, options);
    QFETCH(QString, code);
    // The fixed indexes need three fields and five options in each row; a shorter list would be
    // read past its end.
    QCOMPARE(Fragments::textCode(fields[0], fields[1], fields[2], options[0], options[1], options[2], options[3],
                                      options[4]),
             code);
}

// The windows exist from the program's start and are only shown and hidden later, which is why
// other tests can fetch their fields before opening them.
void HelpersTest::formSetHoldsTheWindowsHidden()
{
    TestProgram program;
    // The order here must match the captions compared below, as they are collected in the same
    // pass.
    const QList<QWidget *> windows{program.aboutBox(), program.frameHelper(), program.textHelper(), program.colourChart()};
    QStringList captions;
    for (QWidget *w : windows) {
        QVERIFY(w->isWindow());
        QVERIFY(!w->isVisible());
        captions << w->windowTitle();
    }
    QCOMPARE(captions, (QStringList{"About", "Frame Helper", "Text Helper", "Colours"}));
    // The F button twice: one window, brought to the front.
    program.mainFrame()->newDocument();
    child<QToolButton>(program.mainFrame(), "SpeedButton2")->click();
    child<QToolButton>(program.mainFrame(), "SpeedButton2")->click();
    QVERIFY(program.frameHelper()->isVisible());
    // topLevelWidgets() lists hidden windows too, so a second Frame Helper would be counted even
    // if it never showed.
    int frameHelpers = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        frameHelpers += qobject_cast<FrameHelper *>(w) != nullptr;
    QCOMPARE(frameHelpers, 1);
}

// Fields get their starting values when a window goes from hidden to visible. Calling up a window
// that is already open only raises it and must not lose what the user typed.
void HelpersTest::showingResetsOnlyFromHidden()
{
    TestProgram program;
    program.newDocument();
    // These pointers stay good across the closing and reopening below, because closing hides the
    // window and does not destroy it.
    auto *source = child<QLineEdit>(program.frameHelper(), "Edit1");
    auto *noScrolling = child<QCheckBox>(program.frameHelper(), "CheckBox4");
    child<QToolButton>(program.mainFrame(), "SpeedButton2")->click();
    QCOMPARE(source->text(), QStringLiteral("*.htm"));
    QCOMPARE(child<QLineEdit>(program.frameHelper(), "Edit2")->text(), QStringLiteral("Name"));
    source->setText(QStringLiteral("typed.htm"));
    noScrolling->setChecked(true);
    child<QToolButton>(program.mainFrame(), "SpeedButton2")->click(); // open already: fields kept
    QCOMPARE(source->text(), QStringLiteral("typed.htm"));
    QVERIFY(noScrolling->isChecked());
    program.frameHelper()->close(); // the close box only hides
    QVERIFY(!program.frameHelper()->isVisible());
    child<QToolButton>(program.mainFrame(), "SpeedButton2")->click();
    QCOMPARE(source->text(), QStringLiteral("*.htm"));
    QVERIFY(!noScrolling->isChecked());

    // The same rule for the Text Helper, with the colour chart opened from it in between: showing
    // another window must not count as hiding this one.
    auto *text = child<QLineEdit>(program.textHelper(), "Edit1");
    auto *bold = child<QCheckBox>(program.textHelper(), "CheckBox2");
    child<QToolButton>(program.mainFrame(), "SpeedButton5")->click();
    QCOMPARE(child<QLineEdit>(program.textHelper(), "Edit3")->text(), QStringLiteral("2"));
    text->setText(QStringLiteral("kept"));
    bold->setChecked(true);
    child<QPushButton>(program.textHelper(), "Button2")->click(); // Colour List: the chart shows, the Text Helper stays as it is
    QVERIFY(program.colourChart()->isVisible());
    QVERIFY(program.textHelper()->isVisible());
    child<QToolButton>(program.mainFrame(), "SpeedButton5")->click();
    QCOMPARE(text->text(), QStringLiteral("kept"));
    QVERIFY(bold->isChecked());
    // This button hides the window, so the click after it is a true opening again and empties the
    // text and the bold box.
    child<QPushButton>(program.textHelper(), "Button3")->click();
    child<QToolButton>(program.mainFrame(), "SpeedButton5")->click();
    QCOMPARE(text->text(), QString());
    QVERIFY(!bold->isChecked());
}

void HelpersTest::addCodeGoesToTheDocumentActiveAtTheClick_data()
{
    QTest::addColumn<int>("helper"); // 0 FRAME SET, 1 FRAME SRC, 2 Text Helper
    QTest::addColumn<QByteArray>("inserted");
    // The fragment has single line feeds when it is made; CR LF is expected here because the
    // target document uses it.
    QTest::newRow("FRAME SET, all options") << 0 << QByteArray("<FRAMESET COLS=\" \" ROWS=\" \" BORDER=0> \r\n \r\n</FRAMESET>");
    // No row types a source or a name: "*.htm" and "Name" are what the opening puts into the
    // fields.
    QTest::newRow("FRAME SRC, both options") << 1 << QByteArray("<FRAME SRC=\"*.htm\" SCROLLING=NO NORESIZE NAME=\"Name\">");
    QTest::newRow("Text Helper, bold") << 2 << QByteArray("<B><FONT COLOR=\"\" SIZE=2>Hi</FONT></B>");
}

// Two documents are open and only the active one may change. The fragment replaces the selection
// and leaves the caret behind it: in the Text Helper row 38 bytes go in at position 2, so the
// caret ends at 40 with nothing selected.
void HelpersTest::addCodeGoesToTheDocumentActiveAtTheClick()
{
    QFETCH(int, helper);
    QFETCH(QByteArray, inserted);
    TestProgram program;
    DocumentWindow *other = documentWith(program.mainFrame(), "other", 0, 0);
    // Needed before the next documentWith(), which would otherwise take the other document and
    // overwrite its text.
    program.mainFrame()->newDocument();
    // A CR LF document: the fragment's line feeds become its line breaks.
    DocumentWindow *target = program.mainFrame()->activeDocument();
    target->editor()->setLineBreak("\r\n");
    documentWith(program.mainFrame(), "a SEL b", 2, 3);
    HelperWindow *window = nullptr;
    if (helper < 2) {
        child<QToolButton>(program.mainFrame(), "SpeedButton2")->click();
        // Both frame rows tick all five boxes. The expected texts then show that each Add Code
        // button reads only its own: three options for FRAMESET, two for FRAME.
        for (const char *box : {"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4", "CheckBox5"})
            child<QCheckBox>(program.frameHelper(), box)->setChecked(true);
        window = program.frameHelper();
    } else {
        child<QToolButton>(program.mainFrame(), "SpeedButton5")->click();
        child<QLineEdit>(program.textHelper(), "Edit1")->setText(QStringLiteral("Hi"));
        child<QCheckBox>(program.textHelper(), "CheckBox2")->setChecked(true);
        window = program.textHelper();
    }
    QVERIFY(window->isVisible());
    // The button is looked up inside its own window because names such as Button1 occur in more
    // than one helper.
    QPushButton *add = helper == 2 ? child<QPushButton>(program.textHelper(), "Button1")
                                   : child<QPushButton>(program.frameHelper(), helper == 0 ? "Button1" : "Button2");
    add->click();
    QCOMPARE(documentText(target), "a " + inserted + " b");
    QCOMPARE(target->editor()->selStart(), 2 + inserted.size());
    QCOMPARE(target->editor()->selLength(), 0);
    QCOMPARE(documentText(other), QByteArray("other"));
    QVERIFY(!window->isVisible());
    // The focus moves only once the window system has activated the document's window again, so
    // this check has to wait.
    QTRY_VERIFY(target->editor()->hasFocus());
}

// Cancel must leave the document as it was: the same text, the two selected characters still
// selected, and the focus back in the editor.
void HelpersTest::cancelHidesAndGivesTheFocusBack()
{
    TestProgram program;
    DocumentWindow *document = documentWith(program.mainFrame(), "text", 1, 2);
    child<QToolButton>(program.mainFrame(), "SpeedButton2")->click();
    child<QPushButton>(program.frameHelper(), "Button3")->click();
    QVERIFY(!program.frameHelper()->isVisible());
    QCOMPARE(documentText(document), QByteArray("text"));
    QCOMPARE(document->editor()->selLength(), 2);
    QTRY_VERIFY(document->editor()->hasFocus());
}

// The helpers are opened while a document exists, and then the document goes. Their buttons must
// cope with having no target, and hiding is all that is left for them to do.
void HelpersTest::withoutADocumentOnlyHide()
{
    TestProgram program;
    DocumentWindow *document = program.newDocument();
    child<QToolButton>(program.mainFrame(), "SpeedButton2")->click();
    child<QToolButton>(program.mainFrame(), "SpeedButton5")->click();
    document->closeDocument();
    // The buttons may be pressed only when the document's window has really left the area; until
    // then they could still find a target.
    QTRY_VERIFY(program.mainFrame()->mdiArea()->subWindowList().isEmpty());
    child<QPushButton>(program.frameHelper(), "Button1")->click();
    QVERIFY(!program.frameHelper()->isVisible());
    child<QPushButton>(program.textHelper(), "Button1")->click();
    QVERIFY(!program.textHelper()->isVisible());
    // Opened directly and not by its toolbar button, since the toolbar works for a document and
    // none is left.
    program.frameHelper()->bringUp();
    child<QPushButton>(program.frameHelper(), "Button3")->click();
    QVERIFY(!program.frameHelper()->isVisible());
}

// Types more than the fields take: of 160 keys 150 stay in the source, and of 120 keys 100 stay in
// the name.
void HelpersTest::fieldLimits()
{
    TestProgram program;
    program.newDocument();
    child<QToolButton>(program.mainFrame(), "SpeedButton2")->click();
    auto *source = child<QLineEdit>(program.frameHelper(), "Edit1");
    auto *name = child<QLineEdit>(program.frameHelper(), "Edit2");
    source->clear();
    QTest::keyClicks(source, QString(160, u'x'));
    QCOMPARE(source->text().size(), 150);
    name->clear();
    QTest::keyClicks(name, QString(120, u'y'));
    QCOMPARE(name->text().size(), 100);
    // Enter means nothing: no button is a default one.
    QTest::keyClick(name, Qt::Key_Return);
    QVERIFY(program.frameHelper()->isVisible());
    // Escape does not close a helper either, unlike in an ordinary dialog.
    QTest::keyClick(name, Qt::Key_Escape);
    QVERIFY(program.frameHelper()->isVisible());
}

void HelpersTest::everyOpeningIsCentred_data()
{
    QTest::addColumn<QString>("window");
    for (const char *name : {"Form1", "FrameHelper", "ImageForm", "LinkForm", "Form2", "Form3"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// An opening from hidden puts the window at the centre of the screen, and raising an open one
// leaves it alone. Each move is waited for before the next step, so that a late answer from the
// window system is not taken for the work of bringUp().
void HelpersTest::everyOpeningIsCentred()
{
    QFETCH(QString, window);
    TestProgram program;
    program.newDocument();
    HelperWindow *helper = helperWindow(window);
    QVERIFY(helper);
    // The available area leaves out panels and docks. On a bare screen of 1920 by 1080 the centre
    // is 959, 539, and the place used below for a moved window, a quarter of that, is 240, 135.
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    helper->bringUp();
    // The frame's centre is compared, title bar included, and the size of the frame may be known
    // only some time after the window shows.
    QTRY_COMPARE(helper->frameGeometry().center(), centre);
    // Moved away by the user and closed: the next opening is centred again.
    helper->move(centre / 4);
    QTRY_COMPARE(helper->pos(), centre / 4);
    helper->close();
    helper->bringUp();
    QTRY_COMPARE(helper->frameGeometry().center(), centre);
    // Brought to the front while open: it stays where the user put it.
    helper->move(centre / 4);
    QTRY_COMPARE(helper->pos(), centre / 4);
    helper->bringUp();
    QCOMPARE(helper->pos(), centre / 4);
}

void HelpersTest::fieldsAreNamedByTheirLabels_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("name");
    QTest::newRow("Text Helper, text") << "Form2" << "Edit1" << "Text to Display";
    QTest::newRow("Text Helper, colour") << "Form2" << "Edit2" << "Colour";
    QTest::newRow("Text Helper, size") << "Form2" << "Edit3" << "Size";
    QTest::newRow("Frame Helper, source") << "FrameHelper" << "Edit1" << "SRC";
    QTest::newRow("Frame Helper, name") << "FrameHelper" << "Edit2" << "Frame Name";
    QTest::newRow("Image Helper, ALT") << "ImageForm" << "Edit1" << "ALT";
    QTest::newRow("Link Helper, link text") << "LinkForm" << "Edit1" << "Link Text";
    QTest::newRow("Link Helper, URL") << "LinkForm" << "Edit2" << "URL";
    QTest::newRow("colour chart") << "Form3" << "Memo1" << "Colours";
}

// Checks two separate things: the name the field itself reports, and the relation to the label
// that carries the name. The windows stay hidden throughout, so both must hold from their
// construction.
void HelpersTest::fieldsAreNamedByTheirLabels()
{
    QFETCH(QString, window);
    QFETCH(QString, field);
    QFETCH(QString, name);
    TestProgram program;
    HelperWindow *helper = helperWindow(window);
    QVERIFY(helper);
    auto *widget = helper->findChild<QWidget *>(field);
    QVERIFY(widget);
    // What a screen reader is told, and the label that tells it.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), name);
    QStringList labels;
    // The argument keeps only the relations to labels; each entry pairs the related object with
    // the kind of relation.
    for (const auto &[label, relation] : accessible->relations(QAccessible::Label))
        labels << label->text(QAccessible::Name);
    QVERIFY2(labels.contains(name), qPrintable(labels.join(u',')));
}

void HelpersTest::colourChartListsTheCodes()
{
    TestProgram program;
    program.newDocument();
    child<QToolButton>(program.mainFrame(), "SpeedButton6")->click();
    QVERIFY(program.colourChart()->isVisible());
    // The chart stays above the other windows, so it can be read while a helper is being filled
    // in.
    QVERIFY(program.colourChart()->windowFlags() & Qt::WindowStaysOnTopHint);
    auto *chart = child<QPlainTextEdit>(program.colourChart(), "Memo1");
    // Sixteen lines: four of heading, an empty one, then eleven colours, each with a tab between
    // name and code. The order counts, as the whole list is compared.
    const QStringList lines = {"RRGGBB",          "R=Red",          "G=Green",         "B=Blue",
                               "",                "Black\t#000000", "Blue\t#0000FF",   "Red\t#FF0000",
                               "Green\t#00FF00",  "Yellow\t#FFFF00", "Brown\t#A52A2A", "Purple\t#FF00FF",
                               "Orange\t#FFA500", "Cyan\t#00FFFF",   "Grey\t#BEBEBE",  "White\t#FFFFFF"};
    QCOMPARE(chart->toPlainText().split(u'\n'), lines);
    // A vertical scroll bar only, standing at the top; every line shows whole, none wrapped.
    QCOMPARE(chart->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(!chart->horizontalScrollBar()->isVisible());
    QVERIFY(chart->verticalScrollBar()->isVisible());
    QCOMPARE(chart->verticalScrollBar()->value(), chart->verticalScrollBar()->minimum());
    // Each text block is one line of the chart, and its layout has more than one line when the
    // text had to wrap.
    for (QTextBlock line = chart->document()->firstBlock(); line.isValid(); line = line.next())
        QVERIFY2(line.layout()->lineCount() == 1, qPrintable(line.text()));
    // The rectangle is in viewport coordinates, so a top of at least 0 and a bottom above the
    // viewport's height mean the last line is wholly in view without scrolling.
    const QRect last = chart->cursorRect(QTextCursor(chart->document()->lastBlock()));
    QVERIFY(last.top() >= 0 && last.bottom() < chart->viewport()->height());
    // The chart is for reading only: neither typed letters nor Delete may change its text.
    QTest::keyClicks(chart, QStringLiteral("typed"));
    QTest::keyClick(chart, Qt::Key_Delete);
    QCOMPARE(chart->toPlainText().split(u'\n'), lines);
    child<QToolButton>(program.mainFrame(), "SpeedButton6")->click();
    int charts = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        charts += qobject_cast<ColourChart *>(w) != nullptr;
    QCOMPARE(charts, 1);
    child<QPushButton>(program.colourChart(), "Button1")->click();
    QVERIFY(!program.colourChart()->isVisible());
}

// An empty input stands for a start without any keys or clicks, and an empty helper means that no
// window is expected to open. Any input other than F11 is taken as the name of a toolbar button.
void HelpersTest::helpersComeRightAfterTheFirstPaint_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("helper");
    // Nothing reaches the frame before its first paint: the other windows come after it.
    QTest::newRow("no input") << QString() << QString();
    // Input that comes before the first paint is handled, and whatever it reaches is there.
    QTest::newRow("F11") << QStringLiteral("F11") << QStringLiteral("Form1");
    QTest::newRow("toolbar click") << QStringLiteral("SpeedButton2") << QStringLiteral("FrameHelper");
}

// The program as it starts: the frame first, the other windows right after its first paint, then
// what the program does next, once.
void HelpersTest::helpersComeRightAfterTheFirstPaint()
{
    QFETCH(QString, input);
    QFETCH(QString, helper);
    // Declared before the program and the watch because both write to it through references and so
    // must not outlive it.
    QStringList seen;
    std::unique_ptr<Program> program;
    program = std::make_unique<Program>([&] { seen << QStringLiteral("then"); });
    // Notes the frame's first paint, and whether the other windows were there before it.
    struct PaintWatch : QObject
    {
        // Holds the call for the first paint and is empty once that has been made.
        std::function<void()> painted;
        bool eventFilter(QObject *, QEvent *event) override
        {
            // The function is taken out of its member before it is called, so later paints, even
            // one that comes during the call, find nothing to run and add no second entry.
            if (event->type() == QEvent::Paint && painted)
                std::exchange(painted, {})();
            return false;
        }
    } watch;
    // A non-null About box is the sign that the other windows have been made, so the two strings
    // tell whether they came before or after the paint.
    watch.painted = [&] { seen << (program->aboutBox() ? QStringLiteral("paint after") : QStringLiteral("paint")); };
    program->mainFrame()->installEventFilter(&watch);
    // Child widgets get paint events of their own, and the first one may go to any of them, so
    // watching the frame alone could miss it.
    for (QWidget *inside : program->mainFrame()->findChildren<QWidget *>())
        inside->installEventFilter(&watch);
    QVERIFY(!program->aboutBox());
    program->mainFrame()->show();
    // As the keys' map and the mouse deliver them, before anything has painted.
    if (input == QLatin1String("F11")) {
        // Sent straight to the action and handled before sendEvent() returns, so no paint can slip
        // in ahead of it.
        QShortcutEvent shortcut(QKeySequence(Qt::Key_F11), 0);
        QCoreApplication::sendEvent(program->mainFrame()->findChild<QAction *>(QStringLiteral("About2")), &shortcut);
    } else if (!input.isEmpty()) {
        // The toolbar works for a document.
        program->mainFrame()->newDocument();
        QTest::mouseClick(child<QToolButton>(program->mainFrame(), qPrintable(input)), Qt::LeftButton);
    }
    QVERIFY(QTest::qWaitForWindowExposed(program->mainFrame()));
    // Without input the paint comes first and the program's next step follows. With input the
    // windows are made on demand, so that step is noted first and the paint finds them there.
    QTRY_COMPARE(seen.size(), 2);
    QCOMPARE(seen, input.isEmpty() ? (QStringList{QStringLiteral("paint"), QStringLiteral("then")})
                                   : (QStringList{QStringLiteral("then"), QStringLiteral("paint after")}));
    for (QWidget *w : QWidgetList{program->aboutBox(), program->frameHelper(), program->imageHelper(),
                                  program->linkHelper(), program->textHelper(), program->colourChart()})
        QVERIFY(w);
    if (!helper.isEmpty())
        QTRY_VERIFY(helperWindow(helper) && helperWindow(helper)->isVisible());
    // Nothing is made twice when the paint comes after the input.
    QTest::qWait(50);
    QCOMPARE(seen.size(), 2);
}

// F11 goes to the frame with no document open, so the About box must not depend on one. The second
// F11 finds the box already showing.
void HelpersTest::aboutBoxShowsTheProgram()
{
    TestProgram program;
    QTest::keyClick(program.mainFrame(), Qt::Key_F11);
    QTRY_VERIFY(program.aboutBox()->isVisible());
    QTest::keyClick(program.mainFrame(), Qt::Key_F11);
    QCOMPARE(child<QLabel>(program.aboutBox(), "Label1")->text(), QStringLiteral("Kavel Pad"));
    QCOMPARE(child<QLabel>(program.aboutBox(), "Label3")->text(), QStringLiteral("Version: 1.03"));
    auto *disclaimer = child<QLabel>(program.aboutBox(), "Comments");
    QVERIFY(disclaimer->wordWrap());
    QCOMPARE(disclaimer->text(),
             QStringLiteral("You expressly acknowledge and agree that use of the Software is at your sole risk. The "
                            "Software and any related documentation or materials are provided \"AS IS\" and without "
                            "warranty of any kind."));
    QVERIFY(!child<QLabel>(program.aboutBox(), "Image1")->pixmap().isNull());
    auto *close = child<QPushButton>(program.aboutBox(), "BitBtn1");
    QVERIFY(!close->icon().isNull());
    QVERIFY(!QApplication::windowIcon().isNull());
    close->click();
    QVERIFY(!program.aboutBox()->isVisible());
}

void HelpersTest::enterPressesTheFocusedButtonOnly_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("focus");
    // Holds the object name of the one button expected to click. It equals the focus column for
    // buttons and is empty for fields and check boxes.
    QTest::addColumn<QString>("pressed"); // none when empty
    struct Row
    {
        const char *title, *window, *focus, *pressed;
    };
    const Row rows[] = {
        {"About, Close", "Form1", "BitBtn1", "BitBtn1"},
        {"Frame Helper, FRAME SET Add Code", "FrameHelper", "Button1", "Button1"},
        {"Frame Helper, FRAME SRC Add Code", "FrameHelper", "Button2", "Button2"},
        {"Frame Helper, Cancel", "FrameHelper", "Button3", "Button3"},
        {"Frame Helper, a field", "FrameHelper", "Edit2", ""},
        {"Frame Helper, a check box", "FrameHelper", "CheckBox4", ""},
        {"Image Helper, Add Code", "ImageForm", "Button1", "Button1"},
        {"Image Helper, Cancel", "ImageForm", "Button2", "Button2"},
        {"Image Helper, the ALT field", "ImageForm", "Edit1", ""},
        {"Link Helper, Add Code", "LinkForm", "Button1", "Button1"},
        {"Link Helper, Cancel", "LinkForm", "Button2", "Button2"},
        {"Link Helper, Add to URL", "LinkForm", "BitBtn1", "BitBtn1"},
        {"Link Helper, the URL field", "LinkForm", "Edit2", ""},
        {"Text Helper, Add Code", "Form2", "Button1", "Button1"},
        {"Text Helper, Colour List", "Form2", "Button2", "Button2"},
        {"Text Helper, Cancel", "Form2", "Button3", "Button3"},
        {"Text Helper, a field", "Form2", "Edit1", ""},
        {"colour chart, Close", "Form3", "Button1", "Button1"},
    };
    for (const Row &row : rows)
        QTest::newRow(row.title) << QString::fromLatin1(row.window) << QString::fromLatin1(row.focus)
                                 << QString::fromLatin1(row.pressed);
}

// Enter must press the button that has the focus and no other, so none may act as a default
// button. Every button of the window is listened to, which also catches a click on the wrong one.
void HelpersTest::enterPressesTheFocusedButtonOnly()
{
    QFETCH(QString, window);
    QFETCH(QString, focus);
    QFETCH(QString, pressed);
    TestProgram program;
    program.newDocument();
    HelperWindow *helper = helperWindow(window);
    QVERIFY(helper);
    QStringList clicks;
    for (QPushButton *button : helper->findChildren<QPushButton *>())
        connect(button, &QPushButton::clicked, helper, [&clicks, button] { clicks << button->objectName(); });
    // Return, then the keypad's Enter.
    for (const auto &[key, modifiers] : {std::pair{Qt::Key_Return, Qt::KeyboardModifiers()},
                                          std::pair{Qt::Key_Enter, Qt::KeyboardModifiers(Qt::KeypadModifier)}}) {
        // Both keys share one list, so it is emptied first; otherwise the second round would still
        // hold the first click.
        clicks.clear();
        // Many of the buttons hide their window, so each round opens it again before giving the
        // focus.
        helper->bringUp();
        QVERIFY(QTest::qWaitForWindowActive(helper));
        auto *widget = helper->findChild<QWidget *>(focus);
        QVERIFY(widget);
        widget->setFocus();
        QTRY_VERIFY(widget->hasFocus());
        QTest::keyClick(widget, key, modifiers);
        // The whole list is compared: a second click of the same button fails as surely as a click
        // of another.
        QCOMPARE(clicks, pressed.isEmpty() ? QStringList() : QStringList{pressed});
        // A field keeps its window open: Enter means nothing there.
        if (pressed.isEmpty())
            QVERIFY(helper->isVisible());
        // Not every button closes its window, Colour List for one, so it is closed here to let the
        // next round start from hidden.
        helper->close();
    }
}

void HelpersTest::aboutBoxShowsTheDisclaimerWhole_data()
{
    QTest::addColumn<int>("pointSize");
    QTest::newRow("9 points") << 9;
    QTest::newRow("14 points") << 14;
    QTest::newRow("20 points") << 20;
    QTest::newRow("28 points") << 28;
}

// The text wraps into more lines as the font grows, and the window has to grow with it instead of
// cutting the text or pushing the button out of view.
void HelpersTest::aboutBoxShowsTheDisclaimerWhole()
{
    QFETCH(int, pointSize);
    const QFont desktop = QApplication::font();
    // The application's font is shared by all the tests in this process. The guard puts it back on
    // every way out, including the early return of a failed check.
    const auto restore = qScopeGuard([&] { QApplication::setFont(desktop); });
    QFont font = desktop;
    font.setPointSize(pointSize);
    // Set before the program is built, so that the About box is laid out with this font from the
    // start.
    QApplication::setFont(font);
    TestProgram program;
    program.aboutBox()->bringUp();
    QVERIFY(QTest::qWaitForWindowExposed(program.aboutBox()));
    auto *disclaimer = child<QLabel>(program.aboutBox(), "Comments");
    auto *close = child<QPushButton>(program.aboutBox(), "BitBtn1");
    // Every wrapped line has its room, and the label and the button lie inside the window, apart,
    // once the window has grown to its text.
    const auto inWindow = [&](QWidget *w) { return QRect(w->mapTo(program.aboutBox(), QPoint()), w->size()); };
    // The label is tall enough when its inner height reaches what its text needs at its present
    // width. Positions are mapped to the window first, so the label and the button can be compared
    // even if their parents differ.
    const auto shownWhole = [&] {
        return disclaimer->contentsRect().height() >= disclaimer->heightForWidth(disclaimer->width()) &&
               program.aboutBox()->rect().contains(inWindow(disclaimer)) && program.aboutBox()->rect().contains(inWindow(close)) &&
               !inWindow(disclaimer).intersects(inWindow(close));
    };
    // The condition is tried again until the layout has settled; on failure the message gives the
    // heights that did not fit.
    QTRY_VERIFY2(shownWhole(), qPrintable(QStringLiteral("label %1 high for %2, window %3 high")
                                              .arg(disclaimer->height())
                                              .arg(disclaimer->heightForWidth(disclaimer->width()))
                                              .arg(program.aboutBox()->height())));
    program.aboutBox()->close();
}

// Makes the QApplication and runs the slots. The moc output is included after it because the
// Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(HelpersTest)
#include "tst_Helpers.moc"
