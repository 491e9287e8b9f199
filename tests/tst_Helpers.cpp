#include "TestSupport.h"

#include "helpers/ColoursForm.h"
#include "helpers/FrameHelperForm.h"
#include "core/Fragments.h"
#include "helpers/TextHelper.h"
#include "shell/AboutBox.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

HelperWindow *helperWindow(const QString &name)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == name)
            return qobject_cast<HelperWindow *>(w);
    return nullptr;
}

DocumentWindow *documentWith(const QByteArray &text, int selStart, int selLength)
{
    DocumentWindow *document = FrameForm->activeDocument();
    if (!document) {
        FrameForm->newDocument();
        document = FrameForm->activeDocument();
    }
    document->editor()->setContent(text);
    document->editor()->select(selStart, selLength);
    return document;
}

} // namespace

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
    void colourChart();
    void aboutBox();
};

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
    QCOMPARE(Fragments::BuildFramesetCode(border, columns, rows), code);
}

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
    QTest::newRow("empty fields") << "" << "" << false << false << "<FRAME SRC=\"\" NAME=\"\">";
    QTest::newRow("values as typed") << " a\"&<" << "N ame " << false << false << "<FRAME SRC=\" a\"&<\" NAME=\"N ame \">";
}

void HelpersTest::frameCode()
{
    QFETCH(QString, src);
    QFETCH(QString, name);
    QFETCH(bool, noScrolling);
    QFETCH(bool, noResize);
    QFETCH(QString, code);
    QCOMPARE(Fragments::BuildFrameCode(src, name, noScrolling, noResize), code);
}

void HelpersTest::textCode_data()
{
    QTest::addColumn<QStringList>("fields"); // text, colour, size
    QTest::addColumn<QList<bool>>("options"); // blink, bold, italic, underline, center
    QTest::addColumn<QString>("code");
    QTest::newRow("all off, size 2") << QStringList{"", "", "2"} << QList<bool>{false, false, false, false, false}
                                     << "<FONT COLOR=\"\" SIZE=2></FONT>";
    QTest::newRow("bold and center") << QStringList{"Red", "#FF0000", "2"} << QList<bool>{false, true, false, false, true}
                                     << "<CENTER><B><FONT COLOR=\"#FF0000\" SIZE=2>Red</FONT></B></CENTER>";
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
    QCOMPARE(Fragments::BuildTextCode(fields[0], fields[1], fields[2], options[0], options[1], options[2], options[3],
                                      options[4]),
             code);
}

void HelpersTest::formSetHoldsTheWindowsHidden()
{
    Program program;
    const QList<QWidget *> windows{Form1, FrameHelper, Form2, Form3};
    QStringList captions;
    for (QWidget *w : windows) {
        QVERIFY(w->isWindow());
        QVERIFY(!w->isVisible());
        captions << w->windowTitle();
    }
    QCOMPARE(captions, (QStringList{"About", "Frame Helper", "Text Helper", "Colours"}));
    // The F button twice: one window, brought to the front.
    FrameForm->newDocument();
    child<QToolButton>(FrameForm, "SpeedButton2")->click();
    child<QToolButton>(FrameForm, "SpeedButton2")->click();
    QVERIFY(FrameHelper->isVisible());
    int frameHelpers = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        frameHelpers += qobject_cast<TFrameHelper *>(w) != nullptr;
    QCOMPARE(frameHelpers, 1);
}

void HelpersTest::showingResetsOnlyFromHidden()
{
    Program program;
    program.newDocument();
    child<QToolButton>(FrameForm, "SpeedButton2")->click();
    QCOMPARE(FrameHelper->Edit1->text(), QStringLiteral("*.htm"));
    QCOMPARE(FrameHelper->Edit2->text(), QStringLiteral("Name"));
    FrameHelper->Edit1->setText(QStringLiteral("typed.htm"));
    FrameHelper->CheckBox4->setChecked(true);
    child<QToolButton>(FrameForm, "SpeedButton2")->click(); // open already: fields kept
    QCOMPARE(FrameHelper->Edit1->text(), QStringLiteral("typed.htm"));
    QVERIFY(FrameHelper->CheckBox4->isChecked());
    FrameHelper->close(); // the close box only hides
    QVERIFY(!FrameHelper->isVisible());
    child<QToolButton>(FrameForm, "SpeedButton2")->click();
    QCOMPARE(FrameHelper->Edit1->text(), QStringLiteral("*.htm"));
    QVERIFY(!FrameHelper->CheckBox4->isChecked());

    child<QToolButton>(FrameForm, "SpeedButton5")->click();
    QCOMPARE(Form2->Edit3->text(), QStringLiteral("2"));
    Form2->Edit1->setText(QStringLiteral("kept"));
    Form2->CheckBox2->setChecked(true);
    Form2->Button2->click(); // Colour List: the chart shows, the Text Helper stays as it is
    QVERIFY(Form3->isVisible());
    QVERIFY(Form2->isVisible());
    child<QToolButton>(FrameForm, "SpeedButton5")->click();
    QCOMPARE(Form2->Edit1->text(), QStringLiteral("kept"));
    QVERIFY(Form2->CheckBox2->isChecked());
    Form2->Button3->click();
    child<QToolButton>(FrameForm, "SpeedButton5")->click();
    QCOMPARE(Form2->Edit1->text(), QString());
    QVERIFY(!Form2->CheckBox2->isChecked());
}

