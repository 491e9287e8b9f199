// Document bytes through load and save with no edit come back byte-identical, and nothing crashes.
#include "core/TextFile.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // In memory where there is a tmpfs: saving syncs to the disk, which would slow every run.
    static const QString base = QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm")
                                                                                   : QDir::tempPath();
    static QTemporaryDir dir(base + QStringLiteral("/kavel-fuzz-XXXXXX"));
    static const QString path = dir.filePath(QStringLiteral("page.htm"));
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    TextFile::Decoded decoded = TextFile::decode(bytes);
    if (!QByteArrayView(decoded.utf8).isValidUtf8())
        std::abort();
    // What was read can always be written back in its own form.
    const auto saved = TextFile::save(path, decoded.utf8, decoded.format);
    if (!saved || saved->error || TextFile::read(path) != bytes)
        std::abort();
    return 0;
}
