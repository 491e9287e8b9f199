/*
 * Hashes bytes in stripes of 32, each feeding four lanes with 8 bytes apiece. add() keeps an
 * incomplete stripe in pending until later bytes fill it, so the way the input is cut into pieces
 * does not change the hash. result() works on copies of the state, so more bytes may be added
 * after it.
 */
#include "core/FastHash.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

constexpr quint64 prime1 = 0x9E3779B185EBCA87ULL;
constexpr quint64 prime2 = 0xC2B2AE3D27D4EB4FULL;
constexpr quint64 prime3 = 0x165667B19E3779F9ULL;
constexpr quint64 prime4 = 0x85EBCA77C2B2AE63ULL;
constexpr quint64 prime5 = 0x27D4EB2F165667C5ULL;

constexpr quint64 rotate(quint64 v, int bits)
{
    // bits must lie between 1 and 63, since shifting by 64 is undefined.
    return (v << bits) | (v >> (64 - bits));
}

constexpr quint64 round(quint64 lane, quint64 input)
{
    return rotate(lane + input * prime2, 31) * prime1;
}

constexpr quint64 merge(quint64 hash, quint64 lane)
{
    return (hash ^ round(0, lane)) * prime1 + prime4;
}

} // namespace

FastHash::FastHash(quint64 seed_)
    : seed(seed_), lanes {seed_ + prime1 + prime2, seed_ + prime2, seed_, seed_ - prime1}
{
}

void FastHash::consume(const char *stripe)
{
    for (int i = 0; i < 4; ++i)
        lanes[i] = round(lanes[i], qFromLittleEndian<quint64>(stripe + 8 * i));
}

void FastHash::add(QByteArrayView bytes)
{
    // An empty view may hold no pointer at all, which memcpy must not be given even for no bytes.
    if (bytes.isEmpty())
        return;
    total += quint64(bytes.size());
    const char *p = bytes.data();
    qsizetype left = bytes.size();
    if (pendingSize > 0) {
        // With 8 bytes pending, an add of 30 takes 24 to complete the stripe and leaves 6 pending.
        const qsizetype take = std::min<qsizetype>(32 - pendingSize, left);
        std::memcpy(pending + pendingSize, p, size_t(take));
        pendingSize += int(take);
        p += take;
        left -= take;
        if (pendingSize < 32)
            return;
        consume(pending);
        pendingSize = 0;
    }
    for (; left >= 32; p += 32, left -= 32)
        consume(p);
    std::memcpy(pending, p, size_t(left));
    pendingSize = int(left);
}

quint64 FastHash::result() const
{
    // Below 32 bytes no stripe has reached the lanes, so the hash starts from the seed alone.
    quint64 h = total >= 32 ? rotate(lanes[0], 1) + rotate(lanes[1], 7) + rotate(lanes[2], 12) + rotate(lanes[3], 18)
                            : seed + prime5;
    if (total >= 32)
        for (const quint64 lane : lanes)
            h = merge(h, lane);
    h += total;
    const char *p = pending;
    int left = pendingSize;
    // The tail is at most 31 bytes: 15, for instance, go in as one 8, one 4 and three single
    // bytes.
    for (; left >= 8; p += 8, left -= 8)
        h = rotate(h ^ round(0, qFromLittleEndian<quint64>(p)), 27) * prime1 + prime4;
    if (left >= 4) {
        h = rotate(h ^ (quint64(qFromLittleEndian<quint32>(p)) * prime1), 23) * prime2 + prime3;
        p += 4;
        left -= 4;
    }
    // The cast to quint8 keeps bytes from 0x80 up from being sign-extended where char is signed.
    for (; left > 0; ++p, --left)
        h = rotate(h ^ (quint64(quint8(*p)) * prime5), 11) * prime1;
    h ^= h >> 33;
    h *= prime2;
    h ^= h >> 29;
    h *= prime3;
    h ^= h >> 32;
    return h;
}

quint64 FastHash::of(QByteArrayView bytes, quint64 seed)
{
    FastHash hash(seed);
    hash.add(bytes);
    return hash.result();
}
