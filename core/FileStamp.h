#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHashFunctions>
#include <QString>

#include <initializer_list>
#include <optional>

struct stat;

// What a file on disk was when this program read or wrote it, so that a change made by another
// program shows. Size, modification time and inode tell most changes; where the time cannot tell
// (the file was changed within the file system's timestamp resolution of the moment that another
// program could change it), the stamp keeps a hash of the content too.
class FileStamp
{
public:
    // A hash of content that is the same in every process (Qt's own is seeded anew in each), so
    // that a stamp kept on the disk still tells the file's content after a restart, and the same for
    // bytes given in pieces (a mark, then the text) as for the same bytes read back in one: four
    // lanes of 64-bit multiply and rotate over the bytes, about as fast as they can be read.
    class ContentHash
    {
    public:
        ContentHash();
        void add(QByteArrayView bytes);
        quint64 result() const;

    private:
        void stripe(const char *bytes);

        quint64 lanes[4];
        char pending[32] {};
        qsizetype pendingSize = 0;
        quint64 total = 0;
    };

    // Which file it is, whatever its names: its device and inode (both 0 for no file).
    struct Identity
    {
        quint64 device = 0;
        quint64 inode = 0;
        bool operator==(const Identity &) const = default;
    };

    // No file of that name.
    static FileStamp absent() { return {}; }
    // The file of this status; settle() completes it.
    static FileStamp of(const struct stat &status);

    // Now, by the clock that the file system stamps files with.
    static qint64 now();
    // From the moment changesFrom on, another program could change the file; content is what the
    // file holds (hashed only where the timestamp cannot tell a later change).
    void settle(qint64 changesFrom, std::initializer_list<QByteArrayView> content);
    // The same for content hashed as it was read, where racyAfter() told it to be.
    void settle(qint64 changesFrom, const ContentHash &content);
    // Whether the timestamp cannot tell a change made from changesFrom on, so that the content's hash must.
    bool racyAfter(qint64 changesFrom) const;

    // Whether the file at path is still the one this stamp describes.
    bool describes(const QString &path) const;

    bool keepsContentHash() const { return racy; }

    Identity identity() const { return {device, inode}; }
    // The identity of the file at path now (a symbolic link's target), zeros when there is none.
    static Identity identityAt(const QString &path);

    // The stamp as bytes of a fixed layout, and back; none from bytes that are not one.
    QByteArray toBytes() const;
    static std::optional<FileStamp> fromBytes(QByteArrayView bytes);

private:
    bool sameStatus(const FileStamp &other) const;

    bool present = false;
    bool racy = false;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    quint64 device = 0;
    quint64 inode = 0;
    quint64 contentHash = 0;
};

inline size_t qHash(const FileStamp::Identity &id, size_t seed = 0)
{
    return qHashMulti(seed, id.device, id.inode);
}
