#include "editor/CopyKeeper.h"

#include "core/RecoveryWriter.h"
#include "editor/DocumentWindow.h"
#include "editor/Editor.h"

#include <QTimerEvent>

#include <algorithm>

CopyKeeper::CopyKeeper(DocumentWindow &window, RecoveryWriter &copyWriter)
    : document(window), writer(copyWriter), slot(copyWriter.newSlot())
{
    connect(document.editor(), &QsciScintillaBase::SCN_MODIFIED, this, &CopyKeeper::changed);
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
        timer.start(delayMs, this);
}

void CopyKeeper::describedAnew()
{
    if (!document.editor()->holdsSavedText() && !timer.isActive())
        timer.start(delayMs, this);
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
    writer.keep(slot, {document.filePath(), document.caption(), document.textFormat(), document.fileStamp(), spare});
    kept = true;
}

void CopyKeeper::drop()
{
    timer.stop();
    if (kept)
        writer.drop(slot);
    kept = false;
    spare = QByteArray();
}
