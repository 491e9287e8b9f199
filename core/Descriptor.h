#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <initializer_list>
#include <sys/types.h>

// An open file or folder, closed when it goes, with the few calls the program's files need. Each
// call gives 0 or the system's error number, which reason() words for the user.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1) noexcept : fd(fd) {}
    Descriptor(Descriptor &&other) noexcept : fd(other.release()) {}
    Descriptor &operator=(Descriptor &&other) noexcept;
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor() { reset(); }

    int get() const { return fd; }
    bool valid() const { return fd >= 0; }
    void reset(int other = -1);
    int release();

    // Writes every byte of the parts, in order; a write that takes nothing is an input/output error.
    int writeFully(std::initializer_list<QByteArrayView> parts) const;
    // Syncs the file's bytes and what is needed to find them.
    int sync() const;
    // Syncs a folder, so that a name put in it or taken from it survives a power cut. A file system
    // that cannot sync a folder says so, and has nothing to sync.
    int syncFolder() const;
    // The same for the folder at a path.
    static int syncFolder(const QByteArray &folder);
    // Makes this file the first size bytes of from, both from their starts: a clone sharing the
    // blocks where the file system can, else the bytes.
    int copyFrom(const Descriptor &from, off_t size) const;
    // Closes it; a file system may report a failed write only here.
    int close();

    // The error of a call that returned result (0 for success), read from errno.
    static int failure(int result);
    // The system's words for the error.
    static QString reason(int error);

private:
    int fd;
};
