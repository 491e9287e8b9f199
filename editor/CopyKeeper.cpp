#include "editor/CopyKeeper.h"

#include "core/RecoveryWriter.h"
#include "editor/DocumentWindow.h"
#include "editor/Editor.h"

#include <QDateTime>
#include <QTimerEvent>

#include <algorithm>
#include <cstdlib>
#include <limits>

CopyKeeper::CopyKeeper(DocumentWindow &window, RecoveryWriter &copyWriter)
    : document(window), writer(copyWriter), slot(copyWriter.newSlot())
{
    connect(document.editor(), &QsciScintillaBase::SCN_MODIFIED, this, &CopyKeeper::changed);
    connect(document.editor(), &QsciScintillaBase::SCN_UPDATEUI, this, &CopyKeeper::moved);
    connect(document.editor(), &Editor::unsavedChangesChanged, this, [this](bool unsaved) {
        if (!unsaved)
            drop();
    });
}

CopyKeeper::~CopyKeeper()
{
    if (discarded || document.editor()->holdsSavedText())
        drop();
    else if (timer.isActive())
        update();
}

void CopyKeeper::adopt(int claimed)
{
    drop();
    slot = claimed;
    kept = true;
    // The copy holds where the document was opened at: only a move from there writes it again.
    lastView = viewOf(*document.editor());
}

void CopyKeeper::discard()
{
    discarded = true;
}

void CopyKeeper::changed()
{
    discarded = false;
    // Counted from the first change that no copy holds, not the last: steady typing gets copies too.
    if (!timer.isActive())
        timer.start(delay, this);
}

void CopyKeeper::moved(int updated)
{
    // The caret, the selection or the scroll moved over a text that a copy holds: the copy is
    // written again with them, as after a change.
    if (kept && !timer.isActive() && (updated & (QsciScintillaBase::SC_UPDATE_SELECTION | QsciScintillaBase::SC_UPDATE_V_SCROLL |
                                                      QsciScintillaBase::SC_UPDATE_H_SCROLL)) &&
        viewOf(*document.editor()) != lastView)
        timer.start(delay, this);
}

void CopyKeeper::describedAnew()
{
    if (!document.editor()->holdsSavedText() && !timer.isActive())
        timer.start(delay, this);
}

void CopyKeeper::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == timer.timerId())
        update();
    else
        QObject::timerEvent(event);
}

void CopyKeeper::update()
{
    timer.stop();
    const Editor &text = *document.editor();
    if (text.holdsSavedText()) {
        drop();
        return;
    }
    // Into the buffer of the last copy once the writer has let go of it: memory already in use costs
    // a fraction of fresh memory to fill, and the text grows a little between copies.
    const QByteArrayView content = text.content();
    if (!spare.isDetached() || spare.capacity() < content.size()) {
        spare = QByteArray();
        spare.reserve(content.size() + content.size() / 16);
    }
    spare.resize(content.size());
    std::copy(content.begin(), content.end(), spare.data());
    lastView = viewOf(*document.editor());
    writer.keep(slot, {document.filePath(), document.textFormat(), document.fileStamp(), spare, lastView,
                       QDateTime::currentMSecsSinceEpoch()});
    kept = true;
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
    if (kept)
        writer.drop(slot);
    kept = false;
    spare = QByteArray();
}
