#include "core/RecoveryJournal.h"

#include "common/KavelError.h"
#include "core/Descriptor.h"
#include "core/FastHash.h"
#include "core/Fields.h"
#include "core/RecoveryStore.h"
#include "core/TextDecoder.h"
#include "core/TextFile.h"
#include "core/TextSink.h"

#include <cerrno>
#include <unistd.h>

#include <QtEndian>

#include <algorithm>
#include <vector>

namespace {

const QByteArray magic("Kavel Pad journal of unsaved text\n");
constexpr quint8 editRecord = 1;
constexpr quint8 viewRecord = 2;
// The type, the position, the length removed and the text's length after it, before the bytes inserted.
constexpr qsizetype editFields = RecoveryJournal::insertedOffset - 4;
// The type, the anchor, the caret, the first line shown, the horizontal scroll and the time.
constexpr qsizetype viewFields = 1 + 5 * 8;
constexpr qsizetype chainSize = 8;

// The version the bytes name, 0 when they do not start as a journal does.
quint32 versionOf(QByteArrayView bytes)
{
    if (!bytes.startsWith(magic) || bytes.size() < magic.size() + 4)
        return 0;
    return qFromLittleEndian<quint32>(bytes.data() + magic.size());
}

} // namespace

bool RecoveryJournal::Edit::absorb(const Edit &next)
{
    const qint64 end = position + inserted.size();
    const qint64 nextEnd = next.position + next.removed;
    if (next.position > end || nextEnd < position)
        return false;
    // What stays of this edit's insert on either side of the next edit's removal.
    const QByteArrayView before = QByteArrayView(inserted).first(std::clamp<qint64>(next.position - position, 0, inserted.size()));
    const QByteArrayView after = nextEnd < end ? QByteArrayView(inserted).sliced(nextEnd - position) : QByteArrayView();
    // Where the removal ends in the text before this edit.
    const qint64 removedEnd = nextEnd <= end ? position + removed : nextEnd - inserted.size() + removed;
    const qint64 start = std::min(position, next.position);
    removed = removedEnd - start;
    position = start;
    // A removal followed by what replaced it (a replacement, a Replace All) shares the insert's
    // bytes: a big one is not copied again.
    if (before.isEmpty() && after.isEmpty()) {
        inserted = next.inserted;
        return true;
    }
    QByteArray joined;
    joined.reserve(before.size() + next.inserted.size() + after.size());
    joined.append(before).append(next.inserted).append(after);
    inserted = std::move(joined);
    return true;
}

QByteArray RecoveryJournal::encodeHeader(const Header &header)
{
    QByteArray out = magic;
    char version[4];
    qToLittleEndian(formatVersion, version);
    out.append(version, 4);
    // Described as a whole copy without its text is: the rules of what reads back live there.
    DocumentCopy description = header.description;
    description.utf8.clear();
    Fields::putField(out, RecoveryStore::encode(description));
    out.append(char(header.baseKind));
    Fields::putNumber(out, header.generation);
    Fields::putNumber(out, quint64(header.baseSize));
    Fields::putNumber(out, header.baseHash);
    Fields::putNumber(out, quint64(header.textLength));
    Fields::putNumber(out, FastHash::of(out));
    return out;
}

quint64 RecoveryJournal::chainStart(QByteArrayView encodedHeader)
{
    return qFromLittleEndian<quint64>(encodedHeader.last(8).data());
}

RecoveryJournal::Header RecoveryJournal::decodeHeader(QByteArrayView bytes, qsizetype *used)
{
    const quint32 version = versionOf(bytes);
    if (version > formatVersion)
        throw KavelError(QStringLiteral("written by a newer version"));
    if (version < 1)
        throw Fields::damage();
    Fields::Reader in(bytes);
    in.take(magic.size() + 4);
    Header header;
    header.description = RecoveryStore::decode(in.field());
    const quint8 kind = quint8(in.take(1)[0]);
    if (kind != quint8(BaseKind::FileBytes) && kind != quint8(BaseKind::Text) && (kind != quint8(BaseKind::Page) || version < 2))
        throw Fields::damage();
    header.baseKind = BaseKind(kind);
    header.generation = in.number();
    header.baseSize = qint64(in.number());
    header.baseHash = in.number();
    header.textLength = qint64(in.number());
    const qsizetype hashed = in.position();
    if (in.number() != FastHash::of(bytes.first(hashed)) || header.baseSize < 0 || header.textLength < 0 ||
        header.baseSize > TextFile::maxSize * 2 || header.textLength > TextFile::maxSize * 3)
        throw Fields::damage();
    if (used)
        *used = in.position();
    return header;
}

