#pragma once

#include "common/KavelError.h"
#include "core/DocumentCopy.h"
#include "core/FileStamp.h"
#include "core/OwnSaves.h"
#include "core/TextFormat.h"
#include "core/TextSink.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// A document's file: the path its text is saved to, how that file stores the text, and what the file
// was when the document last read or wrote it. It reads and writes the text; whoever shows the text
// keeps it, and asks the user what a save needs to know.
class TextDocument
{
public:
    // The record of the program's own saves, which no document counts as another program's change,
    // and to which this document adds its own.
    explicit TextDocument(OwnSaves &ownSaves) : ownSaves(ownSaves) {}

    // What a save did.
    struct SaveResult
    {
        enum class Outcome {
            Saved,
            // Nothing was written: the text holds characters that Windows-1252 cannot store, and
            // saving it as UTF-8 was not agreed to.
            NeedsUtf8,
            // Nothing was written: another program changed the file since the document read or wrote
            // it, and overwriting that change was not agreed to.
            ChangedByAnotherProgram,
            // Nothing was written, or the old file was left as it was; the error says why.
            Failed,
        };
        Outcome outcome;
        // Only for a failure: the message with the system's reason.
        std::optional<KavelError> error;
        // For a save that is done: what it could not tidy away, for the user to know.
        QString note;
    };

    // What a load did: nothing but the error, which says why the file could not be read.
    struct LoadResult
    {
        std::optional<KavelError> error;
        bool loaded() const { return !error; }
    };

    // What the user has agreed to for one save, once asked.
    struct Consent
    {
        bool overwriteOtherChanges = false;
        bool saveAsUtf8 = false;
    };

    // Empty while the document has no file.
    const QString &path() const { return filePath; }
    // The caption that the file's name gives the document.
    QString fileName() const;
    const TextFormat &format() const { return textFormat; }
    // The file as the document last read or wrote it; none while it knows no file at its path.
    const std::optional<FileStamp> &stamp() const { return onDisk; }

    // Reads the file at path, which becomes the document's, and puts its text into the sink as UTF-8,
    // piece by piece (again from the start where the sink is cleared). When it cannot be read, the
    // error is "Cannot open file PATH" with the reason, and the sink may hold part of the text: a
    // name that is free stays the document's for Save, but a file that is there and could not be
    // read (too large, not a regular file, unreadable) leaves the document without a file, so that
    // nothing is saved over it unseen.
    LoadResult load(const QString &path, TextSink &text);
    // Takes up the file, format and stamp of a copy an ended program left.
    void recover(const DocumentCopy &copy);
    // The document is to be saved under another path, where it knows no file yet: whoever chose the
    // path has asked before replacing a file there.
    void rename(const QString &path);
    // Writes the text (UTF-8) to the document's path in its format. A change by another program is
    // told before anything else, then a character that the file's encoding cannot store. A text saved
    // as UTF-8 keeps that encoding from then on. A save that put the new text in place but could not
    // make sure it is on the disk fails, yet the document knows the file it left: the next save is
    // not taken for another program's change.
    SaveResult save(QByteArrayView utf8, Consent consent);

private:
    OwnSaves &ownSaves;
    QString filePath;
    TextFormat textFormat;
    std::optional<FileStamp> onDisk;
};
