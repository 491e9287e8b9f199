#pragma once

#include "core/DocumentCopy.h"

#include <QHash>
#include <QList>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class RecoveryStore;

// Opens the store and writes and removes the copies of unsaved text on a thread of its own, so that
// the thread of the windows never waits on the disk: it hands over a copy of the text and goes on.
// Of the copies handed over for one slot and not written yet, only the newest is written; a slot's
// writes and removal happen in the order they were asked for. A copy that cannot be written is tried
// again now and then until it is, or until a newer one or the slot's removal takes its place.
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

    // How long a copy that could not be written waits before it is tried again.
    static constexpr std::chrono::milliseconds retryAfter {5000};

    RecoveryWriter(RecoveryStore &store, Listener listener = {});
    // Does what was handed over, then stops.
    ~RecoveryWriter();
    RecoveryWriter(const RecoveryWriter &) = delete;
    RecoveryWriter &operator=(const RecoveryWriter &) = delete;

    RecoveryStore &store() const { return copies; }
    int newSlot();
    void keep(int slot, DocumentCopy copy);
    void drop(int slot);
    // Waits until the store was opened and everything handed over so far is written, removed or
    // failed.
    void waitUntilDone();

private:
    // A slot's newest copy to write, or its removal.
    struct Job
    {
        bool write = false;
        DocumentCopy copy;
    };

    void hand(int slot, Job job);
    void run();
    // Writes or removes, then tells what changed of whether copies can be written.
    void work(int slot, Job &job);

    RecoveryStore &copies;
    const Listener listener;
    // The standard thread, lock and conditions: the thread sanitizer sees their every hand-over, where
    // it took what followed QThread::wait() for races.
    std::mutex mutex;
    std::condition_variable workArrived;
    std::condition_variable workDone;
    // Each slot waiting, in the order asked, with its newest copy or none to remove it.
    QList<int> queue;
    QHash<int, Job> jobs;
    // A copy replaced before it was written: let go on the writer's thread, not the caller's.
    QList<DocumentCopy> replaced;
    bool opening = true;
    bool working = false;
    bool stopping = false;
    // Only the writer's thread touches these: why the store could not be opened, the copies that
    // could not be written (to be tried again), and the reason last told.
    QString openFailure;
    QHash<int, DocumentCopy> failed;
    QString told;
    std::thread thread;
};
