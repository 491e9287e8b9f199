#pragma once

#include "core/FileStamp.h"
#include "core/TextFormat.h"

#include <QByteArray>
#include <QString>

#include <optional>

// What a document window needs to come back as it was: its text with what it knows of its file, and
// where the user was in it. The window's caption is not kept: it comes from the file's path.
struct DocumentCopy
{
    // Where the user was: the selection from its anchor to the caret (the control's positions) and
    // the scroll (the first line shown, the horizontal scroll in pixels).
    struct View
    {
        qint64 anchor = 0;
        qint64 caret = 0;
        qint64 firstLine = 0;
        qint64 xOffset = 0;
        bool operator==(const View &) const = default;
    };

    // Empty for a document that has no file yet; otherwise a full path.
    QString filePath;
    TextFormat format;
    // The file as the document last read or wrote it; none while it knows no file at its path.
    std::optional<FileStamp> stamp;
    QByteArray utf8;
    View view;
    // When the text was taken from the document, in milliseconds since the epoch; 0 where unknown.
    qint64 takenAt = 0;
};
