#include "core/RecoveryWriter.h"

#include "common/KavelError.h"
#include "core/RecoveryStore.h"

#include <utility>

RecoveryWriter::RecoveryWriter(RecoveryStore &store, Listener tell) : copies(store), listener(std::move(tell))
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
    workDone.wait(lock, [this] { return !opening && !working && queue.isEmpty(); });
}

void RecoveryWriter::run()
{
    try {
        // A program that ends while another one claims gives up waiting for it.
        copies.open([this] {
            const std::lock_guard lock(mutex);
            return stopping;
        });
    } catch (const KavelError &e) {
        openFailure = e.detail().isEmpty() ? e.message() : e.detail();
    }
    if (listener.opened)
        listener.opened();

    std::unique_lock lock(mutex);
    opening = false;
    workDone.notify_all();
    const auto arrived = [this] { return !queue.isEmpty() || !replaced.isEmpty() || stopping; };
    for (;;) {
        if (failed.isEmpty()) {
            workArrived.wait(lock, arrived);
        } else if (!workArrived.wait_for(lock, retryAfter, arrived)) {
            // Nothing new for a while: the copies that could not be written are tried again, those
            // that no newer copy or removal has replaced.
            for (auto it = failed.begin(); it != failed.end(); it = failed.erase(it)) {
                if (jobs.contains(it.key()))
                    continue;
                queue.append(it.key());
                jobs.insert(it.key(), {true, std::move(it.value())});
            }
        }
        QList<DocumentCopy> old = std::exchange(replaced, {});
        if (queue.isEmpty() && old.isEmpty())
            break;
        const int slot = queue.isEmpty() ? 0 : queue.takeFirst();
        Job job = slot ? jobs.take(slot) : Job();
        working = true;
        lock.unlock();
        old.clear();
        if (slot)
            work(slot, job);
        job = {};
        lock.lock();
        working = false;
        if (queue.isEmpty())
            workDone.notify_all();
    }
    workDone.notify_all();
}

void RecoveryWriter::work(int slot, Job &job)
{
    if (!job.write) {
        if (copies.isOpen())
            copies.remove(slot);
        failed.remove(slot);
        return;
    }
    QString reason = openFailure;
    if (copies.isOpen()) {
        try {
            copies.write(slot, job.copy);
        } catch (const KavelError &e) {
            reason = e.detail().isEmpty() ? e.message() : e.detail();
            failed.insert(slot, std::move(job.copy));
        }
    }
    if (reason.isEmpty()) {
        failed.remove(slot);
        // Copies are written again once every one that failed has been.
        if (told.isEmpty() || !failed.isEmpty())
            return;
    } else if (reason == told) {
        return;
    }
    told = reason;
    if (listener.keeping)
        listener.keeping(reason);
}
