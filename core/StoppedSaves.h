#pragma once

#include "core/SaveRecord.h"

#include <QList>
#include <QString>

class StateFolder;

// What saves that were stopped before they finished (a kill, a crash, a power cut) left beside the
// pages, found through their records in the state folder at the next start. What is no longer needed
// goes without a word: the copy of a page's old text when the page holds its new text whole or its
// old text, or the save noted it no longer needed; a new file that is not whole. The rest is for the
// user to decide on.
class StoppedSaves
{
public:
    struct Left
    {
        enum class Kind {
            // The page holds neither its old text nor all of the new one; the copy holds the old.
            PartlyWritten,
            // The same, but the copy of the old text is no longer where the save put it.
            CopyGone,
            // The page was not replaced; the new text is whole in the file beside it.
            NewTextLeft,
            // The file beside the page is no longer needed, but it could not be removed.
            CannotRemove,
        };
        Kind kind;
        QString page;
        // The copy of the old text, or the new file.
        QString file;
        // Why it could not be removed.
        QString why;
        QByteArray recordName;
        SaveRecord::Contents contents;
    };

    // Reads every record of the state folder, removes what is no longer needed and tells the rest.
    static QList<Left> sortOut(const StateFolder &state);
    // Puts the page's old text back from the copy, its old times too, then removes the copy and the
    // record; throws "Cannot create file PAGE" with the reason, leaving both, and says whether the page
    // is as it was or may hold part of its old text. The record notes the restore before the page is
    // written, so that the next start tells the same.
    static void restore(const StateFolder &state, const Left &left);
    // Keeps the page as it is: removes the file left beside it, then the record; throws "Cannot
    // remove file FILE" with the reason.
    static void discard(const StateFolder &state, const Left &left);
};