QByteArray RecoveryJournal::encodeWhere(const Where &where, quint64 &chain)
{
    QByteArray out;
    char length[4];
    qToLittleEndian(quint32(viewFields), length);
    out.append(length, 4);
    out.append(char(viewRecord));
    const DocumentCopy::View &view = where.view;
    for (const qint64 value : {view.anchor, view.caret, view.firstLine, view.xOffset, where.takenAt})
        Fields::putNumber(out, quint64(value));
    chain = FastHash::of(out, chain);
    Fields::putNumber(out, chain);
    return out;
}

QByteArray RecoveryJournal::encodeEdit(const Edit &edit, quint64 &chain, qint64 &textLength)
{
    const EncodedEdit parts = encodeEditInParts(edit, chain, textLength);
    QByteArray out;
    out.reserve(parts.size());
    return out.append(parts.head).append(parts.inserted).append(parts.tail);
}

RecoveryJournal::EncodedEdit RecoveryJournal::encodeEditInParts(const Edit &edit, quint64 &chain, qint64 &textLength)
{
    if (edit.position < 0 || edit.removed < 0 || edit.position > textLength - edit.removed)
        throw KavelError(QStringLiteral("An edit of %1 bytes at %2 does not fit a text of %3 bytes")
                             .arg(edit.removed).arg(edit.position).arg(textLength));
    const qint64 after = textLength - edit.removed + edit.inserted.size();
    EncodedEdit out {{}, edit.inserted, {}};
    out.head.reserve(4 + editFields);
    char length[4];
    qToLittleEndian(quint32(editFields + edit.inserted.size()), length);
    out.head.append(length, 4);
    out.head.append(char(editRecord));
    Fields::putNumber(out.head, quint64(edit.position));
    Fields::putNumber(out.head, quint64(edit.removed));
    Fields::putNumber(out.head, quint64(after));
    FastHash hash(chain);
    hash.add(out.head);
    hash.add(edit.inserted);
    chain = hash.result();
    Fields::putNumber(out.tail, chain);
    textLength = after;
    return out;
}

RecoveryJournal::Read RecoveryJournal::decode(QByteArrayView bytes)
{
    Read read;
    qsizetype at = 0;
    read.header = decodeHeader(bytes, &at);
    read.headerBytes = at;
    read.textLength = read.header.textLength;
    read.where = {read.header.description.view, read.header.description.takenAt};
    read.chain = chainStart(bytes.first(at));
    decodeRecords(bytes.sliced(at), at, read);
    read.wholeBytes += at;
    return read;
}

void RecoveryJournal::decodeRecords(QByteArrayView bytes, qint64 offset, Read &read)
{
    qsizetype at = 0;
    quint64 chain = read.chain;
    // Records are appended and synced in order: only the last can be cut off or hold what was never
    // written, and a record is never trusted after one that does not check.
    for (;;) {
        const QByteArrayView rest = bytes.sliced(at);
        if (rest.size() < 4)
            break;
        const qsizetype length = qFromLittleEndian<quint32>(rest.data());
        if (length < 1 || rest.size() - 4 - chainSize < length)
            break;
        const QByteArrayView record = rest.first(4 + length);
        const quint64 next = FastHash::of(record, chain);
        if (qFromLittleEndian<quint64>(rest.data() + 4 + length) != next)
            break;
        Fields::Reader in(record.sliced(4));
        const quint8 type = quint8(in.take(1)[0]);
        chain = next;
        const qsizetype recordAt = at;
        at += 4 + length + chainSize;
        if (type == viewRecord && length == viewFields) {
            DocumentCopy::View &view = read.where.view;
            // In order: the arguments of a braced list are read from left to right.
            view = {qint64(in.number()), qint64(in.number()), qint64(in.number()), qint64(in.number())};
            read.where.takenAt = qint64(in.number());
            continue;
        }
        if (type != editRecord || length < editFields)
            throw Fields::damage();
        Edit edit;
        edit.position = qint64(in.number());
        edit.removed = qint64(in.number());
        const qint64 after = qint64(in.number());
        edit.inserted = record.sliced(insertedOffset).toByteArray();
        // A whole record that does not fit the text before it was never written by this program.
        if (edit.position < 0 || edit.removed < 0 || edit.position > read.textLength - edit.removed ||
            after != read.textLength - edit.removed + edit.inserted.size())
            throw Fields::damage();
        read.textLength = after;
        read.edits.append(std::move(edit));
        read.insertedAt.append(offset + recordAt + insertedOffset);
    }
    read.wholeBytes = at;
    read.droppedBytes = bytes.size() - at;
    read.chain = chain;
}

