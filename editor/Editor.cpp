#include "editor/Editor.h"

#include "editor/KeyTable.h"

#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <Qsci/qscicommandset.h>

Editor::Editor(QWidget *parent) : QsciScintilla(parent)
{
    setObjectName(QStringLiteral("Editor"));
    setUtf8(true);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    setFont(font);
    // Every style looks the same: the two that mark alternate runs of text (below) must not show.
    SendScintilla(SCI_STYLECLEARALL);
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
    // Only the notices that come before a change: those after it make the control count the characters
    // before the change for accessibility, which costs as much as the text before it on every key.
    SendScintilla(SCI_SETMODEVENTMASK, SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE);
    SendScintilla(SCI_SETLAYOUTCACHE, SC_CACHE_PAGE);
    // After every change the control measures its whole line again, piece by piece between style
    // changes, and keeps the measures of short pieces. Runs of two identical styles, changing at every
    // blank and tag, make the pieces short and so remembered: typing at the end of a 2 MB line went
    // from about 2 s to about 0.1 s a key (measured).
    SendScintilla(SCI_SETPOSITIONCACHE, 100000);
    connect(this, &QsciScintillaBase::SCN_STYLENEEDED, this, &Editor::styleRuns);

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
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this, [this] { changed = true; });
    accessibilityActiveChanged(QAccessible::isActive());
    QAccessible::installActivationObserver(this);
}

Editor::~Editor()
{
    QAccessible::removeActivationObserver(this);
}

void Editor::accessibilityActiveChanged(bool active)
{
    const long notices = SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT;
    const long mask = SendScintilla(SCI_GETMODEVENTMASK);
    SendScintilla(SCI_SETMODEVENTMASK, static_cast<unsigned long>(active ? mask | notices : mask & ~notices));
}

void Editor::setContent(const QByteArray &utf8)
{
    SendScintilla(SCI_SETUNDOCOLLECTION, 0);
    SendScintilla(SCI_CLEARALL);
    SendScintilla(SCI_APPENDTEXT, static_cast<unsigned long>(utf8.size()), bytes(utf8));
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    SendScintilla(SCI_SETUNDOCOLLECTION, 1);
    SendScintilla(SCI_SETSAVEPOINT);
    SendScintilla(SCI_GOTOPOS, 0);
    changed = false;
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
    SendScintilla(SCI_SETSEL, static_cast<unsigned long>(start), static_cast<long>(start + len));
}

void Editor::setSelText(const QString &text)
{
    QByteArray utf8 = text.toUtf8();
    if (eol != "\n")
        utf8.replace('\n', eol);
    replaceSelection(utf8);
}

void Editor::replaceSelection(QByteArrayView utf8)
{
    const qint64 start = selStart();
    if (utf8.isEmpty() && selLength() == 0)
        return;
    SendScintilla(SCI_SETUNDOCOLLECTION, 0);
    SendScintilla(SCI_TARGETFROMSELECTION);
    SendScintilla(SCI_REPLACETARGET, static_cast<unsigned long>(utf8.size()), bytes(utf8));
    // The history before this change could no longer be replayed over it.
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    SendScintilla(SCI_SETUNDOCOLLECTION, 1);
    SendScintilla(SCI_GOTOPOS, static_cast<unsigned long>(start + utf8.size()));
}

qint64 Editor::findText(QByteArrayView what, qint64 start, qint64 end, bool matchCase, bool wholeWord)
{
    SendScintilla(SCI_SETTARGETRANGE, static_cast<unsigned long>(start), static_cast<long>(end));
    SendScintilla(SCI_SETSEARCHFLAGS, (matchCase ? SCFIND_MATCHCASE : 0) | (wholeWord ? SCFIND_WHOLEWORD : 0));
    return SendScintilla(SCI_SEARCHINTARGET, static_cast<unsigned long>(what.size()), bytes(what));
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

qint64 Editor::positionAfter(qint64 pos) const
{
    return SendScintilla(SCI_POSITIONAFTER, static_cast<unsigned long>(pos));
}

void Editor::setLineBreak(const QByteArray &lineBreak)
{
    eol = lineBreak;
    setEolMode(lineBreak == "\r\n" ? EolWindows : lineBreak == "\r" ? EolMac : EolUnix);
}

void Editor::styleRuns(int position)
{
    const qint64 line = SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(SendScintilla(SCI_GETENDSTYLED)));
    const qint64 start = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const qint64 length = position - start;
    if (length <= 0)
        return;
    const auto *text = reinterpret_cast<const char *>(
        SendScintilla(SCI_GETRANGEPOINTER, static_cast<unsigned long>(start), static_cast<long>(length)));
    QByteArray styles(length, Qt::Uninitialized);
    char style = 0;
    for (qint64 i = 0; i < length; ++i) {
        const char c = text[i];
        if (c == ' ' || c == '<' || c == '\t')
            style ^= 1;
        else if (c == '\n' || c == '\r')
            style = 0;
        styles[i] = style;
    }
    SendScintilla(SCI_STARTSTYLING, static_cast<unsigned long>(start), 0L);
    SendScintilla(SCI_SETSTYLINGEX, static_cast<unsigned long>(length), styles.constData());
}

void Editor::contextMenuEvent(QContextMenuEvent *event)
{
    // The control's own menu never shows: the document offers its tag commands instead.
    emit popupRequested(event->globalPos());
    event->accept();
}

void Editor::keyPressEvent(QKeyEvent *event)
{
    // A key whose menu item is disabled ends here rather than acting in the control.
    if (KeyTable::menuKeys().contains(event->keyCombination())) {
        event->accept();
        return;
    }
    // One tab in place of the selection, whatever lines it spans: the control would indent them.
    if (event->keyCombination() == QKeyCombination(Qt::Key_Tab)) {
        SendScintilla(SCI_REPLACESEL, 0UL, "\t");
        event->accept();
        return;
    }
    // A key with Ctrl held and no command of its own types nothing, even where the system gives it the
    // letter as its text (Ctrl with Alt stays: that is AltGr on some keyboards).
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (modifiers.testFlag(Qt::ControlModifier) && !modifiers.testFlag(Qt::AltModifier) &&
        !standardCommands()->boundTo(event->keyCombination().toCombined() & ~int(Qt::KeypadModifier))) {
        event->ignore();
        return;
    }
    QsciScintilla::keyPressEvent(event);
}
