/*
 * Keeps a file's path, text format and stamp in step, so that a save can notice a change made
 * since the last read or write. Loading, recovering and renaming set this state; saving checks the
 * stamp, writes, then stores the new one. A KavelError passes through a load but becomes a Failed
 * result in a save.
 */
#include "core/TextDocument.h"

#include "core/TextFile.h"

QString TextDocument::fileName() const
{
    return TextFile::fileNamePart(filePath);
}

void TextDocument::load(const QString &path, TextSink &text)
{
    filePath = path;
    FileStamp stamp;
    try {
        textFormat = TextFile::read(path, text, &stamp);
    } catch (const KavelError &) {
        // A free name gets the absent stamp rather than none, so the next save still makes its
        // check.
        if (TextFile::nameTaken(path))
            filePath.clear();
        else
            onDisk = FileStamp::absent();
        throw;
    }
    onDisk = stamp;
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
    // Without a stamp, the next save skips the check for changes.
    onDisk.reset();
}

TextDocument::SaveResult TextDocument::save(QByteArrayView utf8, Consent consent)
{
    using Outcome = SaveResult::Outcome;
    try {
        if (!consent.overwriteOtherChanges && onDisk && ownSaves.changedByAnotherProgram(filePath, *onDisk))
            return {Outcome::ChangedByAnotherProgram, std::nullopt};
        std::optional<FileStamp> written = TextFile::save(filePath, utf8, textFormat);
        if (!written) {
            if (!consent.saveAsUtf8)
                return {Outcome::NeedsUtf8, std::nullopt};
            const TextFormat asUtf8 {TextFormat::Encoding::Utf8, false, textFormat.lineBreak};
            written = TextFile::save(filePath, utf8, asUtf8);
            // Set only after the write succeeded: if it throws, the old format stays.
            textFormat = asUtf8;
        }
        ownSaves.remember(*written);
        onDisk = written;
        return {Outcome::Saved, std::nullopt};
    } catch (const KavelError &e) {
        return {Outcome::Failed, e};
    }
}