QByteArray RecoveryJournal::baseText(const Header &header, QByteArray baseBytes)
{
    if (baseBytes.size() != header.baseSize || (header.baseKind != BaseKind::Page && FastHash::of(baseBytes) != header.baseHash))
        throw KavelError(QStringLiteral("its base is not the text it was written over"));
    QByteArray text = header.baseKind == BaseKind::Text ? std::move(baseBytes) : TextFile::decode(std::exchange(baseBytes, {})).utf8;
    if (text.size() != header.textLength)
        throw KavelError(QStringLiteral("its base is not the text it was written over"));
    return text;
}

QByteArray RecoveryJournal::replay(QByteArray text, const QList<Edit> &edits, qint64 expectedLength)
{
    // In the text itself each edit moves what follows it: fine while that stays about the text's size.
    qint64 moved = 0, length = text.size();
    for (const Edit &edit : edits) {
        if (edit.position < 0 || edit.removed < 0 || edit.position > length - edit.removed)
            throw Fields::damage();
        moved += length - edit.position;
        length += edit.inserted.size() - edit.removed;
    }
    if (length != expectedLength)
        throw Fields::damage();
    if (moved <= 2 * qint64(text.size()) + (qint64(64) << 20)) {
        text.reserve(std::max<qint64>(text.size(), length));
        for (const Edit &edit : edits)
            text.replace(edit.position, edit.removed, edit.inserted);
        return text;
    }
    return replayInPieces(text, edits, length);
}

std::vector<RecoveryJournal::Piece> RecoveryJournal::pieces(qint64 textLength, const QList<Edit> &edits)
{
    std::vector<Shape> shapes;
    shapes.reserve(size_t(edits.size()));
    for (const Edit &edit : edits)
        shapes.push_back({edit.position, edit.removed, edit.inserted.size()});
    return pieces(textLength, shapes);
}

std::vector<RecoveryJournal::Piece> RecoveryJournal::pieces(qint64 textLength, const std::vector<Shape> &edits)
{
    std::vector<Piece> pieces;
    if (textLength > 0)
        pieces.push_back({0, textLength, -1});
    qint64 length = textLength;
    // Where the last cut was: edits mostly follow each other (typing), so the next cut is found from
    // there rather than from the start.
    size_t near = 0;
    qint64 nearOffset = 0;
    // The index of the first piece that starts at position, splitting the piece it falls inside.
    const auto cutAt = [&](qint64 position) {
        size_t i = near;
        qint64 offset = nearOffset;
        if (offset > position)
            i = 0, offset = 0;
        for (; i < pieces.size(); offset += pieces[i].length, ++i) {
            if (offset == position)
                break;
            if (position < offset + pieces[i].length) {
                Piece tail = pieces[i];
                const qint64 head = position - offset;
                pieces[i].length = head;
                tail.start += head;
                tail.length -= head;
                pieces.insert(pieces.begin() + qsizetype(i) + 1, tail);
                offset += head;
                ++i;
                break;
            }
        }
        near = i;
        nearOffset = offset;
        return i;
    };
    for (qsizetype e = 0; e < qsizetype(edits.size()); ++e) {
        const Shape &edit = edits[size_t(e)];
        if (edit.position < 0 || edit.removed < 0 || edit.position > length - edit.removed)
            throw Fields::damage();
        const size_t first = cutAt(edit.position);
        const size_t last = cutAt(edit.position + edit.removed);
        pieces.erase(pieces.begin() + qsizetype(first), pieces.begin() + qsizetype(last));
        if (edit.inserted > 0)
            pieces.insert(pieces.begin() + qsizetype(first), Piece {0, edit.inserted, e});
        length += edit.inserted - edit.removed;
        // The next cut is looked for from the start of this edit's piece.
        near = first;
        nearOffset = edit.position;
    }
    return pieces;
}

