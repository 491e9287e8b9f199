#include "editor/Editor.h"

#include "editor/ControlText.h"
#include "editor/TextStyle.h"

#include "editor/EditorAccessible.h"
#include "editor/KeyTable.h"
#include "editor/LongLineView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QTimer>
#include <Qsci/qscicommandset.h>

#include <algorithm>
#include <cmath>
#include <cstring>

Editor::Editor(QWidget *parent) : QsciScintilla(parent)
{
    setObjectName(QStringLiteral("Editor"));
    setUtf8(true);
    setFont(fixedPitchFont(QFontDatabase::systemFont(QFontDatabase::FixedFont)));
    setColours();
    setWrapMode(WrapNone);
    for (int margin = 0; margin < 5; ++margin)
        setMarginWidth(margin, 0);
    setIndentationsUseTabs(true);
    setTabWidth(8);
    setAutoIndent(false);
    setBraceMatching(NoBraceMatch);
    setCaretLineVisible(false);
    setFolding(NoFoldStyle);
    // Long lines: the horizontal scroll range follows the widest line that has been shown.
    SendScintilla(SCI_SETSCROLLWIDTH, 1);
    SendScintilla(SCI_SETSCROLLWIDTHTRACKING, 1);
    SendScintilla(SCI_SETHSCROLLBAR, 1);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A caret that leaves the text's area brings the text a slop's width along, as the view of long
    // lines scrolls too.
    SendScintilla(SCI_SETXCARETPOLICY, CARET_SLOP | CARET_EVEN, static_cast<long>(TextStyle::scrollSlop));
    // Only the notices that come before a change: with those after it the control tells a screen reader
    // of each change itself, counting the characters before it and copying all it brings (seconds for
    // a big page); the accessible object tells of them from the notices before.
    SendScintilla(SCI_SETMODEVENTMASK, SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE);
    setUpForSpeed();
    dropCharacterNames();

    // The control acts on no key but those of a plain-text edit control; the menus take the rest.
    QsciCommandSet *commands = standardCommands();
    commands->clearKeys();
    commands->clearAlternateKeys();
    SendScintilla(SCI_CLEARALLCMDKEYS);
    for (const KeyTable::ControlKey &entry : KeyTable::controlKeys()) {
        QsciCommand *command = commands->find(entry.command);
        if (command->key() == 0)
            command->setKey(entry.key.toCombined());
        else
            command->setAlternateKey(entry.key.toCombined());
    }
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this, [this] {
        // A change that came in by none of the ways watched for, before it is made: the characters it
        // brings are named, and the view follows the text from the next change on (this one, which it
        // does not see, made no long line unless it was long itself).
        readyForText();
        noteUnsavedChanges(true);
    });
    accessibilityActiveChanged(QAccessible::isActive());
    QAccessible::installActivationObserver(this);
}

QFont Editor::fixedPitchFont(const QFont &preferred)
{
    if (QFontInfo(preferred).fixedPitch())
        return preferred;
    // A desktop theme that names no fixed font gives its ordinary, proportional one.
    QFont font(QStringLiteral("monospace"));
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSizeF(preferred.pointSizeF() > 0 ? preferred.pointSizeF() : QFont().pointSizeF());
    // The control asks for its font by family name: the one that name stands for here.
    font.setFamily(QFontInfo(font).family());
    if (QFontInfo(font).fixedPitch())
        return font;
    for (const QString &family : QFontDatabase::families())
        if (QFontDatabase::isFixedPitch(family)) {
            font.setFamily(family);
            return font;
        }
    return preferred;
}

void Editor::setColours()
{
    const TextStyle style = TextStyle::forPalette(palette());
    SendScintilla(SCI_STYLESETFORE, STYLE_DEFAULT, style.ink);
    SendScintilla(SCI_STYLESETBACK, STYLE_DEFAULT, style.paper);
    // Every style looks the same: the two that mark separators and the rest (styleRuns) must not show.
    SendScintilla(SCI_STYLECLEARALL);
    setMarginsBackgroundColor(style.paper);
    setMarginsForegroundColor(style.ink);
    setFoldMarginColors(style.paper, style.paper);
    setCaretForegroundColor(style.caret);
    setSelectionBackgroundColor(style.selection);
    setSelectionForegroundColor(style.selectedText);
}

