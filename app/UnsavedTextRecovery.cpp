#include "app/UnsavedTextRecovery.h"

#include "app/CopyNotice.h"
#include "app/RecoveryQuestion.h"
#include "common/KavelError.h"
#include "core/JournalFile.h"
#include "core/RecoveryJournal.h"
#include "core/RecoveryWriter.h"
#include "core/StateFolder.h"
#include "editor/DocumentWindow.h"
#include "shell/MainFrame.h"

#include <QDir>
#include <QObject>

UnsavedTextRecovery::UnsavedTextRecovery(const QString &folder, std::function<QStringList()> gatherNotes)
    : store(std::make_unique<RecoveryStore>(folder)), notice(std::make_unique<CopyNotice>(store->folder())),
      reports(std::make_unique<QObject>())
{
    // From the writer's thread to this one; what arrives after the end is dropped with the receiver.
    QObject *receiver = reports.get();
    RecoveryWriter::Listener listener;
    listener.opened = [this, receiver, gatherNotes = std::move(gatherNotes)] {
        const auto tell = [this, receiver](const QStringList &gathered) {
            QMetaObject::invokeMethod(receiver, [this, gathered] {
                notes = gathered;
                opened = true;
                askWhenReady();
            }, Qt::QueuedConnection);
        };
        if (!gatherNotes)
            return tell({});
        // Gathering reads pages, which may take long: on a thread of its own, so that the writer
        // keeps copies meanwhile.
        gathering = std::thread([tell, gatherNotes] { tell(gatherNotes()); });
    };
    listener.keeping = [this, receiver](const QString &reason) {
        QMetaObject::invokeMethod(receiver, [this, reason] { notice->tell(reason); }, Qt::QueuedConnection);
    };
    copyWriter = std::make_unique<RecoveryWriter>(*store, std::move(listener));
}

UnsavedTextRecovery::~UnsavedTextRecovery()
{
    copyWriter.reset();
    // Made, if at all, on the writer's thread, which has ended.
    if (gathering.joinable())
        gathering.join();
    reports.reset();
    store.reset();
}

void UnsavedTextRecovery::start(MainFrame &mainFrame)
{
    frame = &mainFrame;
    started = true;
    mainFrame.setCopyWriter(copyWriter.get());
    notice->setWindow(&mainFrame);
    askWhenReady();
}

void UnsavedTextRecovery::askWhenReady()
{
    if (!started || !opened || asked || !frame)
        return;
    asked = true;
    ask();
}

void UnsavedTextRecovery::ask()
{
    const QList<RecoveryStore::Claimed> claimed = store->claimed();
    const QStringList unreadable = store->unreadable();
    store->forgetClaimed();
    if (claimed.isEmpty() && unreadable.isEmpty() && notes.isEmpty())
        return;
    RecoveryQuestion question(claimed, unreadable, notes, frame);
    const RecoveryQuestion::Answer answer = question.ask();
    // Left unanswered, the copies stay this program's without a document: the next start finds them.
    if (answer == RecoveryQuestion::Answer::AskAgain || claimed.isEmpty() || !frame)
        return;
    QStringList unreplayed;
    for (const RecoveryStore::Claimed &copy : claimed) {
        if (answer == RecoveryQuestion::Answer::Discard) {
            copyWriter->drop(copy.slot);
            continue;
        }
        // A journal is read, and its base checked, only now.
        try {
            recover(copy);
        } catch (const KavelError &e) {
            unreplayed.append(QStringLiteral("%1 (%2)").arg(QDir::toNativeSeparators(store->folder() + u'/' + store->nameOf(copy.slot)) +
                                                                QStringLiteral(".journal"),
                                                            e.message()));
        }
    }
    // What could not be replayed stays where it is, this program's until it ends, and is asked about
    // at the next start.
    if (!unreplayed.isEmpty() && frame)
        RecoveryQuestion({}, unreplayed, {}, frame).ask();
}

void UnsavedTextRecovery::recover(const RecoveryStore::Claimed &copy)
{
    if (!copy.journal) {
        DocumentCopy text = store->recover(copy);
        frame->newDocument();
        if (DocumentWindow *document = frame->activeDocument())
            document->recover(std::move(text), copy.slot);
        return;
    }
    // The text goes into the document as its base is read, as a file's does when it is opened: it is
    // never held whole beside the document's.
    const JournalFile::Opened journal = JournalFile::open(store->stateFolder(), store->nameOf(copy.slot));
    const RecoveryJournal::Read &read = journal.read;
    DocumentCopy description = read.header.description;
    description.view = read.where.view;
    description.takenAt = read.where.takenAt;
    frame->newDocument();
    DocumentWindow *document = frame->activeDocument();
    if (!document)
        return;
    try {
        document->recover(description, copy.slot, [&](TextSink &sink) {
            JournalFile::replay(journal, sink);
        });
    } catch (const KavelError &) {
        // Nothing of a journal that could not be replayed is shown: its window goes, with no text.
        document->closeDocument();
        throw;
    }
}