void HelpersTest::addCodeGoesToTheDocumentActiveAtTheClick_data()
{
    QTest::addColumn<int>("helper"); // 0 FRAME SET, 1 FRAME SRC, 2 Text Helper
    QTest::addColumn<QByteArray>("inserted");
    QTest::newRow("FRAME SET, all options") << 0 << QByteArray("<FRAMESET COLS=\" \" ROWS=\" \" BORDER=0> \r\n \r\n</FRAMESET>");
    QTest::newRow("FRAME SRC, both options") << 1 << QByteArray("<FRAME SRC=\"*.htm\" SCROLLING=NO NORESIZE NAME=\"Name\">");
    QTest::newRow("Text Helper, bold") << 2 << QByteArray("<B><FONT COLOR=\"\" SIZE=2>Hi</FONT></B>");
}

void HelpersTest::addCodeGoesToTheDocumentActiveAtTheClick()
{
    QFETCH(int, helper);
    QFETCH(QByteArray, inserted);
    Program program;
    DocumentWindow *other = documentWith("other", 0, 0);
    FrameForm->newDocument();
    // A CR LF document: the fragment's line feeds become its line breaks.
    DocumentWindow *target = FrameForm->activeDocument();
    target->editor()->setLineBreak("\r\n");
    documentWith("a SEL b", 2, 3);
    HelperWindow *window = nullptr;
    if (helper < 2) {
        child<QToolButton>(FrameForm, "SpeedButton2")->click();
        for (QCheckBox *box : {FrameHelper->CheckBox1, FrameHelper->CheckBox2, FrameHelper->CheckBox3,
                               FrameHelper->CheckBox4, FrameHelper->CheckBox5})
            box->setChecked(true);
        window = FrameHelper;
    } else {
        child<QToolButton>(FrameForm, "SpeedButton5")->click();
        Form2->Edit1->setText(QStringLiteral("Hi"));
        Form2->CheckBox2->setChecked(true);
        window = Form2;
    }
    QVERIFY(window->isVisible());
    QPushButton *add = helper == 0 ? FrameHelper->Button1 : helper == 1 ? FrameHelper->Button2 : Form2->Button1;
    add->click();
    QCOMPARE(documentText(target), "a " + inserted + " b");
    QCOMPARE(target->editor()->selStart(), 2 + inserted.size());
    QCOMPARE(target->editor()->selLength(), 0);
    QCOMPARE(documentText(other), QByteArray("other"));
    QVERIFY(!window->isVisible());
    QTRY_VERIFY(target->editor()->hasFocus());
}

void HelpersTest::cancelHidesAndGivesTheFocusBack()
{
    Program program;
    DocumentWindow *document = documentWith("text", 1, 2);
    child<QToolButton>(FrameForm, "SpeedButton2")->click();
    FrameHelper->Button3->click();
    QVERIFY(!FrameHelper->isVisible());
    QCOMPARE(documentText(document), QByteArray("text"));
    QCOMPARE(document->editor()->selLength(), 2);
    QTRY_VERIFY(document->editor()->hasFocus());
}

void HelpersTest::withoutADocumentOnlyHide()
{
    Program program;
    DocumentWindow *document = program.newDocument();
    child<QToolButton>(FrameForm, "SpeedButton2")->click();
    child<QToolButton>(FrameForm, "SpeedButton5")->click();
    document->closeDocument();
    QTRY_VERIFY(FrameForm->mdiArea()->subWindowList().isEmpty());
    FrameHelper->Button1->click();
    QVERIFY(!FrameHelper->isVisible());
    Form2->Button1->click();
    QVERIFY(!Form2->isVisible());
    FrameHelper->Show();
    FrameHelper->Button3->click();
    QVERIFY(!FrameHelper->isVisible());
}

void HelpersTest::fieldLimits()
{
    Program program;
    program.newDocument();
    child<QToolButton>(FrameForm, "SpeedButton2")->click();
    FrameHelper->Edit1->clear();
    QTest::keyClicks(FrameHelper->Edit1, QString(160, u'x'));
    QCOMPARE(FrameHelper->Edit1->text().size(), 150);
    FrameHelper->Edit2->clear();
    QTest::keyClicks(FrameHelper->Edit2, QString(120, u'y'));
    QCOMPARE(FrameHelper->Edit2->text().size(), 100);
    // Enter means nothing: no button is a default one.
    QTest::keyClick(FrameHelper->Edit2, Qt::Key_Return);
    QVERIFY(FrameHelper->isVisible());
    QTest::keyClick(FrameHelper->Edit2, Qt::Key_Escape);
    QVERIFY(FrameHelper->isVisible());
}

