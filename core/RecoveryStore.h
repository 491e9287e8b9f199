#pragma once

#include "core/DocumentCopy.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class StateFolder;

// The copies of unsaved text in the state folder, readable by their owner only: a journal per
// document (see JournalFile), or a whole copy of the formats before journals. Each running program
// holds a lock of its own there, so that a program starting finds which copies were left by programs
// that have ended (killed, crashed, a power cut) and never takes a running one's. Everything in the
// folder is reached through its descriptor, and only files of this user's that are no links are
// taken: what another user put there while the folder was open to all is removed unread.
class RecoveryStore
{
public:
    // A copy left by an ended program, now this program's own under the slot.
    struct Claimed
    {
        int slot;
        DocumentCopy copy;
        // The document's text changed after this copy and no later copy could be written.
        bool outdated = false;
        // A journal's copy holds no text until recover() replays the journal over its base.
        bool journal = false;
    };

    // The state folder (see StateFolder).
    static QString defaultFolder();

    // Touches nothing on the disk until open().
    explicit RecoveryStore(const QString &folder = defaultFolder());
    // Lets the lock go; copies still there stay for the next start.
    ~RecoveryStore();
    RecoveryStore(const RecoveryStore &) = delete;
    RecoveryStore &operator=(const RecoveryStore &) = delete;

    // Makes the folder (0700) where it is missing, and uses it only when it is this user's own and no
    // symbolic link (see StateFolder); takes this program's lock and claims the copies
    // of ended programs: those that read back become this program's, those that do not are left
    // where they are. While another program claims, waits until it is done or stopped() says to
    // give up. Throws KavelError when the folder cannot be used (or was given up on).
    void open(const std::function<bool()> &stopped = {});
    bool isOpen() const { return lockFd >= 0; }

    QString folder() const { return dir; }
    // What ended programs left: the copies claimed, oldest program first, and the copies that could
    // not be read back, each as "PATH (reason)".
    const QList<Claimed> &claimed() const { return found; }
    const QStringList &unreadable() const { return damaged; }
    // Lets go of the claimed copies' texts, once the documents hold them.
    void forgetClaimed() { found.clear(); }
    // The claimed copy with its text: a journal is read whole and replayed over its base only now.
    // Throws KavelError with the reason when it cannot be, its files left where they are.
    DocumentCopy recover(const Claimed &claimed) const;

    // A slot no copy of this program uses yet; safe from any thread, also before open().
    int newSlot() { return ++lastSlot; }
    // What the names of a slot's files start with (see JournalFile); known once open.
    QString nameOf(int slot) const;
    // The folder, checked and held open (see StateFolder); there once open.
    const StateFolder &stateFolder() const { return *state; }

    // The bytes of a copy file: a header that names the format and its version, the fields, the
    // text, and a checksum of everything before it.
    static QByteArray encode(const DocumentCopy &copy);
    // Reads copies of this format and of every earlier one. Throws KavelError with the reason when
    // the bytes are cut off, damaged or of a newer format, or name a file by other than a full path.
    static DocumentCopy decode(QByteArrayView bytes);
    // The checksum that a copy's bytes end with, of the header and the text before it.
    static QByteArray checksum(QByteArrayView header, QByteArrayView text);

private:
    static QByteArray header(const DocumentCopy &copy);
    void lockClaims(int claimFd, const std::function<bool()> &stopped);
    void claimEnded();
    // An ended program's journal made this program's, from its header alone.
    Claimed claimJournal(const QString &name, bool outdated);

    QString dir;
    // The folder, checked and held open.
    std::unique_ptr<StateFolder> state;
    QByteArray owner;
    int lockFd = -1;
    std::atomic<int> lastSlot = 0;
    QList<Claimed> found;
    QStringList damaged;
};
