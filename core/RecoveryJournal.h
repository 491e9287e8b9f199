#pragma once

#include "core/DocumentCopy.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <vector>

class Descriptor;
class TextSink;

// The format of a document's journal of unsaved text: a header that describes the document (as a
// whole copy without its text would) and names its base (the text the edits start from, kept in a
// file of its own), then records appended one by one: each an edit of the text after the one
// before, or where the user was in the text and when. Every record ends with a hash chained over the
// header and every record before it, so that a record cut off by a crash (only the last one can be)
// is told from a whole one, and a record is never applied after one that is missing. The base is
// checked by its size and hash before anything is replayed onto it.
class RecoveryJournal
{
public:
    // 2: a journal may stand on the document's own file; 1 (still read): on a base file only.
    static constexpr quint32 formatVersion = 2;

    // What the base holds: the bytes of the document's file as it was read or saved (in its
    // encoding, with its byte-order mark), or the document's text itself, each in a file of the
    // journal's; or the document's own file at its path, until a copy of it is taken. That one is
    // named by its size and by the stamp in the description, and has no hash of its own (0).
    enum class BaseKind : quint8 { FileBytes = 1, Text = 2, Page = 3 };

    // One change of the text: the bytes from position on that it removed, and those it put there.
    struct Edit
    {
        qint64 position = 0;
        qint64 removed = 0;
        QByteArray inserted;

        // Takes in the edit that was made next, where the two touch (typing on, a delete followed by
        // the insert of a replacement, a backspace over what was typed), so that both are one edit
        // of the text before this one; false, and nothing changed, where they do not touch.
        bool absorb(const Edit &next);
        bool operator==(const Edit &) const = default;
    };

    // Where the user was in the text, and when the text was as the records up to there say.
    struct Where
    {
        DocumentCopy::View view;
        qint64 takenAt = 0;
    };

    struct Header
    {
        // The document as it comes back: everything but its text, where the user was and when as of
        // the base.
        DocumentCopy description;
        BaseKind baseKind = BaseKind::Text;
        // Which base file of the document's this journal stands on; each new base takes the next one.
        quint64 generation = 0;
        qint64 baseSize = 0;
        quint64 baseHash = 0;
        // The length of the text that the base stands for, the length the first edit starts from.
        qint64 textLength = 0;
    };

    // Where an edit's inserted bytes start in its record.
    static constexpr qsizetype insertedOffset = 4 + 1 + 3 * 8;

    // A journal read back: its header, and the edits of the whole records after it.
    struct Read
    {
        Header header;
        QList<Edit> edits;
        // Where each edit's inserted bytes are in the bytes read.
        QList<qint64> insertedAt;
        // As the last whole record of it says (the header's before one).
        Where where;
        // The text's length after the last whole record.
        qint64 textLength = 0;
        // Where the header ends, and the whole records; bytes after them are a record cut off (or
        // damaged), dropped.
        qsizetype headerBytes = 0;
        qsizetype wholeBytes = 0;
        // The chain as the last whole record leaves it, for the next record.
        quint64 chain = 0;
        qsizetype droppedBytes = 0;
    };

    static QByteArray encodeHeader(const Header &header);
    // The first value of the chain, carried from record to record.
    static quint64 chainStart(QByteArrayView encodedHeader);
    // An edit's record, chained to what came before; chain becomes this record's, textLength the
    // text's length after the edit. Throws KavelError when the edit does not fit the text.
    static QByteArray encodeEdit(const Edit &edit, quint64 &chain, qint64 &textLength);
    static QByteArray encodeWhere(const Where &where, quint64 &chain);

    // Reads the header alone, from as many bytes as are there; used says how many it took. Throws
    // KavelError with the reason when it is cut off, damaged or of another version.
    static Header decodeHeader(QByteArrayView bytes, qsizetype *used = nullptr);
    // The header and every whole record after it.
    static Read decode(QByteArrayView bytes);
    // The whole records of bytes, which follow the records that read holds, added to it: its chain,
    // text length and where the user was go on from what it holds. bytes start at offset in the
    // journal (for insertedAt); wholeBytes and droppedBytes count within bytes.
    static void decodeRecords(QByteArrayView bytes, qint64 offset, Read &read);

    // The text that the base stands for. Throws KavelError when the base is not the one the header
    // names (its size or hash differ) or its bytes do not read as a text.
    // The base's bytes are let go as soon as the text no longer needs them.
    static QByteArray baseText(const Header &header, QByteArray baseBytes);
    // The text after the edits: made in the text itself where that moves few bytes (edits near its
    // end), else built once from pieces of the text and of the edits, so that edits all over a big
    // text cost no more than the text. Throws KavelError when an edit does not fit the text or the
    // result is not the length the last record names.
    static QByteArray replay(QByteArray text, const QList<Edit> &edits, qint64 expectedLength);

    // The text of the journal read over the base file open as base (read from its start), into the
    // sink piece by piece as the base is read: neither the base nor the text is ever held whole beside it. Throws
    // KavelError, with the sink cleared, when the base is not the one the header names (its size or
    // hash differ; for a page, its size, the rest of its name being checked by the caller), does
    // not read as its text, or cannot be read.
    static void replay(const Read &read, const Descriptor &base, TextSink &sink);

    // A run of the text after the edits: of the text before them (edit -1), from start on, or of
    // an edit's insert.
    struct Piece
    {
        qint64 start;
        qint64 length;
        qsizetype edit;
    };
    // An edit without its bytes: where it is, what it removed and how many bytes it put there.
    struct Shape
    {
        qint64 position;
        qint64 removed;
        qint64 inserted;
    };
    // The runs that make the text after the edits over a text of this length, in order; the runs of
    // the text before them keep its order. Throws KavelError when an edit does not fit.
    static std::vector<Piece> pieces(qint64 textLength, const QList<Edit> &edits);
    static std::vector<Piece> pieces(qint64 textLength, const std::vector<Shape> &edits);

private:
    static QByteArray replayInPieces(const QByteArray &text, const QList<Edit> &edits, qint64 expectedLength);
};
