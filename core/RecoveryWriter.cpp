#include "core/RecoveryWriter.h"

#include "common/KavelError.h"
#include "core/Descriptor.h"
#include "core/JournalFile.h"
#include "core/RecoveryStore.h"

#include <utility>

#include <pthread.h>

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

void RecoveryWriter::startOverFile(int slot, DocumentCopy description, qint64 textLength)
{
    Job job;
    job.base = Job::Base::File;
    job.copy = std::move(description);
    job.textLength = textLength;
    hand(slot, std::move(job));
}

void RecoveryWriter::startOverText(int slot, DocumentCopy copy)
{
    Job job;
    job.base = Job::Base::Text;
    job.copy = std::move(copy);
    hand(slot, std::move(job));
}

void RecoveryWriter::append(int slot, QList<RecoveryJournal::Edit> edits, std::optional<RecoveryJournal::Where> where, bool compact)
{
    Job job;
    job.edits = std::move(edits);
    job.where = where;
    job.compact = compact;
    hand(slot, std::move(job));
}

void RecoveryWriter::drop(int slot)
{
    Job job;
    job.remove = true;
    hand(slot, std::move(job));
}

bool RecoveryWriter::needsBase(int slot)
{
    const std::lock_guard lock(mutex);
    return baseless.contains(slot);
}

bool RecoveryWriter::buildingBase(int slot)
{
    const std::lock_guard lock(mutex);
    return copying.contains(slot);
}

void RecoveryWriter::hand(int slot, Job job)
{
    const std::lock_guard lock(mutex);
    const bool anew = job.base != Job::Base::None || job.remove;
    if (anew)
        baseless.remove(slot);
    if (auto waiting = jobs.find(slot); waiting != jobs.end()) {
        // A new base or a removal makes what waits before it needless; edits follow what waits.
        if (anew) {
            *waiting = std::move(job);
        } else {
            waiting->edits.append(std::move(job.edits));
            if (job.where)
                waiting->where = job.where;
            waiting->compact = waiting->compact || job.compact;
        }
    } else {
        queue.append(slot);
        jobs.insert(slot, std::move(job));
    }
    workArrived.notify_all();
}

void RecoveryWriter::waitUntilDone()
{
    std::unique_lock lock(mutex);
    workDone.wait(lock, [this] { return !opening && !working && queue.isEmpty() && copying.isEmpty(); });
}

void RecoveryWriter::run()
{
    // Named, so that its share of the processor shows apart from the windows' thread.
    ::pthread_setname_np(::pthread_self(), "copy writer");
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
    for (;;) {
        const auto due = [this] { return !queue.isEmpty() || stopping; };
        // What could not be removed, or whose name may not be on the disk, is tried again a while on;
        // a new base being made goes on between the jobs, and before the writer stops.
        if (copying.isEmpty()) {
            if (unfinished.isEmpty())
                workArrived.wait(lock, due);
            else if (!workArrived.wait_for(lock, retryAfter(), due))
                for (const auto &[slot, remove] : unfinished.asKeyValueRange())
                    if (!jobs.contains(slot)) {
                        Job again;
                        again.remove = remove;
                        queue.append(slot);
                        jobs.insert(slot, std::move(again));
                    }
        }
        if (queue.isEmpty() && !copying.isEmpty()) {
            working = true;
            lock.unlock();
            copyStep();
            lock.lock();
            working = false;
            if (queue.isEmpty() && copying.isEmpty())
                workDone.notify_all();
            continue;
        }
        if (queue.isEmpty())
            break;
        const int slot = queue.takeFirst();
        Job job = jobs.take(slot);
        working = true;
        lock.unlock();
        work(slot, job);
        noteCopying(slot);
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
    unfinished.remove(slot);
    QString reason = openFailure;
    if (job.remove) {
        journals.erase(slot);
        if (copies.isOpen()) {
            // A journal that cannot be removed after a save would offer saved text at the next start.
            try {
                JournalFile(copies.stateFolder(), copies.nameOf(slot)).remove();
            } catch (const KavelError &e) {
                reason = e.detail().isEmpty() ? e.message() : e.detail();
                unfinished.insert(slot, true);
            }
        }
        if (reason.isEmpty() && !failing.contains(slot))
            return;
        tell(slot, reason);
        return;
    }
    bool based = false;
    if (copies.isOpen()) {
        std::unique_ptr<JournalFile> &journal = journals[slot];
        if (!journal)
            journal = std::make_unique<JournalFile>(copies.stateFolder(), copies.nameOf(slot));
        // A journal claimed from an ended program is added to as it is.
        based = journal->isStarted() || (job.base == Job::Base::None && journal->reopen());
        try {
            if (job.base == Job::Base::File)
                based = journal->startOverPage(job.copy, job.textLength);
            else if (job.base == Job::Base::Text)
                based = (journal->startOverText(job.copy), true);
            if (based && (!job.edits.isEmpty() || job.where))
                journal->append(job.edits, job.where);
            if (based)
                journal->sync();
            // Where the base's bytes are not the text's, a new base comes from the keeper whole.
            if (based && job.compact && !journal->startCompaction())
                based = false;
        } catch (const KavelError &e) {
            reason = e.detail().isEmpty() ? e.message() : e.detail();
            // The journal holds an older text than the document from now on, and says so.
            journal->markOutdated();
            based = false;
        }
        // The text is there, but a power cut may take the journal's name: it is not kept yet.
        if (based && journal->unsyncedName()) {
            reason = Descriptor::reason(journal->unsyncedName());
            unfinished.insert(slot, false);
        }
        if (!based) {
            const std::lock_guard lock(mutex);
            baseless.insert(slot);
        }
        // Nothing was written: whether journals can be written is as it was.
        if (!based && reason.isEmpty())
            return;
    }
    tell(slot, reason);
}

void RecoveryWriter::tell(int slot, const QString &reason)
{
    if (reason.isEmpty()) {
        failing.remove(slot);
        // Copies are written again once every one that failed has been.
        if (told.isEmpty() || !failing.isEmpty())
            return;
    } else {
        failing.insert(slot);
        if (reason == told)
            return;
    }
    told = reason;
    if (listener.keeping)
        listener.keeping(reason);
}

void RecoveryWriter::copyStep()
{
    int slot = 0;
    {
        const std::lock_guard lock(mutex);
        slot = copying.constFirst();
    }
    const auto found = journals.find(slot);
    if (found != journals.end() && found->second->buildingBase()) {
        JournalFile &journal = *found->second;
        QString reason;
        bool based = true;
        try {
            based = journal.buildBase();
        } catch (const KavelError &e) {
            reason = e.detail().isEmpty() ? e.message() : e.detail();
            journal.markOutdated();
            based = false;
        }
        if (!based) {
            const std::lock_guard lock(mutex);
            baseless.insert(slot);
        }
        if (based && !journal.buildingBase() && journal.unsyncedName()) {
            reason = Descriptor::reason(journal.unsyncedName());
            unfinished.insert(slot, false);
        }
        // A failure is told; so is a switch done, as a write that went through.
        if (!reason.isEmpty() || (based && !journal.buildingBase()))
            tell(slot, reason);
    }
    noteCopying(slot);
}

void RecoveryWriter::noteCopying(int slot)
{
    const auto found = journals.find(slot);
    const bool taking = found != journals.end() && found->second && found->second->buildingBase();
    const std::lock_guard lock(mutex);
    copying.removeOne(slot);
    // The next slot's turn comes before this one's next piece.
    if (taking)
        copying.append(slot);
}