void Editor::changeEvent(QEvent *event)
{
    QsciScintilla::changeEvent(event);
    // The desktop's colours changed under a running program: the control would take them.
    if (event->type() == QEvent::PaletteChange)
        setColours();
}

void Editor::setUpForSpeed()
{
    SendScintilla(SCI_SETLAYOUTCACHE, SC_CACHE_PAGE);
    // No text here has annotations; shown, the control sets the height of every line a text brings in
    // from them (40 ms for a gigabyte of lines).
    SendScintilla(SCI_ANNOTATIONSETVISIBLE, ANNOTATION_HIDDEN);
    // After every change the control measures its whole line again, piece by piece between style
    // changes, and keeps the measures of short pieces. Styles that look alike but change around
    // separators, blanks and digits make the pieces short and so remembered (styleOf); the cache of
    // measures grows once a long line is styled.
    connect(this, &QsciScintillaBase::SCN_STYLENEEDED, this, &Editor::styleRuns);
    // The control asks for styles only while it paints, and then checks every character of each shown
    // line against the measures it made before, or measures the line again where a style changed;
    // styled between the change and the paint, a changed line is measured once.
    connect(this, &QsciScintillaBase::SCN_CHARADDED, this, [this] { styleAhead(SendScintilla(SCI_GETCURRENTPOS)); });
    setLargeMeasureCache(false);
    keepAccessibilityCheap();
    // The control's wrapper turns every caret move into a line and column for a signal nobody here
    // listens to; the column costs a walk from the start of the line, a third of a key on a 2 MB line.
    disconnect(this, SIGNAL(SCN_UPDATEUI(int)), this, SLOT(handleUpdateUI(int)));
}

void Editor::setLargeMeasureCache(bool large)
{
    // A large cache costs about a megabyte per document, which only a long line repays: typing at the
    // end of a 2 MB line went from about 2 s to about 0.1 s a key with it (measured).
    largeMeasureCache = large;
    SendScintilla(SCI_SETPOSITIONCACHE, large ? 100000 : 1024);
}

QAccessibleInterface *Editor::accessibleFor(const QString &className, QObject *object)
{
    // While no assistive technology listens, the Editor's accessible object is a plain one. The
    // control's own one converts the caret position into a character count from the start of the text
    // after every paint that follows a change or a caret move: typing at the end of a 20 MB page cost
    // 14 times as much as at its start (measured). Qt makes an accessible object on every focus
    // change, listened to or not. While one listens, the text interface answers as the control's own
    // would, from the view of long lines where it shows the text.
    if (className != QLatin1String("Editor"))
        return nullptr;
    auto *editor = static_cast<Editor *>(object);
    if (!QAccessible::isActive())
        return new QAccessibleWidget(editor, QAccessible::EditableText);
    return new EditorAccessible(editor);
}

void Editor::keepAccessibilityCheap()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(accessibleFor);
}

Editor::~Editor()
{
    QAccessible::removeActivationObserver(this);
}

void Editor::accessibilityActiveChanged(bool active)
{
    if (!active)
        return;
    // Once a listener appears, the plain accessible object makes way for one with the text interface,
    // made at once: it tells of every change from now on.
    if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(this))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
    QAccessible::queryAccessibleInterface(this);
}

namespace {

// The control takes no null text, not even an empty one.
const char *orEmpty(QByteArrayView text)
{
    return text.isEmpty() ? "" : text.data();
}

} // namespace

void Editor::dropCharacterNames()
{
    for (const QByteArray &character : TextStyle::boxedCharacters())
        SendScintilla(SCI_CLEARREPRESENTATION, character.constData(), nullptr);
    characterNames = false;
}

