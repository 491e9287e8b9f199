#pragma once

#include "core/DocumentCopy.h"
#include "core/RecoveryJournal.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// One document's journal of unsaved text in the state folder, as the writer keeps it: NAME.journal,
// the header and the records appended after it, and NAME.base-G, the base it names. A new base is
// switched to so that a stop at any moment (a kill, a power cut) leaves a journal and the base it
// names, the old pair or the new one: the base is written, synced and named first, then a new
// journal naming it replaces the old one, and only then does the old base go.
class StateFolder;

class JournalFile
{
public:
    // Files in the state folder whose names start with name, reached through its descriptor only and
    // taken only when they are this user's own and no links.
    JournalFile(const StateFolder &folder, const QString &name);
    // Leaves the files for the next start.
    ~JournalFile();
    JournalFile(const JournalFile &) = delete;
    JournalFile &operator=(const JournalFile &) = delete;

    // Told after each step of a switch to a new base (1 to 7), so that tests can stop it there.
    std::function<void(int step)> afterStep;

    // Starts anew over a copy of the document's file that the kernel makes (a clone where the file
    // system has them; the bytes never pass through this program), for a text of textLength bytes
    // that is the file's as it was read or saved. False, with everything as it was, when the file at
    // the description's path is no longer the one its stamp describes; throws KavelError with the
    // reason when a file cannot be written.
    bool startOverFile(const DocumentCopy &description, qint64 textLength);
    // Starts anew over the copy's text, written once.
    void startOverText(const DocumentCopy &copy);
    // Takes up the journal that is there (one that an ended program left, claimed under this name)
    // to add to it, reading its records but not its base, and cutting off a record that the end cut
    // short; false when there is none that reads back.
    bool reopen();
    bool isStarted() const { return fd >= 0; }

    // Appends the edits' records, each after the other, then where the user was if it is given;
    // throws KavelError when they cannot all be written, with the journal cut back to its last whole
    // record.
    void append(const QList<RecoveryJournal::Edit> &edits, const std::optional<RecoveryJournal::Where> &where = {});
    // Puts what was appended on the disk.
    void sync();
    // The records' bytes since the base, the base's, and the text's length after the last record.
    qint64 recordBytes() const { return size - headerSize; }
    qint64 baseSize() const { return header.baseSize; }
    qint64 textLength() const { return length; }

    // The journal and every base go, and the folder is synced; throws KavelError with the reason
    // when one cannot be removed or the removal may not last.
    void remove();
    // The error of the folder's sync after a new journal took its name (0 when it is synced): until
    // it is, the journal may be lost to a power cut. sync() tries again.
    int unsyncedName() const { return nameUnsynced; }

    QString journalPath() const;
    // The journal once later edits could not be added to it: it holds an older text than the document.
    QString outdatedJournalPath() const;
    QString basePath(quint64 generation) const;
    // Sets the journal apart as outdated, after edits could not be added to it; the next start over
    // puts a new one in its place.
    void markOutdated();

    // The header of the journal at path, from its first bytes only.
    static RecoveryJournal::Header readHeader(const StateFolder &folder, const QByteArray &journalName);
    struct Recovered
    {
        DocumentCopy copy;
        // The bytes of a last record cut off, dropped.
        qsizetype droppedBytes = 0;
    };
    // The text of the journal name in folder (the outdated one where there is no other), replayed
    // over its base. Throws KavelError with the
    // reason when it cannot be read, or when its base is not the one it names.
    static Recovered recover(const StateFolder &folder, const QString &name);

    // The names of the files in the folder.
    QByteArray journalName() const;
    QByteArray outdatedJournalName() const;
    QByteArray baseName(quint64 generation) const;

private:
    void startOver(int baseFd, QByteArray &baseTemporary, RecoveryJournal::Header next);
    void step(int n) const;
    // Every base but the one of generation kept (0 for none), what a switch that was stopped left
    // half made, and a copy of the older format.
    // Gives 0 or the first error.
    int removeOtherBases(quint64 kept) const;
    // A new file beside the journal, NAME.part-*, open as the flags say; throws KavelError when it
    // cannot be made.
    int createTemporary(QByteArray &name, int flags) const;

    const StateFolder &state;
    QString dir;
    QByteArray prefix;
    int fd = -1;
    int nameUnsynced = 0;
    RecoveryJournal::Header header;
    qint64 headerSize = 0;
    qint64 size = 0;
    quint64 chain = 0;
    qint64 length = 0;
    // The same as of the last sync that succeeded.
    struct Synced
    {
        qint64 size = 0;
        quint64 chain = 0;
        qint64 length = 0;
    } synced;
};
