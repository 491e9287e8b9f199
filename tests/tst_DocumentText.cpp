#include "TestSupport.h"

#include <QAccessible>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>
#include <QImage>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cmath>

// How a document's text looks and is named: its paper, ink and font whatever the desktop's theme,
// the names of characters without a glyph, and what a screen reader is told of it.
class DocumentTextTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void charactersWithoutAGlyphAreNamedHoweverTextComes_data();
    void charactersWithoutAGlyphAreNamedHoweverTextComes();
    void editorIsNamedAfterItsDocument();
    void controlNeverTellsOfChangesItself();
    void styleRunsDoNotShow();
    void paperStaysWhiteUnderADarkPalette_data();
    void paperStaysWhiteUnderADarkPalette();
    void textFontIsFixedPitch_data();
    void textFontIsFixedPitch();
};

void DocumentTextTest::initTestCase()
{
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
}

void DocumentTextTest::charactersWithoutAGlyphAreNamedHoweverTextComes_data()
{
    QTest::addColumn<QString>("way");
    for (const char *way : {"paste", "drop", "insert", "content", "key", "input method", "control"})
        QTest::newRow(way) << QString::fromLatin1(way);
}

void DocumentTextTest::charactersWithoutAGlyphAreNamedHoweverTextComes()
{
    QFETCH(QString, way);
    // Each character the control draws as its name, and some it draws as themselves.
    QList<QByteArray> characters;
    for (int byte = 0; byte < 0x100; ++byte)
        characters.append(QByteArray(1, char(byte)));
    for (char16_t c : {u'\u0080', u'\u0085', u'\u009F', u'\u00A0', u'\u2028', u'\u2029', u'\u202A', u'\uFFFD'})
        characters.append(QString(QChar(c)).toUtf8());
    const auto names = [&characters](const QsciScintillaBase &control) {
        QByteArrayList out;
        for (const QByteArray &character : std::as_const(characters)) {
            char name[16] = {};
            control.SendScintilla(QsciScintillaBase::SCI_GETREPRESENTATION, character.constData(), name);
            out.append(name);
        }
        return out;
    };
    QsciScintilla bare;
    bare.setUtf8(true);
    const QByteArrayList controlsNames = names(bare);
    QVERIFY(controlsNames.contains("NUL") && controlsNames.contains("x80") && controlsNames.contains("PS"));

    TestProgram program;
    DocumentWindow *document = program.newDocument();
    Editor &editor = *document->editor();
    // An empty document need not carry them, nor one where only a modifier was pressed (on the way
    // to Ctrl+N, say).
    for (Qt::Key modifier : {Qt::Key_Control, Qt::Key_Shift, Qt::Key_Alt})
        QTest::keyClick(&editor, modifier);
    QCOMPARE(names(editor), QByteArrayList(characters.size()));
    giveFirstText(editor, way, "a");
    QCOMPARE(editor.content(), "a");
    QCOMPARE(names(editor), controlsNames);
    // The text that comes later is drawn with them too, and reads back as it went in.
    const QByteArray named = "\x01\x7F\xC2\x85\xE2\x80\xA8";
    editor.select(editor.length(), 0);
    editor.setSelText(QString::fromUtf8(named));
    QCOMPARE(editor.content(), "a" + named);
    QCOMPARE(names(editor), controlsNames);
    QVERIFY(editor.SendScintilla(QsciScintillaBase::SCI_GETCODEPAGE) == QsciScintillaBase::SC_CP_UTF8);
}

void DocumentTextTest::editorIsNamedAfterItsDocument()
{
    QTemporaryDir dir;
    TestProgram program;
    DocumentWindow *untitled = program.newDocument();
    QCOMPARE(untitled->editor()->accessibleName(), QStringLiteral("Untitled"));
    answerFileDialog(dir.filePath(QStringLiteral("renamed.htm")));
    untitled->saveAs();
    QCOMPARE(untitled->editor()->accessibleName(), QStringLiteral("renamed.htm"));
    DocumentWindow *document = program.openWith("text", dir.path(), QStringLiteral("index.htm"));
    QCOMPARE(document->editor()->accessibleName(), QStringLiteral("index.htm"));
}