void Editor::readyForText()
{
    if (!characterNames) {
        // The control makes its names again when the code page changes; the text is still empty.
        characterNames = true;
        SendScintilla(SCI_SETCODEPAGE, 0UL);
        SendScintilla(SCI_SETCODEPAGE, static_cast<unsigned long>(SC_CP_UTF8));
    }
    if (longLines)
        return;
    longLines = new LongLineView(this);
    connect(longLines, &LongLineView::painted, this, &Editor::endBusy);
    // The control lays out the caret's line once in its own commands, long or not: its history is its
    // own. Styled, the line is measured in pieces it keeps: an undo on an 8 MB line took 0.3 s
    // against 5 s unstyled (measured).
    connect(longLines, &LongLineView::controlLaysOut, this, [this] { styleAhead(SendScintilla(SCI_GETCURRENTPOS)); });
}

void Editor::replaceRange(qint64 start, qint64 end, QByteArrayView utf8, qint64 caret)
{
    readyForText();
    SendScintilla(SCI_SETUNDOCOLLECTION, 0);
    SendScintilla(SCI_SETTARGETRANGE, static_cast<unsigned long>(start), static_cast<long>(end));
    SendScintilla(SCI_REPLACETARGET, static_cast<unsigned long>(utf8.size()), orEmpty(utf8));
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    SendScintilla(SCI_SETUNDOCOLLECTION, 1);
    // No undo leads back over this change: the control's save point says nothing any more.
    savePointHolds = false;
    view().select(caret, caret);
}

void Editor::setUnsavedChanges(bool unsavedChanges)
{
    // Marked saved, the text is the saved one; marked unsaved from outside, the saved text is unknown.
    savePointHolds = !unsavedChanges;
    if (!unsavedChanges)
        SendScintilla(SCI_SETSAVEPOINT);
    noteUnsavedChanges(unsavedChanges);
}

bool Editor::holdsSavedText() const
{
    return !unsaved || (savePointHolds && !SendScintilla(SCI_GETMODIFY));
}

void Editor::noteUnsavedChanges(bool unsavedChanges)
{
    if (unsaved == unsavedChanges)
        return;
    unsaved = unsavedChanges;
    emit unsavedChangesChanged(unsaved);
}

void Editor::setContent(QByteArray utf8)
{
    load([&utf8](TextSink &sink) {
        sink.expect(utf8.size());
        sink.append(utf8);
        // The control holds its own copy now; a text handed over is let go before the control lays it out.
        utf8 = QByteArray();
    });
}

void Editor::load(const std::function<void(TextSink &)> &read)
{
    // A new text starts with the small cache of measures, until a long line of it is styled.
    if (largeMeasureCache)
        setLargeMeasureCache(false);
    replaceRange(0, length(), {}, 0);
    // The control takes the pieces as they come, with no undo record: a second copy of the text.
    class Pieces : public TextSink
    {
    public:
        explicit Pieces(Editor &editor_) : editor(editor_) {}
        void expect(qint64 bytes) override { editor.makeRoom(bytes); }
        void append(QByteArrayView utf8) override
        {
            editor.SendScintilla(SCI_APPENDTEXT, static_cast<unsigned long>(utf8.size()), orEmpty(utf8));
        }
        void clear() override { editor.removeAll(); }

    private:
        Editor &editor;
    } pieces(*this);
    const auto settle = [this] {
        SendScintilla(SCI_EMPTYUNDOBUFFER);
        SendScintilla(SCI_SETUNDOCOLLECTION, 1);
        view().select(0, 0);
        setUnsavedChanges(false);
    };
    SendScintilla(SCI_SETUNDOCOLLECTION, 0);
    try {
        read(pieces);
    } catch (...) {
        // Nothing of a text that could not be read in full is shown.
        removeAll();
        settle();
        throw;
    }
    settle();
}

