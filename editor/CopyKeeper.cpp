#include "editor/CopyKeeper.h"

#include "core/RecoveryWriter.h"
#include "editor/DocumentWindow.h"
#include "editor/Editor.h"

#include <QDateTime>
#include <QTimerEvent>

#include <Qsci/qsciscintillabase.h>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

// Edits waiting beyond this are not kept one by one (the pieces of a text being loaded, a paste of a
// whole page): the text is handed over whole instead.
constexpr qint64 mostPending = qint64(16) << 20;
// A record's bytes besides the text it inserts.
constexpr qint64 recordCost = 40;
// The journal starts over on a new base once its records outweigh half the text, or this.
constexpr qint64 smallestSwitch = qint64(1) << 20;

} // namespace

CopyKeeper::CopyKeeper(DocumentWindow &window, RecoveryWriter &copyWriter)
    : document(window), writer(copyWriter), slot(copyWriter.newSlot()), atSavedText(window.editor()->holdsSavedText())
{
    connect(document.editor(), &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int type, const char *, int length) { changed(position, type, length); });
    connect(document.editor(), &QsciScintillaBase::SCN_UPDATEUI, this, &CopyKeeper::moved);
    connect(document.editor(), &Editor::unsavedChangesChanged, this, [this](bool unsaved) {
        if (!unsaved)
            drop();
    });
}

CopyKeeper::~CopyKeeper()
{
    if (discarded || document.editor()->holdsSavedText()) {
        drop();
    } else if (timer.isActive()) {
        // The last chance for a new base, if one is due.
        recheck.stop();
        update();
    }
}

void CopyKeeper::adopt(int claimed)
{
    drop();
    slot = claimed;
    kept = true;
    // Its journal is added to as it is; where it cannot be, the writer asks for a whole text.
    base = Base::Handed;
    baseLength = document.editor()->length();
    // The copy holds where the document was opened at: only a move from there is handed over.
    lastView = viewOf(*document.editor());
}

void CopyKeeper::discard()
{
    discarded = true;
}

void CopyKeeper::changed(int position, int type, int length)
{
    // Only the notices before a change are on: those after it cost the editor too much.
    if (!(type & (QsciScintillaBase::SC_MOD_BEFOREINSERT | QsciScintillaBase::SC_MOD_BEFOREDELETE)))
        return;
    discarded = false;
    readInsert();
    if (base == Base::None) {
        // The first edit of the saved text: the journal can stand on the file as it was read or
        // saved, or on nothing for a document that has no file and no text yet.
        const qint64 before = document.editor()->length();
        base = atSavedText && ((!document.filePath().isEmpty() && document.fileStamp()) || before == 0) ? Base::SavedText
                                                                                                     : Base::WholeText;
        baseLength = before;
    }
    atSavedText = false;
    schedule();
    if (base == Base::WholeText)
        return;
    if (pendingBytes + length + recordCost > mostPending) {
        base = Base::WholeText;
        pending.clear();
        pendingBytes = 0;
        return;
    }
    pendingBytes += length + recordCost;
    if (type & QsciScintillaBase::SC_MOD_BEFOREINSERT) {
        // The notice before an insert names no text: it is read once it is in, before the next change.
        unread = {position, length};
        return;
    }
    fold({position, length, {}});
}

void CopyKeeper::fold(RecoveryJournal::Edit edit)
{
    if (pending.isEmpty() || !pending.last().absorb(edit))
        pending.append(std::move(edit));
}

void CopyKeeper::readInsert()
{
    if (unread.second == 0)
        return;
    const auto [position, length] = std::exchange(unread, {0, 0});
    // Copied out of the control without moving the gap in its buffer.
    struct
    {
        long start, end;
        char *text;
    } range {long(position), long(position + length), nullptr};
    QByteArray buffer(length + 1, Qt::Uninitialized);
    range.text = buffer.data();
    document.editor()->SendScintilla(QsciScintillaBase::SCI_GETTEXTRANGE, 0UL, static_cast<void *>(&range));
    buffer.chop(1);
    fold({position, 0, std::move(buffer)});
}

void CopyKeeper::moved(int updated)
{
    // The caret, the selection or the scroll moved in a text that a journal holds: where they are
    // goes to the journal, as after a change.
    if (kept && (updated & (QsciScintillaBase::SC_UPDATE_SELECTION | QsciScintillaBase::SC_UPDATE_V_SCROLL |
                            QsciScintillaBase::SC_UPDATE_H_SCROLL)) &&
        viewOf(*document.editor()) != lastView)
        schedule();
}

void CopyKeeper::schedule()
{
    if (timer.isActive())
        return;
    // Within a second of the edit, and no sooner than a second after the last hand-over: an edit
    // after a pause goes at once.
    const qint64 wait = sinceHandOver.isValid() ? delay - sinceHandOver.elapsed() : 0;
    timer.start(int(std::clamp<qint64>(wait, 0, delay)), this);
}

void CopyKeeper::describedAnew()
{
    if (document.editor()->holdsSavedText())
        return;
    // The header names the document: a new one, over the text as it is.
    base = Base::WholeText;
    pending.clear();
    pendingBytes = 0;
    unread = {0, 0};
    schedule();
}