void HelpersTest::everyOpeningIsCentred_data()
{
    QTest::addColumn<QString>("window");
    for (const char *name : {"Form1", "FrameHelper", "ImageForm", "LinkForm", "Form2", "Form3"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void HelpersTest::everyOpeningIsCentred()
{
    QFETCH(QString, window);
    Program program;
    program.newDocument();
    HelperWindow *helper = helperWindow(window);
    QVERIFY(helper);
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    helper->Show();
    QTRY_COMPARE(helper->frameGeometry().center(), centre);
    // Moved away by the user and closed: the next opening is centred again.
    helper->move(centre / 4);
    QTRY_COMPARE(helper->pos(), centre / 4);
    helper->close();
    helper->Show();
    QTRY_COMPARE(helper->frameGeometry().center(), centre);
    // Brought to the front while open: it stays where the user put it.
    helper->move(centre / 4);
    QTRY_COMPARE(helper->pos(), centre / 4);
    helper->Show();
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

void HelpersTest::fieldsAreNamedByTheirLabels()
{
    QFETCH(QString, window);
    QFETCH(QString, field);
    QFETCH(QString, name);
    Program program;
    HelperWindow *helper = helperWindow(window);
    QVERIFY(helper);
    auto *widget = helper->findChild<QWidget *>(field);
    QVERIFY(widget);
    // What a screen reader is told, and the label that tells it.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), name);
    QStringList labels;
    for (const auto &[label, relation] : accessible->relations(QAccessible::Label))
        labels << label->text(QAccessible::Name);
    QVERIFY2(labels.contains(name), qPrintable(labels.join(u',')));
}

void HelpersTest::colourChart()
{
    Program program;
    program.newDocument();
    child<QToolButton>(FrameForm, "SpeedButton6")->click();
    QVERIFY(Form3->isVisible());
    QVERIFY(Form3->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(Form3->Memo1->toPlainText().split(u'\n'), TForm3::lines);
    // A vertical scroll bar only, standing at the top; every line shows whole, none wrapped.
    QCOMPARE(Form3->Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(!Form3->Memo1->horizontalScrollBar()->isVisible());
    QVERIFY(Form3->Memo1->verticalScrollBar()->isVisible());
    QCOMPARE(Form3->Memo1->verticalScrollBar()->value(), Form3->Memo1->verticalScrollBar()->minimum());
    for (QTextBlock line = Form3->Memo1->document()->firstBlock(); line.isValid(); line = line.next())
        QVERIFY2(line.layout()->lineCount() == 1, qPrintable(line.text()));
    const QRect last = Form3->Memo1->cursorRect(QTextCursor(Form3->Memo1->document()->lastBlock()));
    QVERIFY(last.top() >= 0 && last.bottom() < Form3->Memo1->viewport()->height());
    QCOMPARE(TForm3::lines.size(), 16);
    QCOMPARE(TForm3::lines[5], QStringLiteral("Black\t#000000"));
    QTest::keyClicks(Form3->Memo1, QStringLiteral("typed"));
    QTest::keyClick(Form3->Memo1, Qt::Key_Delete);
    QCOMPARE(Form3->Memo1->toPlainText().split(u'\n'), TForm3::lines);
    child<QToolButton>(FrameForm, "SpeedButton6")->click();
    int charts = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        charts += qobject_cast<TForm3 *>(w) != nullptr;
    QCOMPARE(charts, 1);
    Form3->Button1->click();
    QVERIFY(!Form3->isVisible());
}

void HelpersTest::aboutBox()
{
    Program program;
    QTest::keyClick(FrameForm, Qt::Key_F11);
    QTRY_VERIFY(Form1->isVisible());
    QTest::keyClick(FrameForm, Qt::Key_F11);
    QCOMPARE(Form1->Label1->text(), QStringLiteral("Kavel Pad"));
    QCOMPARE(Form1->Label3->text(), QStringLiteral("Version: 1.03"));
    QVERIFY(Form1->Comments->wordWrap());
    QCOMPARE(Form1->Comments->text(), TForm1::disclaimer);
    QVERIFY(!Form1->Image1->pixmap().isNull());
    QVERIFY(!Form1->BitBtn1->icon().isNull());
    QVERIFY(!QApplication::windowIcon().isNull());
    Form1->BitBtn1->click();
    QVERIFY(!Form1->isVisible());
}

QTEST_MAIN(HelpersTest)
#include "tst_Helpers.moc"