void Editor::makeRoom(qint64 bytes)
{
    // Room for the text and some typing, so that the control's buffer is not copied to grow on the
    // first keys (the first keys at the end of a 20 MB page cost twenty times as much without it). The
    // room is small beside the text: the control fills all of it with zeros before the first byte goes
    // in, which costs time and memory of its own.
    const qint64 room = bytes + std::min<qint64>(bytes / 64, qint64(16) << 20);
    if (bytes < unstyledFrom || (SendScintilla(SCI_GETDOCUMENTOPTIONS) & SC_DOCUMENTOPTION_STYLES_NONE)) {
        SendScintilla(SCI_ALLOCATE, static_cast<unsigned long>(room));
        return;
    }
    // The styles cost a byte for every byte of text, zeroed twice on the way in; a text this big is
    // better off without them: they only make the measuring of lines of some kilobytes cheaper, and
    // longer lines are laid out by the view of long lines. The control keeps some settings with its
    // document: the new one takes them from the old.
    static constexpr std::pair<unsigned int, unsigned int> settings[] = {
        {SCI_GETCODEPAGE, SCI_SETCODEPAGE},
        {SCI_GETEOLMODE, SCI_SETEOLMODE},
        {SCI_GETTABWIDTH, SCI_SETTABWIDTH},
        {SCI_GETUSETABS, SCI_SETUSETABS},
        {SCI_GETINDENT, SCI_SETINDENT},
        {SCI_GETTABINDENTS, SCI_SETTABINDENTS},
        {SCI_GETBACKSPACEUNINDENTS, SCI_SETBACKSPACEUNINDENTS},
        {SCI_GETLINEENDTYPESALLOWED, SCI_SETLINEENDTYPESALLOWED},
        {SCI_GETUNDOCOLLECTION, SCI_SETUNDOCOLLECTION},
    };
    long values[std::size(settings)];
    for (std::size_t i = 0; i < std::size(settings); ++i)
        values[i] = SendScintilla(settings[i].first);
    const auto characters = [this](unsigned int get) {
        QByteArray set(int(SendScintilla(get, 0UL, static_cast<void *>(nullptr))), Qt::Uninitialized);
        SendScintilla(get, 0UL, set.data());
        return set;
    };
    const QByteArray word = characters(SCI_GETWORDCHARS), blank = characters(SCI_GETWHITESPACECHARS),
                     punctuation = characters(SCI_GETPUNCTUATIONCHARS);
    const long lexer = SendScintilla(SCI_GETLEXER);
    auto *document = reinterpret_cast<void *>(
        SendScintilla(SCI_CREATEDOCUMENT, static_cast<unsigned long>(room), static_cast<long>(SC_DOCUMENTOPTION_STYLES_NONE)));
    SendScintilla(SCI_SETDOCPOINTER, 0UL, document);
    SendScintilla(SCI_RELEASEDOCUMENT, 0UL, document);
    for (std::size_t i = 0; i < std::size(settings); ++i)
        SendScintilla(settings[i].second, static_cast<unsigned long>(values[i]));
    SendScintilla(SCI_SETLEXER, static_cast<unsigned long>(lexer));
    SendScintilla(SCI_SETWORDCHARS, 0UL, word.constData());
    SendScintilla(SCI_SETWHITESPACECHARS, 0UL, blank.constData());
    SendScintilla(SCI_SETPUNCTUATIONCHARS, 0UL, punctuation.constData());
}

void Editor::removeAll()
{
    SendScintilla(SCI_CLEARALL);
}

QByteArrayView Editor::content() const
{
    const auto *text = reinterpret_cast<const char *>(SendScintilla(SCI_GETCHARACTERPOINTER));
    return QByteArrayView(text, length());
}

qint64 Editor::length() const
{
    return SendScintilla(SCI_GETLENGTH);
}

qint64 Editor::selStart() const
{
    return SendScintilla(SCI_GETSELECTIONSTART);
}

qint64 Editor::selLength() const
{
    return SendScintilla(SCI_GETSELECTIONEND) - SendScintilla(SCI_GETSELECTIONSTART);
}

QString Editor::selText() const
{
    return QString::fromUtf8(content().sliced(selStart(), selLength()));
}

void Editor::select(qint64 start, qint64 len)
{
    view().selectShown(start, start + len);
}