void CopyKeeper::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == timer.timerId()) {
        update();
    } else if (event->timerId() == recheck.timerId()) {
        recheck.stop();
        if (kept && base == Base::Handed && writer.needsBase(slot))
            update();
        // A page that changes while its copy is taken leaves the journal standing on nothing.
        else if (kept && base == Base::Handed && writer.buildingBase(slot))
            recheck.start(delay, this);
    }
    else
        QObject::timerEvent(event);
}

void CopyKeeper::update()
{
    timer.stop();
    readInsert();
    Editor &text = *document.editor();
    if (text.holdsSavedText()) {
        drop();
        return;
    }
    if (base == Base::Handed && writer.needsBase(slot)) {
        // A journal that the writer could not add to gets a new base when the recheck comes round,
        // not at every move or key: while the disk fails, a whole copy a second would be made for
        // nothing.
        if (recheck.isActive())
            return;
        base = Base::WholeText;
    }
    // A journal that outgrows its text starts over on a new base. Where the base's bytes are the
    // text's, the writer makes it of the base and the journal; otherwise the text is handed over.
    bool compact = false;
    if (base == Base::Handed && journalBytes + pendingBytes > std::max(smallestSwitch, baseLength / 2)) {
        compact = baseIsText || document.textFormat().encoding == TextFormat::Encoding::Utf8;
        if (!compact)
            base = Base::WholeText;
    }
    const DocumentCopy::View view = viewOf(text);
    if (base == Base::Handed && pending.isEmpty() && view == lastView)
        return;
    lastView = view;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    DocumentCopy description {document.filePath(), document.textFormat(), document.fileStamp(), {}, view, now};
    const bool startsOver = base != Base::Handed;
    const bool overFile = base == Base::SavedText && !description.filePath.isEmpty() && description.stamp;
    if (overFile) {
        writer.startOverFile(slot, std::move(description), baseLength);
    } else if (base == Base::SavedText) {
        writer.startOverText(slot, std::move(description));
    } else if (base == Base::WholeText) {
        // The one copy of the text that a journal without a file costs.
        description.utf8 = text.content().toByteArray();
        baseLength = description.utf8.size();
        pending.clear();
        pendingBytes = 0;
        writer.startOverText(slot, std::move(description));
    }
    if (startsOver)
        baseIsText = !overFile;
    if (compact) {
        baseIsText = true;
        baseLength = text.length();
    }
    if (startsOver || compact)
        journalBytes = 0;
    writer.append(slot, std::exchange(pending, {}), RecoveryJournal::Where {view, now}, compact);
    // The records handed over with a new base of the text are in it.
    journalBytes += compact ? 0 : std::exchange(pendingBytes, 0) + recordCost;
    pendingBytes = 0;
    base = Base::Handed;
    kept = true;
    sinceHandOver.start();
    // A base that the writer could not take (the file changed meanwhile, a full disk) is asked for
    // again as a whole text, though no edit follows: soon after a copy of the file was asked for,
    // now and then while the disk fails.
    if (overFile || !recheck.isActive())
        recheck.start(overFile ? 2 * delay : int(writer.retryAfter().count()), this);
}

DocumentCopy::View CopyKeeper::viewOf(Editor &editor)
{
    return {editor.SendScintilla(QsciScintillaBase::SCI_GETANCHOR), editor.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS),
            editor.SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE),
            editor.SendScintilla(QsciScintillaBase::SCI_GETXOFFSET)};
}

void CopyKeeper::showView(Editor &editor, const DocumentCopy::View &view)
{
    // Positions from a copy are only where a character starts (between a CR and its LF is not).
    const qint64 length = editor.length();
    const auto boundary = [&](qint64 pos) {
        if (pos <= 0 || pos >= length)
            return std::clamp<qint64>(pos, 0, length);
        const auto after = editor.SendScintilla(QsciScintillaBase::SCI_POSITIONAFTER, static_cast<unsigned long>(pos));
        return qint64(editor.SendScintilla(QsciScintillaBase::SCI_POSITIONBEFORE, static_cast<unsigned long>(after)));
    };
    const qint64 anchor = boundary(view.anchor);
    const qint64 caret = boundary(view.caret);
    editor.select(std::min(anchor, caret), std::abs(caret - anchor));
    // Selected backwards, the caret is at the start.
    if (caret < anchor)
        editor.SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(anchor), static_cast<long>(caret));
    const auto lines = editor.SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT);
    editor.SendScintilla(QsciScintillaBase::SCI_SETFIRSTVISIBLELINE,
                         static_cast<unsigned long>(std::clamp<qint64>(view.firstLine, 0, lines - 1)));
    // The view of long lines keeps a horizontal scroll of its own, finer than the control's: there
    // the selection has scrolled the caret into view.
    if (!editor.showsLongLines())
        editor.SendScintilla(QsciScintillaBase::SCI_SETXOFFSET,
                             static_cast<unsigned long>(std::clamp<qint64>(view.xOffset, 0, std::numeric_limits<int>::max())));
}

void CopyKeeper::drop()
{
    timer.stop();
    recheck.stop();
    unread = {0, 0};
    if (kept)
        writer.drop(slot);
    kept = false;
    base = Base::None;
    pending.clear();
    pendingBytes = 0;
    journalBytes = 0;
    atSavedText = document.editor()->holdsSavedText();
}
