#pragma once

#include <QByteArrayView>
#include <QtGlobal>

// A 64-bit hash of bytes given in pieces of any size, the same on every machine and every run
// (XXH64), fast enough to check a gigabyte in a fraction of a second. It tells damage, not tampering.
class FastHash
{
public:
    explicit FastHash(quint64 seed = 0);

    void add(QByteArrayView bytes);
    quint64 result() const;

    static quint64 of(QByteArrayView bytes, quint64 seed = 0);

private:
    void consume(const char *stripe);

    quint64 seed;
    quint64 lanes[4];
    quint64 total = 0;
    // The bytes of a stripe of 32 not yet complete.
    char pending[32];
    int pendingSize = 0;
};