void Editor::setSelText(const QString &text)
{
    replaceSelection(ControlText(this).withOwnLineBreaks(text));
}

void Editor::replaceSelection(QByteArrayView utf8)
{
    const qint64 start = selStart();
    if (utf8.isEmpty() && selLength() == 0)
        return;
    replaceRange(start, start + selLength(), utf8, start + utf8.size());
}

bool Editor::findNext(QByteArrayView what, const FindReplace::Options &options)
{
    const FindReplace::Match match = FindReplace::findNext(content(), selStart(), selLength(), what, options);
    if (match.found())
        select(match.start, match.end - match.start);
    return match.found();
}

qint64 Editor::replaceAll(QByteArrayView what, QByteArrayView with, const FindReplace::Options &options)
{
    const FindReplace::Replaced result = FindReplace::replaceAll(content(), what, with, options);
    if (result.count > 0)
        replaceRange(result.start, result.end, result.replacement(), result.caret);
    return result.count;
}

qsizetype Editor::lineCount() const
{
    const qsizetype lines = SendScintilla(SCI_GETLINECOUNT);
    const qint64 lastStart = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(lines - 1));
    return lastStart == length() ? lines - 1 : lines;
}

QString Editor::lineText(qsizetype line) const
{
    const qint64 start = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const qint64 end = SendScintilla(SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
    return QString::fromUtf8(content().sliced(start, end - start));
}

QByteArray Editor::lineBreak() const
{
    return ControlText(const_cast<Editor *>(this)).lineBreak();
}

void Editor::setLineBreak(const QByteArray &lineBreak)
{
    setEolMode(lineBreak == "\r\n" ? EolWindows : lineBreak == "\r" ? EolMac : EolUnix);
}

namespace {

// The style of a character, given the style of the one before it. Separators (blank, tab, "<") take
// one style, so that the words between them are pieces of their own; a blank after a separator takes
// another, so that a run of blanks goes piece by piece, each of which the control sizes without
// measuring. Digits, which make most of what is unique in generated pages (numbers, ids), take one of
// two styles by their value, so that a number is sized digit by digit from the cache rather than
// measured afresh. Everything else takes the first style, which is also the one the control gives a
// typed character, so that a typed letter changes no style.
char styleOf(char c, char before)
{
    if (c == ' ')
        return before == 1 ? 4 : 1;
    if (c == '<' || c == '\t')
        return 1;
    if (c >= '0' && c <= '9')
        return char(2 + (c & 1));
    return 0;
}

// The length of the longest line in the text, the first one starting at lineStart (at or before 0),
// the last one running to the text's end; CR, LF and CR LF each end a line.
qint64 longestLine(QByteArrayView text, qint64 lineStart)
{
    const char *const begin = text.data(), *const end = begin + text.size();
    qint64 longest = 0;
    for (const char *at = begin;;) {
        const auto *lf = static_cast<const char *>(std::memchr(at, '\n', size_t(end - at)));
        const char *lineEnd = lf ? lf : end;
        // A long stretch without a line feed may still be short lines broken by CRs alone.
        if (lineEnd - (begin + lineStart) > 4096)
            for (const char *cr; (cr = static_cast<const char *>(std::memchr(at, '\r', size_t(lineEnd - at))));) {
                longest = std::max(longest, qint64(cr - begin) - lineStart);
                lineStart = cr + 1 - begin;
                at = cr + 1;
            }
        longest = std::max(longest, qint64(lineEnd - begin) - lineStart);
        if (!lf)
            return longest;
        lineStart = lf + 1 - begin;
        at = lf + 1;
    }
}

} // namespace

void Editor::styleRuns(int position)
{
    // Styling goes on from where it stopped: a change restyles only what follows it on the screen,
    // and mostly changes no style there.
    const qint64 start = SendScintilla(SCI_GETENDSTYLED);
    const qint64 length = position - start;
    if (length <= 0)
        return;
    const auto *text = reinterpret_cast<const char *>(
        SendScintilla(SCI_GETRANGEPOINTER, static_cast<unsigned long>(start), static_cast<long>(length)));
    const qint64 firstLineStart = SendScintilla(
        SCI_POSITIONFROMLINE, static_cast<unsigned long>(SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(start))));
    qint64 lineStart = firstLineStart - start, longest = 0;
    SendScintilla(SCI_STARTSTYLING, static_cast<unsigned long>(start), 0L);
    // A text without styles (a big one) keeps none: only its lines' lengths count, which line
    // breaks found a line at a time tell without a look at every character. A view scrolled to
    // the end of a big text styles all of it before the first paint.
    if (SendScintilla(SCI_GETDOCUMENTOPTIONS) & SC_DOCUMENTOPTION_STYLES_NONE) {
        if (!largeMeasureCache && longestLine(QByteArrayView(text, length), lineStart) > 4096)
            setLargeMeasureCache(true);
        SendScintilla(SCI_SETSTYLING, static_cast<unsigned long>(length), 0L);
        return;
    }
    char style = start > 0 ? char(SendScintilla(SCI_GETSTYLEAT, static_cast<unsigned long>(start - 1))) : 0;
    // In pieces, so that a big text needs no second text's worth of memory for its styles.
    QByteArray styles(std::min<qint64>(length, 1 << 20), Qt::Uninitialized);
    for (qint64 done = 0; done < length;) {
        const qint64 piece = std::min<qint64>(length - done, styles.size());
        for (qint64 i = done; i < done + piece; ++i) {
            const char c = text[i];
            style = styleOf(c, style);
            styles[i - done] = style;
            if (c == '\n' || c == '\r') {
                longest = std::max(longest, i - lineStart);
                lineStart = i + 1;
            }
        }
        SendScintilla(SCI_SETSTYLINGEX, static_cast<unsigned long>(piece), styles.constData());
        done += piece;
    }
    if (!largeMeasureCache && std::max(longest, length - lineStart) > 4096)
        setLargeMeasureCache(true);
}

