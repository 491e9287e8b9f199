/*
 * Callers queue work under the mutex, and one worker thread takes it off and does the disk work
 * with the mutex released. A slot stands in the queue once, with its pending job in the hash, so
 * both must change together. Destruction sets a flag and joins the worker, which first empties the
 * queue.
 */
#include "core/RecoveryWriter.h"

#include "core/RecoveryStore.h"

#include <utility>

RecoveryWriter::RecoveryWriter(RecoveryStore &store) : copies(store)
{
    thread = std::thread([this] { run(); });
}

RecoveryWriter::~RecoveryWriter()
{
    {
        const std::lock_guard lock(mutex);
        stopping = true;
    }
    workArrived.notify_all();
    thread.join();
}

int RecoveryWriter::newSlot()
{
    return copies.newSlot();
}

void RecoveryWriter::keep(int slot, DocumentCopy copy)
{
    hand(slot, {true, std::move(copy)});
}

void RecoveryWriter::drop(int slot)
{
    hand(slot, {});
}

void RecoveryWriter::hand(int slot, Job job)
{
    const std::lock_guard lock(mutex);
    // A waiting slot keeps its place: with 3 and 5 queued, a new job for 3 still runs before 5.
    if (auto waiting = jobs.find(slot); waiting != jobs.end()) {
        if (waiting->write)
            replaced.append(std::move(waiting->copy));
        *waiting = std::move(job);
    } else {
        queue.append(slot);
        jobs.insert(slot, std::move(job));
    }
    workArrived.notify_all();
}

void RecoveryWriter::waitUntilDone()
{
    std::unique_lock lock(mutex);
    workDone.wait(lock, [this] { return !working && queue.isEmpty(); });
}

void RecoveryWriter::run()
{
    std::unique_lock lock(mutex);
    for (;;) {
        workArrived.wait(lock, [this] { return !queue.isEmpty() || !replaced.isEmpty() || stopping; });
        QList<DocumentCopy> old = std::exchange(replaced, {});
        if (queue.isEmpty() && old.isEmpty())
            break;
        // 0 means no job here, so a slot handed over must not be 0.
        const int slot = queue.isEmpty() ? 0 : queue.takeFirst();
        Job job = slot ? jobs.take(slot) : Job();
        // Set before unlocking, or waitUntilDone() would take the emptied queue for finished work.
        working = true;
        lock.unlock();
        // Freed while unlocked, so that releasing large texts holds up no caller.
        old.clear();
        // A copy that cannot be written is skipped: the next change tries again.
        if (slot && job.write)
            copies.write(slot, job.copy);
        else if (slot)
            copies.remove(slot);
        job = {};
        lock.lock();
        working = false;
        if (queue.isEmpty())
            workDone.notify_all();
    }
    workDone.notify_all();
}