QByteArray RecoveryJournal::replayInPieces(const QByteArray &text, const QList<Edit> &edits, qint64 expectedLength)
{
    const std::vector<Piece> runs = pieces(text.size(), edits);
    QByteArray out;
    out.reserve(expectedLength);
    for (const Piece &piece : runs) {
        const QByteArray &from = piece.edit < 0 ? text : edits[piece.edit].inserted;
        out.append(QByteArrayView(from).sliced(piece.start, piece.length));
    }
    if (out.size() != expectedLength)
        throw Fields::damage();
    return out;
}

namespace {

// Takes the text before the edits piece by piece, in order, and hands the text after them on.
class Splice : public TextSink
{
public:
    Splice(const std::vector<RecoveryJournal::Piece> &pieces, const QList<RecoveryJournal::Edit> &edits, TextSink &out)
        : runs(pieces), edits(edits), out(out)
    {
    }
    void append(QByteArrayView text) override
    {
        for (qint64 at = 0; at < text.size();) {
            handInserts();
            const qint64 position = taken + at;
            if (next == runs.size()) {
                // Text past the end of what the edits leave is a base that is not the one named.
                taken += text.size();
                return;
            }
            const RecoveryJournal::Piece &run = runs[next];
            const qint64 end = run.start + run.length;
            if (position < run.start) {
                at += std::min<qint64>(run.start - position, text.size() - at);
                continue;
            }
            const qint64 n = std::min<qint64>(end - position, text.size() - at);
            out.append(text.sliced(at, n));
            at += n;
            if (position + n == end)
                ++next;
        }
        taken += text.size();
    }
    void clear() override
    {
        next = 0;
        taken = 0;
        out.clear();
    }
    // After the last piece: what is left to hand on is inserts only. How much of the text before
    // the edits came.
    qint64 finish()
    {
        handInserts();
        return next == runs.size() ? taken : -1;
    }

private:
    void handInserts()
    {
        for (; next < runs.size() && runs[next].edit >= 0; ++next)
            out.append(QByteArrayView(edits[runs[next].edit].inserted).sliced(runs[next].start, runs[next].length));
    }

    const std::vector<RecoveryJournal::Piece> &runs;
    const QList<RecoveryJournal::Edit> &edits;
    TextSink &out;
    size_t next = 0;
    qint64 taken = 0;
};

} // namespace

void RecoveryJournal::replay(const Read &read, const Descriptor &base, TextSink &sink)
{
    const Header &header = read.header;
    const std::vector<Piece> runs = pieces(header.textLength, read.edits);
    qint64 length = 0;
    for (const Piece &piece : runs)
        length += piece.length;
    if (length != read.textLength)
        throw Fields::damage();
    const KavelError wrongBase(QStringLiteral("its base is not the text it was written over"));
    sink.expect(read.textLength);
    Splice splice(runs, read.edits, sink);
    TextDecoder decoder(splice);
    // The base's bytes are checked as they go by; what they gave is void when they are not the base.
    const auto fail = [&sink](const KavelError &error) {
        sink.clear();
        return error;
    };
    QByteArray buffer(qsizetype(1) << 20, Qt::Uninitialized);
    for (bool again = true; again;) {
        again = false;
        FastHash hash;
        qint64 size = 0;
        for (;;) {
            const qint64 got = ::pread(base.get(), buffer.data(), size_t(buffer.size()), off_t(size));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                throw fail(KavelError(Descriptor::reason(errno)));
            const QByteArrayView piece(buffer.constData(), got);
            hash.add(piece);
            size += got;
            if (size > header.baseSize)
                throw fail(wrongBase);
            bool decoded = true;
            if (header.baseKind == BaseKind::Text)
                splice.append(piece);
            else
                decoded = got > 0 ? decoder.feed(piece) : decoder.finish();
            // Bytes that turned out not to be UTF-8 are read again from the first.
            if (!decoded) {
                again = true;
                break;
            }
            if (got == 0)
                break;
        }
        if (again)
            continue;
        if (size != header.baseSize || (header.baseKind != BaseKind::Page && hash.result() != header.baseHash))
            throw fail(wrongBase);
    }
    if (splice.finish() != header.textLength)
        throw fail(wrongBase);
}