void Editor::styleAhead(qint64 caret)
{
    // The paint styles to the start of the line after the one below the view.
    const qint64 shown = SendScintilla(SCI_LINESONSCREEN) + 2;
    const qint64 caretLine = SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(caret));
    const qint64 lineAfter = std::max(SendScintilla(SCI_GETFIRSTVISIBLELINE) + shown, caretLine + shown);
    const qint64 end = lineAfter < SendScintilla(SCI_GETLINECOUNT)
                           ? SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(lineAfter))
                           : length();
    styleRuns(int(end));
}

void Editor::moveCaretStyled(qint64 caret)
{
    // Only a long line gains: a short one is measured twice in no time, and its styling is left to
    // the paint.
    const qint64 line = SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(caret));
    if (SendScintilla(SCI_LINELENGTH, static_cast<unsigned long>(line)) > 4096)
        styleAhead(caret);
    SendScintilla(SCI_GOTOPOS, static_cast<unsigned long>(caret));
}

void Editor::showBusyFor(qint64 bytes)
{
    // Below a megabyte, opening and Replace All take well under half a second (measured).
    if (bytes < (qint64(1) << 20) || busy)
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The cursor reaches the display only from the event loop; user input waits until the work is done.
    // A paint waiting there shows the text as it was, so the busy state begins after it.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    busy = true;
    // Most of the time goes into the first paint of a long line, so the busy state ends with the next
    // paint, which this asks for; a text that will not be painted soon (a hidden or minimised window)
    // ends it when the work is done.
    viewport()->update();
    QTimer::singleShot(0, this, [this] {
        if (!isVisible() || viewport()->visibleRegion().isEmpty())
            endBusy();
    });
}

void Editor::endBusy()
{
    if (!busy)
        return;
    busy = false;
    QGuiApplication::restoreOverrideCursor();
}

void Editor::paintEvent(QPaintEvent *event)
{
    // The control is never asked to lay out a line it cannot: the view over it paints instead.
    view().paint(event);
    endBusy();
}

