#pragma once

#include "core/Descriptor.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <ctime>
#include <initializer_list>
#include <optional>

class StateFolder;

// What a save that puts a file of its own beside the page is about to do, written in the state
// folder before that file is made. The start after a kill finds the file through it, knows it for
// the program's own, and can tell from what the save was to write what the page holds now.
class SaveRecord
{
public:
    enum class Kind : char {
        // The page is overwritten in place; the file beside it is the copy of its old bytes.
        InPlace = 'p',
        // A new file is written beside the page, to be renamed over it.
        NewFile = 'n',
        // The same, of a file that had no name until it was whole and synced.
        WholeNewFile = 'w',
    };

    struct Contents
    {
        Kind kind = Kind::InPlace;
        // The page, and the file the save puts beside it (or in the state folder).
        QByteArray page;
        QByteArray left;
        // What the save was to write.
        qint64 newSize = 0;
        quint64 newHash = 0;
        // The page's times before the save, which its old text gets back with it.
        timespec accessed {};
        timespec modified {};
        // In place, once the copy is whole and synced (the page may be written from then on): the
        // copy's inode, so that a file another user put under its name is never taken for it.
        std::optional<quint64> copyInode;
        // In place, once the copy is no longer needed whatever the page holds (the save finished, or
        // put the old text back) but the record stays: a later save may have changed the page again.
        bool done = false;
        // In place, once the user asked for the old text back and the copy began to go into the page:
        // a page that then holds neither text may hold a part of the old one.
        bool restoring = false;
    };

    // The folder of the records in the state folder; throws KavelError when it cannot be had.
    static Descriptor folderIn(const StateFolder &state);

    // The hash of the bytes that the record keeps, and the same of a file's content (none when the
    // file cannot be read whole).
    static quint64 hashOf(std::initializer_list<QByteArrayView> parts);
    static std::optional<quint64> hashOfFile(int fd);

    // Writes a new record in the folder, synced (file and folder) when the file beside the page must
    // be found after a power cut too, and holds it locked until it is removed or this object goes:
    // a locked record is a save under way, no stopped one. Where the folder's disk has no room for
    // it (or the quota), the record is written over the reserve, which becomes it and comes back
    // when it is removed. 0 or the error.
    int create(Descriptor folder, const Contents &contents, bool synced);
    // Makes the folder's reserve, a file of zero bytes that a record can be written over without
    // new room, where it is missing; nothing where there is no room for it either.
    static void keepReserve(const Descriptor &folder);
    // The most a record holds.
    static constexpr qsizetype recordLimit = 1 << 16;
    // Notes that the copy is whole and synced, and its inode; 0 or the error.
    int markCopied(quint64 copyInode);
    // Notes that the copy is no longer needed; 0 or the error.
    int markDone();
    // Notes, in the record of that name in the folder of records, that the old text is about to be
    // put back from the copy; 0 or the error.
    static int markRestoring(const Descriptor &folder, const QByteArray &name);
    // Removes the record; 0 or the error.
    int remove();
    // Whether a record was written and not removed.
    bool exists() const { return folder.valid(); }

    // The record's bytes, and back: none from bytes that are no whole record.
    static QByteArray encode(const Contents &contents);
    static std::optional<Contents> decode(QByteArrayView bytes);
    // Whether the name in the folder is still the open file (no one removed it, nor put another there).
    static bool holdsName(const Descriptor &folder, const QByteArray &name, const Descriptor &file);

private:
    int takeReserve(Descriptor folder, const QByteArray &bytes, bool synced, int why);
    static int append(const Descriptor &folder, const QByteArray &name, const QByteArray &line);

    Descriptor folder;
    // The record, open and locked.
    Descriptor held;
    QByteArray recordTag;
    // Taken from the reserve, which it becomes again when it is removed.
    bool fromReserve = false;
};