void DocumentTextTest::controlNeverTellsOfChangesItself()
{
    TestProgram program;
    Editor *editor = program.newDocument()->editor();
    const auto restore = qScopeGuard([] { QAccessible::setActive(false); });
    auto noticesOn = [editor] {
        const long wanted = QsciScintillaBase::SC_MOD_INSERTTEXT | QsciScintillaBase::SC_MOD_DELETETEXT;
        return (editor->SendScintilla(QsciScintillaBase::SCI_GETMODEVENTMASK) & wanted) == wanted;
    };
    // The notices after a change make the control tell a screen reader of it itself, at a cost that
    // grows with the text before it: neither while none listens (offscreen) nor while one does.
    QVERIFY(!noticesOn());
    QAccessible::setActive(true);
    QVERIFY(!noticesOn());
    QTest::keyClicks(editor, QStringLiteral("ab"));
    QTest::keyClick(editor, Qt::Key_Backspace);
    QCOMPARE(documentText(program.mainFrame()->activeDocument()), QByteArray("a"));
    QVERIFY(editor->hasUnsavedChanges());
    QAccessible::setActive(false);
    QVERIFY(!noticesOn());
}

void DocumentTextTest::styleRunsDoNotShow()
{
    TestProgram program;
    DocumentWindow *document = program.newDocument();
    Editor *editor = document->editor();
    editor->setSelText(QStringLiteral("one two <B>three</B>\nfour five"));
    editor->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0ul, -1L);
    auto styleAt = [&](int pos) { return editor->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, ulong(pos)); };
    // The runs are there: a blank or "<" differs from the words around it, on every line.
    QVERIFY(styleAt(3) != styleAt(0));
    QVERIFY(styleAt(8) != styleAt(9));
    QVERIFY(styleAt(25) != styleAt(21));
    // And they look alike.
    for (uint message : {QsciScintillaBase::SCI_STYLEGETFORE, QsciScintillaBase::SCI_STYLEGETBACK,
                         QsciScintillaBase::SCI_STYLEGETSIZE, QsciScintillaBase::SCI_STYLEGETBOLD,
                         QsciScintillaBase::SCI_STYLEGETITALIC})
        QCOMPARE(editor->SendScintilla(message, ulong(styleAt(3))), editor->SendScintilla(message, ulong(styleAt(0))));
}

namespace {

// How far apart two colours stand in lightness: 1 for the same, 21 for black on white.
double contrast(QColor a, QColor b)
{
    const auto luminance = [](QColor c) {
        const auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour most pixels of the area have, and the one of its pixels farthest from it in lightness.
std::pair<QColor, QColor> groundAndFigure(const QImage &image, const QRect &area)
{
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb ground = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most)
            most = it.value(), ground = it.key();
    QColor figure = QColor(ground);
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (contrast(QColor(it.key()), QColor(ground)) > contrast(figure, QColor(ground)))
            figure = QColor(it.key());
    return {QColor(ground), figure};
}

QPalette darkPalette(const QColor &highlight, const QColor &highlightedText)
{
    QPalette dark;
    for (auto [role, colour] : {std::pair{QPalette::Window, QColor(53, 53, 53)}, {QPalette::WindowText, QColor(Qt::white)},
                                {QPalette::Base, QColor(42, 42, 42)}, {QPalette::AlternateBase, QColor(66, 66, 66)},
                                {QPalette::Text, QColor(Qt::white)}, {QPalette::Button, QColor(53, 53, 53)},
                                {QPalette::ButtonText, QColor(Qt::white)}, {QPalette::Highlight, highlight},
                                {QPalette::HighlightedText, highlightedText}})
        dark.setColor(role, colour);
    return dark;
}

} // namespace

void DocumentTextTest::paperStaysWhiteUnderADarkPalette_data()
{
    QTest::addColumn<bool>("beforeTheDocument");
    QTest::addColumn<QColor>("highlight");
    QTest::addColumn<QColor>("highlightedText");
    QTest::newRow("dark from the start") << true << QColor(42, 130, 218) << QColor(Qt::white);
    QTest::newRow("darkened while open") << false << QColor(42, 130, 218) << QColor(Qt::white);
    // A selection the desktop draws light on light, which would vanish on white paper.
    QTest::newRow("selection lost on white") << true << QColor(240, 240, 240) << QColor(Qt::white);
}

void DocumentTextTest::paperStaysWhiteUnderADarkPalette()
{
    QFETCH(bool, beforeTheDocument);
    QFETCH(QColor, highlight);
    QFETCH(QColor, highlightedText);
    const QPalette desktop = QApplication::palette();
    const auto restore = qScopeGuard([&] { QApplication::setPalette(desktop); });
    if (beforeTheDocument)
        QApplication::setPalette(darkPalette(highlight, highlightedText));
    TestProgram program;
    DocumentWindow *document = program.newDocument();
    Editor *editor = document->editor();
    editor->setSelText(QStringLiteral("MWMWMWMW MWMWMWMW"));
    if (!beforeTheDocument)
        QApplication::setPalette(darkPalette(highlight, highlightedText));
    editor->select(0, 8);
    document->subWindow()->showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(editor));