void Editor::focusOutEvent(QFocusEvent *event)
{
    QsciScintilla::focusOutEvent(event);
    dropPaintPictures();
}

void Editor::dropPaintPictures()
{
    // The control lets them go when its size changes; this size is the one it has.
    QResizeEvent same(viewport()->size(), viewport()->size());
    QsciScintilla::resizeEvent(&same);
}

bool Editor::showsLongLines() const
{
    return longLines && longLines->active();
}

TextView &Editor::shownView() const
{
    if (showsLongLines())
        return *longLines;
    return const_cast<ControlView &>(controlView);
}

TextView &Editor::view()
{
    if (longLines)
        longLines->settle();
    return shownView();
}

void Editor::undo()
{
    view().undo();
    // The control's own history may make a line too long for it, or undo the last one.
    view();
}

void Editor::redo()
{
    view().redo();
    view();
}

void Editor::cut()
{
    view().cut();
}

void Editor::paste()
{
    readyForText();
    view().paste();
}

void Editor::removeSelectedText()
{
    view().removeSelection();
}

void Editor::mousePressEvent(QMouseEvent *event)
{
    // The middle button pastes the selection of another program.
    readyForText();
    QsciScintilla::mousePressEvent(event);
}

void Editor::dropEvent(QDropEvent *event)
{
    readyForText();
    QsciScintilla::dropEvent(event);
}

void Editor::inputMethodEvent(QInputMethodEvent *event)
{
    readyForText();
    // A text being composed is ended by what began it, which holds it.
    TextView &target = composingView ? *composingView : view();
    target.inputMethod(event);
    composingView = event->preeditString().isEmpty() ? nullptr : &target;
    event->accept();
    // Where the input method shows its candidates.
    updateMicroFocus();
}

void Editor::contextMenuEvent(QContextMenuEvent *event)
{
    // The control's own menu never shows: the document offers its tag commands instead. From the
    // keyboard it opens at the caret.
    QPoint at = event->globalPos();
    if (event->reason() == QContextMenuEvent::Keyboard)
        at = viewport()->mapToGlobal(inputMethodQuery(Qt::ImCursorRectangle).toRect().center());
    emit popupRequested(at);
    event->accept();
}

QVariant Editor::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // Where the caret is drawn (the popup menu opens there from the keyboard) and the text around it,
    // without the control laying out a line that the view of long lines shows.
    const QVariant answer = shownView().inputMethodQuery(query);
    return answer.isValid() ? answer : QsciScintilla::inputMethodQuery(query);
}

namespace {

// A key that only changes what the others do: Ctrl pressed on the way to Ctrl+N brings no text.
bool onlyModifies(const QKeyEvent &event)
{
    switch (event.key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Mode_switch:
        return true;
    default:
        return false;
    }
}

} // namespace

void Editor::keyPressEvent(QKeyEvent *event)
{
    if (!onlyModifies(*event))
        readyForText();
    // Shift+F10 is the desktop's other key for the popup menu, beside the Menu key.
    if (event->keyCombination() == QKeyCombination(Qt::SHIFT, Qt::Key_F10)) {
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, {}, {}, event->modifiers());
        contextMenuEvent(&menu);
        event->accept();
        return;
    }
    // A key whose menu item is disabled ends here rather than acting in the control.
    if (KeyTable::menuKeys().contains(event->keyCombination())) {
        event->accept();
        return;
    }
    if (view().key(event)) {
        event->accept();
        return;
    }
    // One tab in place of the selection, whatever lines it spans: the control would indent them.
    if (event->keyCombination() == QKeyCombination(Qt::Key_Tab)) {
        SendScintilla(SCI_REPLACESEL, 0UL, "\t");
        event->accept();
        return;
    }
    // A key that may not type, and has no command of its own, does nothing.
    if (!KeyTable::mayType(event->modifiers()) &&
        !standardCommands()->boundTo(event->keyCombination().toCombined() & ~int(Qt::KeypadModifier))) {
        event->ignore();
        return;
    }
    QsciScintilla::keyPressEvent(event);
}
