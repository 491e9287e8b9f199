#pragma once

#include "core/DocumentCopy.h"

#include <QHash>
#include <QList>

#include <condition_variable>
#include <mutex>
#include <thread>

class RecoveryStore;

// Writes and removes the copies of unsaved text on a thread of its own, so that the thread of the
// windows never waits on the disk: it hands over a copy of the text and goes on. Of the copies
// handed over for one slot and not written yet, only the newest is written; a slot's writes and
// removal happen in the order they were asked for.
class RecoveryWriter
{
public:
    explicit RecoveryWriter(RecoveryStore &store);
    // Does what was handed over, then stops.
    ~RecoveryWriter();
    RecoveryWriter(const RecoveryWriter &) = delete;
    RecoveryWriter &operator=(const RecoveryWriter &) = delete;

    RecoveryStore &store() const { return copies; }
    int newSlot();
    void keep(int slot, DocumentCopy copy);
    void drop(int slot);
    // Waits until everything handed over so far is written or removed.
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

    RecoveryStore &copies;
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
    bool working = false;
    bool stopping = false;
    std::thread thread;
};
