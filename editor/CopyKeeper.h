#pragma once

#include "core/DocumentCopy.h"

#include <QBasicTimer>
#include <QByteArray>
#include <QObject>

class DocumentWindow;
class Editor;
class RecoveryWriter;

// Keeps a copy of a document's unsaved text with the writer: within a second of a change that no
// copy holds yet (of the text, or of where the caret, the selection or the scroll are), a copy of the
// text is handed over; once the text is the saved one again, the copy goes. It goes with the document
// too when the text was saved or the user chose to lose it; a document destroyed with text that
// nobody gave up leaves its copy for the next start.
class CopyKeeper : public QObject
{
    Q_OBJECT

public:
    static constexpr int delayMs = 1000;

    CopyKeeper(DocumentWindow &document, RecoveryWriter &writer);
    ~CopyKeeper() override;

    // The copy that an ended program left under the slot is this document's from now on.
    void adopt(int slot);
    // The user chose to lose the text: its copy goes when the document does.
    void discard();
    // The document's file name or stamp changed: a kept copy is written anew within a second, so
    // that it comes back under the name the window shows.
    void describedAnew();
    // Hands a copy of the text over now, or drops the copy when the text is the saved one.
    void update();
    // How long after a change the copy is handed over; tests shorten it.
    void setDelay(int ms) { delay = ms; }

    // Where the user is in the text, and back: the selection, then the scroll.
    static DocumentCopy::View viewOf(Editor &editor);
    static void showView(Editor &editor, const DocumentCopy::View &view);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void changed();
    void moved(int updated);
    void drop();

    DocumentWindow &document;
    RecoveryWriter &writer;
    int slot;
    int delay = delayMs;
    bool kept = false;
    bool discarded = false;
    // Runs from the first change that no copy holds until the copy is handed over.
    QBasicTimer timer;
    // The last copy's bytes, shared with the writer until it has written them.
    QByteArray spare;
    DocumentCopy::View lastView;
};
