#pragma once

#include "core/DocumentCopy.h"
#include "core/RecoveryJournal.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class JournalFile;
class RecoveryStore;

// Opens the store and keeps the journals of unsaved text on a thread of its own, so that the thread
// of the windows never waits on the disk: it hands over edits (or now and then a new base) and goes
// on. What is handed over for a slot is done in order, and each batch is put on the disk before the
// writer turns to the next: the keepers hand edits over at most once a second, so that typing costs
// at most one sync a second and an idle document none. A journal that cannot be written is set
// apart as outdated, and its keeper is asked for a new base.
class RecoveryWriter
{
public:
    // What the writer tells, from its own thread.
    struct Listener
    {
        // The store was opened, or could not be: the store's claimed() and unreadable() hold what
        // ended programs left.
        std::function<void()> opened;
        // Copies cannot be written, for the reason (the system's, or why the folder cannot be used);
        // told once for each reason in a row. An empty reason: copies are written again.
        std::function<void(const QString &reason)> keeping;
    };

    // How long a journal that could not be written waits before its keeper is asked for a new base,
    // and a removal that failed, or a folder's sync, before it is tried again: 5 s, shorter in tests.
    std::chrono::milliseconds retryAfter() const { return std::chrono::milliseconds(retryWait.load()); }
    void setRetryAfter(std::chrono::milliseconds wait) { retryWait = wait.count(); }

    RecoveryWriter(RecoveryStore &store, Listener listener = {});
    // Does what was handed over, then stops.
    ~RecoveryWriter();
    RecoveryWriter(const RecoveryWriter &) = delete;
    RecoveryWriter &operator=(const RecoveryWriter &) = delete;

    RecoveryStore &store() const { return copies; }
    int newSlot();
    // Starts the slot's journal anew over the document's file, for a text of textLength bytes that
    // is the file's as the description's stamp describes it: the journal stands on the file itself
    // at once, and moves onto a copy of it that the kernel takes piece by piece between the other
    // work, so that records wait no longer for it than a piece takes.
    void startOverFile(int slot, DocumentCopy description, qint64 textLength);
    // Starts it anew over the copy's text.
    void startOverText(int slot, DocumentCopy copy);
    // Adds the edits to the slot's journal, then where the user was, when it is given; with compact,
    // then begins a new base of the text as they leave it, made in the kernel of the old base and the
    // journal's records, piece by piece between the other work. Where the base's bytes are not the
    // text's, the slot needs a base instead.
    void append(int slot, QList<RecoveryJournal::Edit> edits, std::optional<RecoveryJournal::Where> where, bool compact = false);
    void drop(int slot);
    // Whether the slot's journal has nothing to add edits to (a file that another program changed
    // before its copy was taken, a journal that could not be written): the next hand-over must be
    // a whole text.
    bool needsBase(int slot);
    // Whether a new base of the slot's journal is being made (a copy of the file it stands on, or
    // one of its text).
    bool buildingBase(int slot);
    // Waits until the store was opened and everything handed over so far is written, removed or
    // failed, the copies of files that journals stand on too.
    void waitUntilDone();

private:
    struct Job
    {
        enum class Base { None, File, Text } base = Base::None;
        bool remove = false;
        bool compact = false;
        DocumentCopy copy;
        qint64 textLength = 0;
        QList<RecoveryJournal::Edit> edits;
        std::optional<RecoveryJournal::Where> where;
    };

    void hand(int slot, Job job);
    void run();
    // Writes or removes, then tells what changed of whether copies can be written.
    void work(int slot, Job &job);
    // Tells of the slot's reason (empty: it was written or removed), once for each reason in a row,
    // and that copies are written again once no slot fails.
    void tell(int slot, const QString &reason);
    // Takes one new base a piece further.
    void copyStep();
    // Notes whether a new base of the slot's journal is being made.
    void noteCopying(int slot);

    RecoveryStore &copies;
    const Listener listener;
    // The standard thread, lock and conditions: the thread sanitizer sees their every hand-over, where
    // it took what followed QThread::wait() for races.
    std::mutex mutex;
    std::condition_variable workArrived;
    std::condition_variable workDone;
    // Each slot waiting, in the order asked, with what it waits for.
    QList<int> queue;
    QHash<int, Job> jobs;
    QSet<int> baseless;
    // The slots whose journal's new base is being made, in turn.
    QList<int> copying;
    bool opening = true;
    bool working = false;
    bool stopping = false;
    // Only the writer's thread touches these: why the store could not be opened, the journals, the
    // slots whose journal could not be written, and the reason last told.
    QString openFailure;
    std::map<int, std::unique_ptr<JournalFile>> journals;
    QSet<int> failing;
    // The slots to try again after retryAfter(): true for a removal that failed, false for a journal
    // whose name may not be on the disk yet.
    QHash<int, bool> unfinished;
    std::atomic<std::chrono::milliseconds::rep> retryWait {5000};
    QString told;
    std::thread thread;
};
