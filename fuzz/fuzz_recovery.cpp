// Any bytes read as a copy of unsaved text: nothing crashes, what reads back is written again as a
// copy that reads back the same, and a copy of the current format is written again as the same
// bytes. The input is also read with the checksum it lacks, so that the fields behind it are tried
// too.
#include "common/KavelError.h"
#include "core/RecoveryStore.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

namespace {

bool same(const DocumentCopy &a, const DocumentCopy &b)
{
    return a.filePath == b.filePath && a.format == b.format && a.stamp.has_value() == b.stamp.has_value() &&
           (!a.stamp || a.stamp->toBytes() == b.stamp->toBytes()) && a.utf8 == b.utf8 && a.view == b.view &&
           a.takenAt == b.takenAt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QByteArray &candidate : {bytes, bytes + RecoveryStore::checksum(bytes, {})}) {
        try {
            const DocumentCopy copy = RecoveryStore::decode(candidate);
            const QByteArray written = RecoveryStore::encode(copy);
            if (!same(RecoveryStore::decode(written), copy))
                std::abort();
            // Of the current format, the bytes themselves come back; an older one is written anew.
            if (candidate.at(23) == 2 && written != candidate)
                std::abort();
        } catch (const KavelError &) {
        }
    }
    return 0;
}
