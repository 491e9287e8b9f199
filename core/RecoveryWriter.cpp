#include "core/RecoveryWriter.h"

#include "core/RecoveryStore.h"

#include <QMutexLocker>
#include <QThread>

#include <utility>

RecoveryWriter::RecoveryWriter(RecoveryStore &store) : copies(store)
{
    thread.reset(QThread::create([this] { run(); }));
    thread->setObjectName(QStringLiteral("RecoveryWriter"));
    thread->start(QThread::LowPriority);
}

RecoveryWriter::~RecoveryWriter()
{
    {
        const QMutexLocker lock(&mutex);
        stopping = true;
        workArrived.wakeAll();
    }
    thread->wait();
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
    const QMutexLocker lock(&mutex);
    if (auto waiting = jobs.find(slot); waiting != jobs.end()) {
        if (waiting->write)
            replaced.append(std::move(waiting->copy));
        *waiting = std::move(job);
    } else {
        queue.append(slot);
        jobs.insert(slot, std::move(job));
    }
    workArrived.wakeAll();
}

void RecoveryWriter::waitUntilDone()
{
    QMutexLocker lock(&mutex);
    while (working || !queue.isEmpty())
        workDone.wait(&mutex);
}

void RecoveryWriter::run()
{
    QMutexLocker lock(&mutex);
    for (;;) {
        while (queue.isEmpty() && replaced.isEmpty() && !stopping)
            workArrived.wait(&mutex);
        QList<DocumentCopy> old = std::exchange(replaced, {});
        if (queue.isEmpty() && old.isEmpty())
            break;
        const int slot = queue.isEmpty() ? 0 : queue.takeFirst();
        Job job = slot ? jobs.take(slot) : Job();
        working = true;
        lock.unlock();
        old.clear();
        // A copy that cannot be written is skipped: the next change tries again.
        if (slot && job.write)
            copies.write(slot, job.copy);
        else if (slot)
            copies.remove(slot);
        job = {};
        lock.relock();
        working = false;
        if (queue.isEmpty())
            workDone.wakeAll();
    }
    workDone.wakeAll();
}
