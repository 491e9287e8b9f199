#pragma once

#include "core/RecoveryStore.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <thread>

class CopyNotice;
class MainFrame;
class QObject;
class RecoveryWriter;

// Copies of unsaved text for the program's life: the state folder with this program's lock, the
// writer that opens it and keeps the copies, what the user is told of them, and, once the folder is
// open, the question about what ended programs left.
class UnsavedTextRecovery
{
public:
    // The folder is opened and the copies of ended programs claimed on the writer's thread, and the
    // notes (what else the last run left unfinished) gathered next on a thread of their own, while
    // the writer keeps copies: nothing here waits for the disk. Where the folder cannot be used no
    // copy is kept, and the user is told so once a document has unsaved text.
    explicit UnsavedTextRecovery(const QString &folder = RecoveryStore::defaultFolder(),
                                 std::function<QStringList()> notes = {});
    // Writes or removes what the documents handed over, then lets the lock go.
    ~UnsavedTextRecovery();

    RecoveryWriter *writer() const { return copyWriter.get(); }

    // Gives the frame's documents the writer; as soon as the folder is open (it may be later, from
    // the event loop), asks as the program's first question whether to recover the texts that ended
    // programs left: Yes opens a document for each, No removes them, Escape leaves them for the next
    // start. The notes stand under the question with the copies that could not be read back.
    void start(MainFrame &frame);
    // Whether what ended programs left has been asked about, or there was nothing to ask.
    bool settled() const { return asked; }


private:
    void askWhenReady();
    void ask();
    // Opens a document with the text of the copy, where the user was in it. Throws KavelError, with
    // no document left open, when it cannot be read back.
    void recover(const RecoveryStore::Claimed &copy);

    std::unique_ptr<RecoveryStore> store;
    std::unique_ptr<CopyNotice> notice;
    // Where the writer's reports arrive, on the thread of the windows.
    std::unique_ptr<QObject> reports;
    std::unique_ptr<RecoveryWriter> copyWriter;
    // Where the notes are gathered, once the folder is open.
    std::thread gathering;
    QPointer<MainFrame> frame;
    QStringList notes;
    bool started = false;
    bool opened = false;
    bool asked = false;
};
