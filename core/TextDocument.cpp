/*
 * Ties a text to its path, its format and the stamp of the file as last seen on disk. Loading,
 * recovering and saving set that stamp, and save compares it with the disk before overwriting.
 * Outcomes that need the user's consent are returned, for the caller to call save again.
 */
#include "core/TextDocument.h"

#include "core/TextFile.h"

QString TextDocument::fileName() const
{
    return TextFile::fileNamePart(filePath);
}

TextDocument::LoadResult TextDocument::load(const QString &path, TextSink &text)
{
    filePath = path;
    FileStamp stamp;
    try {
        textFormat = TextFile::read(path, text, &stamp);
    } catch (const KavelError &e) {
        if (TextFile::nameTaken(path))
            filePath.clear();
        else
            onDisk = FileStamp::absent();
        return {e};
    }
    onDisk = stamp;
    return {};
}

void TextDocument::recover(const DocumentCopy &copy)
{
    filePath = copy.filePath;
    textFormat = copy.format;
    onDisk = copy.stamp;
}

void TextDocument::rename(const QString &path)
{
    filePath = path;
    // With no stamp, the next save skips the check for another program's changes.
    onDisk.reset();
}

TextDocument::SaveResult TextDocument::save(QByteArrayView utf8, Consent consent)
{
    using Outcome = SaveResult::Outcome;
    if (!consent.overwriteOtherChanges && onDisk && ownSaves.changedByAnotherProgram(filePath, *onDisk))
        return {Outcome::ChangedByAnotherProgram, std::nullopt, {}};
    std::optional<SafeWrite::Result> written = TextFile::save(filePath, utf8, textFormat);
    if (!written) {
        if (!consent.saveAsUtf8)
            return {Outcome::NeedsUtf8, std::nullopt, {}};
        const TextFormat asUtf8 {TextFormat::Encoding::Utf8, false, textFormat.lineBreak};
        written = TextFile::save(filePath, utf8, asUtf8);
        // Changed only once the file is written, so a failed attempt keeps the earlier format.
        if (written->written)
            textFormat = asUtf8;
    }
    // Looked at apart from the error: a result holding both updates the stamp and still returns
    // Failed.
    if (written->written) {
        ownSaves.remember(*written->written);
        onDisk = written->written;
    }
    if (written->error)
        return {Outcome::Failed, written->error, {}};
    return {Outcome::Saved, std::nullopt, written->note};
}
