// The journal's records, two ways. Any bytes read as a journal: nothing crashes, and what reads back
// replays. And the bytes taken as edits of a small text, written as records: they read back as the
// same edits, replay to the text that applying them gives, also when edits that touch are folded
// into one first, and a journal cut anywhere gives the text after the last record before the cut;
// records of where the user was, between them, change nothing of that. The text is also the runs of
// the base and of the inserted bytes where they lie in the journal, as a new base is made of them.
#include "common/KavelError.h"
#include "core/RecoveryJournal.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void check(bool holds)
{
    if (!holds)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const RecoveryJournal::Read read = RecoveryJournal::decode(input);
        if (read.header.textLength <= (1 << 16))
            check(RecoveryJournal::replay(QByteArray(read.header.textLength, 'x'), read.edits, read.textLength).size() ==
                  read.textLength);
    } catch (const KavelError &) {
    }

    RecoveryJournal::Header header;
    header.textLength = 16;
    const QByteArray base(16, 'b');
    const QByteArray head = RecoveryJournal::encodeHeader(header);
    QByteArray journal = head;
    QByteArray text = base;
    QList<RecoveryJournal::Edit> edits, folded;
    QList<qsizetype> ends;
    QList<QByteArray> texts {text};
    quint64 chain = RecoveryJournal::chainStart(head);
    qint64 length = text.size();
    // Each edit: where (a byte), how much it removes (a byte), how many bytes it inserts (a byte), them.
    for (qsizetype at = 0; at + 3 <= input.size();) {
        RecoveryJournal::Edit edit;
        edit.position = quint8(input[at]) % (text.size() + 1);
        edit.removed = quint8(input[at + 1]) % (text.size() - edit.position + 1);
        const qsizetype count = std::min<qsizetype>(quint8(input[at + 2]) % 16, input.size() - at - 3);
        edit.inserted = input.sliced(at + 3, count).toByteArray();
        at += 3 + count;
        journal += RecoveryJournal::encodeEdit(edit, chain, length);
        text.replace(edit.position, edit.removed, edit.inserted);
        ends.append(journal.size());
        texts.append(text);
        // Where the user was comes between the edits now and then; it changes no text.
        if (count % 2) {
            journal += RecoveryJournal::encodeWhere({{count, at, 0, 0}, at}, chain);
            ends.append(journal.size());
            texts.append(text);
        }
        if (folded.isEmpty() || !folded.last().absorb(edit))
            folded.append(edit);
        edits.append(std::move(edit));
    }
    const RecoveryJournal::Read read = RecoveryJournal::decode(journal);
    check(read.edits == edits && read.droppedBytes == 0 && read.textLength == text.size());
    check(RecoveryJournal::replay(base, edits, length) == text);
    check(RecoveryJournal::replay(base, folded, length) == text);
    std::vector<RecoveryJournal::Shape> shapes;
    for (const RecoveryJournal::Edit &edit : edits)
        shapes.push_back({edit.position, edit.removed, edit.inserted.size()});
    QByteArray fromRuns;
    for (const RecoveryJournal::Piece &piece : RecoveryJournal::pieces(base.size(), shapes))
        fromRuns += piece.edit < 0 ? QByteArrayView(base).sliced(piece.start, piece.length)
                                   : QByteArrayView(journal).sliced(read.insertedAt[piece.edit] + piece.start, piece.length);
    check(fromRuns == text);
    const qsizetype cut = size ? head.size() + qsizetype(data[0]) * (journal.size() - head.size()) / 255 : head.size();
    const RecoveryJournal::Read part = RecoveryJournal::decode(QByteArrayView(journal).first(cut));
    qsizetype whole = 0;
    while (whole < ends.size() && ends[whole] <= cut)
        ++whole;
    check(RecoveryJournal::replay(base, part.edits, part.textLength) == texts[whole]);
    return 0;
}
