#pragma once

#include "core/DocumentCopy.h"
#include "core/RecoveryJournal.h"

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QList>
#include <QObject>

#include <utility>

class DocumentWindow;
class Editor;
class RecoveryWriter;

// Keeps a journal of a document's unsaved text with the writer: the edits that the control tells of,
// folded where they touch, and where the caret, the selection and the scroll are, go to the writer
// within a second of a change, and at most once a second. The journal stands on a base: the
// document's file as it was read or saved (the file itself at first, then a copy the kernel takes),
// when the first edit is made to the saved text; otherwise one copy of the whole text. A journal that
// outgrows its text gets a new base that the writer makes of the old one and the journal where the
// base's bytes are the text's (a text, a UTF-8 file), and a copy of the whole text otherwise. Once the
// text is the saved one again, the journal goes. It goes with the document too when the text was saved or the user chose to lose it; a
// document destroyed with text that nobody gave up leaves its journal for the next start.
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
    // The document's file name or stamp changed: the journal starts anew within a second, so that
    // it comes back under the name the window shows.
    void describedAnew();
    // Hands over now what the writer does not have yet, or drops the journal when the text is the
    // saved one.
    void update();
    // The least time between two hand-overs; tests shorten it.
    void setDelay(int ms) { delay = ms; }

    // Where the user is in the text, and back: the selection, then the scroll.
    static DocumentCopy::View viewOf(Editor &editor);
    static void showView(Editor &editor, const DocumentCopy::View &view);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    // What the journal stands on, as far as the writer has been told.
    enum class Base { None, SavedText, WholeText, Handed };

    void changed(int position, int type, int length);
    void moved(int updated);
    void fold(RecoveryJournal::Edit edit);
    void readInsert();
    void schedule();
    void drop();

    DocumentWindow &document;
    RecoveryWriter &writer;
    int slot;
    int delay = delayMs;
    bool kept = false;
    bool discarded = false;
    // Whether the text is the saved one, as of the last change told.
    bool atSavedText;
    Base base = Base::None;
    QList<RecoveryJournal::Edit> pending;
    qint64 pendingBytes = 0;
    // The position and length of an insert that was told of, and whose text is not read yet.
    std::pair<qint64, qint64> unread {0, 0};
    // The records' bytes since the base, and the base's text length, to tell when a new base is due.
    qint64 journalBytes = 0;
    qint64 baseLength = 0;
    // Whether the journal's base is the text itself, rather than a file's bytes.
    bool baseIsText = false;
    DocumentCopy::View lastView;
    // Runs from the first change that the writer does not have until it is handed over.
    QBasicTimer timer;
    QElapsedTimer sinceHandOver;
    // A while after a new base was asked for, and while the writer cannot write: whether it needs
    // another.
    QBasicTimer recheck;
};
