#pragma once

#include "core/RecoveryStore.h"

#include <QString>
#include <QStringList>

#include <memory>

class MainFrame;
class RecoveryWriter;

// Copies of unsaved text for the program's life: the state folder with this program's lock, the
// writer that keeps the copies, and, at start-up, the question about what ended programs left.
class UnsavedTextRecovery
{
public:
    // Opens the folder and claims the copies of ended programs. Where the folder cannot be used no
    // copy is kept, nothing is asked, and nothing else happens.
    explicit UnsavedTextRecovery(const QString &folder = RecoveryStore::defaultFolder());
    // Writes or removes what the documents handed over, then lets the lock go.
    ~UnsavedTextRecovery();

    RecoveryWriter *writer() const { return copyWriter.get(); }

    // Gives the frame's documents the writer, then asks as the program's first question whether to
    // recover the texts that ended programs left: Yes opens a document for each, No removes them.
    // The notes, what else the last run left unfinished, stand under the question with the copies
    // that could not be read back.
    void start(MainFrame &frame, const QStringList &notes = {});

    static QString question(qsizetype documents);
    // What saves that were stopped before they finished left and that is only to be told: files no
    // longer needed that could not be removed (the rest is asked about, see StoppedSaveQuestions).
    static QStringList keptCopyNotes();

private:
    std::unique_ptr<RecoveryStore> store;
    std::unique_ptr<RecoveryWriter> copyWriter;
};
