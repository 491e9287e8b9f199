// Any bytes read as a copy of unsaved text: nothing crashes, and what reads back is written again as
// the same bytes. The input is also read with the checksum it lacks, so that the fields behind it are
// tried too.
#include "common/KavelError.h"
#include "core/RecoveryStore.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QByteArray &candidate : {bytes, bytes + RecoveryStore::checksum(bytes, {})}) {
        try {
            if (RecoveryStore::encode(RecoveryStore::decode(candidate)) != candidate)
                std::abort();
        } catch (const KavelError &) {
        }
    }
    return 0;
}
