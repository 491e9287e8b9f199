#pragma once

#include "core/Descriptor.h"
#include "core/DocumentCopy.h"
#include "core/RecoveryJournal.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// One document's journal of unsaved text in the state folder, as the writer keeps it: NAME.journal,
// the header and the records appended after it, and NAME.base-G, the base it names. A new base is
// switched to so that a stop at any moment (a kill, a power cut) leaves a journal and the base it
// names, the old pair or the new one: the base is written, synced and named first, then a new
// journal naming it replaces the old one, and only then does the old base go.
// A document's file can be the first base itself: the journal stands on it at once, so that the
// first edits reach the disk within a second however big the file is, while the kernel copies it
// piece by piece; once the copy is whole and the file still the one read, the journal, records
// and all, moves onto the copy in the same steps.
class StateFolder;
class TextSink;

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

    // Told after each step of a switch to a new base (1 to 7; 4 to 7 onto a page, which has no base
    // file to put in place), so that tests can stop it there.
    std::function<void(int step)> afterStep;

    // How much of a new base a step of its making takes: a few tens of milliseconds of the kernel's
    // work, so that the records of other edits wait no longer than that.
    static constexpr qint64 buildStep = qint64(32) << 20;

    // Starts anew over the document's file itself, for a text of textLength bytes that is the
    // file's as it was read or saved: the journal that names it is on the disk when this returns,
    // and a copy of the file is begun for buildBase() to take on. False, with everything as it was,
    // when the file at the description's path is no longer the one its stamp describes (found just
    // after the journal named it, the journal needs a new base); throws KavelError with the reason
    // when a file cannot be written.
    bool startOverPage(const DocumentCopy &description, qint64 textLength);
    // Begins a new base of the text as the records so far leave it, made of the runs of the base
    // and of the records' inserted bytes in the journal, copied by the kernel, so that no copy of
    // the text passes through this program. False, with nothing begun, where the base's bytes are
    // not the text's (a file in another encoding than UTF-8): the text must be handed over whole.
    // A copy of the page being taken gives way to it; a new base already being made goes on.
    bool startCompaction();
    // Whether a new base is being made: a copy of the page the journal stands on, or one of the text.
    bool buildingBase() const { return newBase != nullptr; }
    // Makes the new base by about most bytes more, in the kernel (a clone where the file system has
    // them, else a copy within the kernel); once it is whole, checked and synced, the journal moves
    // onto it with the records added since it was begun. False, with it dropped, when the page it
    // is made of changed meanwhile: a journal that stands on it then needs a new base. Throws
    // KavelError when it cannot be written, with it dropped and the journal as it was.
    bool buildBase(qint64 most = buildStep);
    // Starts over the page and takes its copy to the end; false as either of them says.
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
    // A journal to replay: the journal of name in folder, else the outdated one, with its base open
    // from its start (the document's file, for a journal that stands on it).
    struct Opened
    {
        RecoveryJournal::Read read;
        Descriptor base;
    };
    // Throws KavelError with the reason when the journal cannot be read, its base is missing, or the
    // file it stands on is no longer the one it names.
    static Opened open(const StateFolder &folder, const QString &name);
    // Its text into the sink as its base is read (see RecoveryJournal::replay); throws KavelError,
    // with the sink cleared, when the base is not the one named, a file stood on changed meanwhile too.
    static void replay(const Opened &journal, TextSink &sink);
    // The text of the journal name in folder, replayed over its base, whole.
    static Recovered recover(const StateFolder &folder, const QString &name);

    // The names of the files in the folder.
    QByteArray journalName() const;
    QByteArray outdatedJournalName() const;
    QByteArray baseName(quint64 generation) const;

private:
    struct NewBase;
    // Where an edit's inserted bytes are in the journal.
    struct Span
    {
        RecoveryJournal::Shape shape;
        qint64 at;
    };

    // The new journal over the base open as baseFd (none, -1, for a page), with the records of
    // carried after its header; takes baseFd.
    void startOver(int baseFd, QByteArray &baseTemporary, RecoveryJournal::Header next,
                   const RecoveryJournal::Read *carried = nullptr);
    // Begins a copy of the page the journal stands on; false when it is not the one named.
    bool beginPageCopy();
    void dropNewBase();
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
    // Where the user was, as the last record says.
    RecoveryJournal::Where lastWhere;
    std::vector<Span> spans;
    struct Synced
    {
        qint64 size = 0;
        quint64 chain = 0;
        qint64 length = 0;
        RecoveryJournal::Where where;
        size_t spans = 0;
    } synced;
    std::unique_ptr<NewBase> newBase;
};
