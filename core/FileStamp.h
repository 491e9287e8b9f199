#pragma once

#include <QByteArray>
#include <QByteArrayView>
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
    // No file of that name.
    static FileStamp absent() { return {}; }
    // The file of this status; settle() completes it.
    static FileStamp of(const struct stat &status);

    // Now, by the clock that the file system stamps files with.
    static qint64 now();
    // From the moment changesFrom on, another program could change the file; content is what the
    // file holds (hashed only where the timestamp cannot tell a later change).
    void settle(qint64 changesFrom, std::initializer_list<QByteArrayView> content);

    // Whether the file at path is still the one this stamp describes.
    bool describes(const QString &path) const;

    bool exists() const { return present; }
    bool keepsContentHash() const { return racy; }

    // What this program's last save to the file left there, for every window on it.
    static void rememberOwnSave(const QString &path, const FileStamp &stamp);
    // True when the file at path is neither the one known to a window nor what this program's last
    // save there left: another program changed it.
    static bool changedByAnotherProgram(const QString &path, const FileStamp &known);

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
    size_t contentHash = 0;
};