    // What the control was told.
    const auto colour = [&](uint message, ulong style) { return QColor(QRgb(editor->SendScintilla(message, style))).rgb() & 0xFFFFFF; };
    for (ulong style : {ulong(QsciScintillaBase::STYLE_DEFAULT), ulong(editor->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, 3ul))}) {
        QCOMPARE(colour(QsciScintillaBase::SCI_STYLEGETBACK, style), 0xFFFFFFu);
        QCOMPARE(colour(QsciScintillaBase::SCI_STYLEGETFORE, style), 0u);
    }
    QCOMPARE(colour(QsciScintillaBase::SCI_STYLEGETBACK, QsciScintillaBase::STYLE_LINENUMBER), 0xFFFFFFu);
    QCOMPARE(editor->SendScintilla(QsciScintillaBase::SCI_GETCARETFORE) & 0xFFFFFF, 0);

    // What it paints: black on white, the selection readable and standing out from the paper.
    const QImage shot = editor->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const auto x = [&](ulong pos) { return int(editor->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0ul, pos)); };
    const int lineHeight = int(editor->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0ul));
    const auto [selectionGround, selectionText] = groundAndFigure(shot, QRect(x(0), 0, x(8) - x(0), lineHeight));
    QVERIFY2(contrast(selectionGround, selectionText) >= 3, qPrintable(selectionGround.name() + u' ' + selectionText.name()));
    QVERIFY2(contrast(selectionGround, Qt::white) >= 1.3, qPrintable(selectionGround.name()));
    const auto [paper, ink] = groundAndFigure(shot, QRect(x(9), 0, x(17) - x(9), lineHeight));
    QCOMPARE(paper, QColor(Qt::white));
    QVERIFY2(qGray(ink.rgb()) < 64, qPrintable(ink.name()));
    const auto [below, belowFigure] = groundAndFigure(shot, QRect(0, lineHeight * 2, shot.width(), shot.height() - lineHeight * 2));
    QCOMPARE(below, QColor(Qt::white));
    QCOMPARE(belowFigure, QColor(Qt::white));
}

void DocumentTextTest::textFontIsFixedPitch_data()
{
    QTest::addColumn<QFont>("preferred");
    QTest::newRow("the desktop's fixed font") << QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // A desktop theme that names no fixed font.
    QTest::newRow("the desktop's general font") << QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    QTest::newRow("a proportional family") << QFont(QStringLiteral("DejaVu Serif"), 13);
    QTest::newRow("a family that is nowhere") << QFont(QStringLiteral("No Such Family Anywhere"), 7);
}

void DocumentTextTest::textFontIsFixedPitch()
{
    QFETCH(QFont, preferred);
    const QFont font = Editor::fixedPitchFont(preferred);
    QVERIFY2(QFontInfo(font).fixedPitch(), qPrintable(font.toString()));
    QCOMPARE(font.pointSizeF(), preferred.pointSizeF());
    if (QFontInfo(preferred).fixedPitch())
        QCOMPARE(font, preferred);
}

QTEST_MAIN(DocumentTextTest)
#include "tst_DocumentText.moc"
