#pragma once

#include "core/FileStamp.h"
#include "core/TextFormat.h"

#include <QByteArray>
#include <QString>

#include <optional>

// What a document window needs to come back as it was: its text with what it knows of its file.
struct DocumentCopy
{
    // Empty for a document that has no file yet.
    QString filePath;
    QString caption;
    TextFormat format;
    // The file as the document last read or wrote it; none while it knows no file at its path.
    std::optional<FileStamp> stamp;
    QByteArray utf8;
};
