#include "editor/CopyKeeper.h"

#include "core/RecoveryWriter.h"
#include "editor/DocumentWindow.h"
#include "editor/Editor.h"

CopyKeeper::CopyKeeper(DocumentWindow &window, RecoveryWriter &copyWriter)
    : document(window), writer(copyWriter), slot(copyWriter.newSlot())
{
    timer.setSingleShot(true);
    timer.setInterval(delayMs);
    connect(&timer, &QTimer::timeout, this, &CopyKeeper::update);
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
        timer.start();
}

void CopyKeeper::update()
{
    timer.stop();
    const Editor &text = *document.editor();
    if (text.holdsSavedText()) {
        drop();
        return;
    }
    writer.keep(slot, {document.filePath(), document.caption(), document.textFormat(), document.fileStamp(),
                       text.content().toByteArray()});
    kept = true;
}

void CopyKeeper::drop()
{
    timer.stop();
    if (kept)
        writer.drop(slot);
    kept = false;
}
