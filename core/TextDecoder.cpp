/*
 * Turns a file's bytes, fed in pieces of any size, into UTF-8 for a sink, and notes the encoding,
 * mark and first line break on the way. The first bytes choose the decoder, and whatever a piece
 * cuts in two is carried over to the next. When feed() or finish() gives false, the sink has been
 * emptied and the decoder set to Windows-1252, so the caller has to feed everything again from the
 * first byte. finish() comes last, since it starts very short texts and settles the line break.
 */
#include "core/TextDecoder.h"

#include "core/TextFile.h"

#include <QChar>
#include <QString>

#include <utility>

namespace {

bool continues(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The bytes of the character a lead byte starts; 1 for any other byte.
int sequenceLength(char byte)
{
    // Sorts by range only: 0xC3 gives 2 and 0xE2 gives 3, but 0xC0, which valid UTF-8 never holds,
    // also gives 2 and is left for the validity check.
    const auto b = static_cast<unsigned char>(byte);
    return b >= 0xF0 && b <= 0xF7 ? 4 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xC0 && b < 0xE0 ? 2 : 1;
}

// Where the last character of the bytes starts when the bytes end before it does; their size otherwise.
qsizetype endOfWholeCharacters(QByteArrayView bytes)
{
    qsizetype i = bytes.size();
    int continuations = 0;
    // Three steps back are enough, as a character has at most four bytes. For 61 E2 82 the loop
    // passes 82, then E2 wants 3 bytes and has 2, so the result is 1 and E2 82 waits.
    while (continuations < 3 && i > 0 && continues(bytes[i - 1])) {
        --i;
        ++continuations;
    }
    if (i > 0 && sequenceLength(bytes[i - 1]) > continuations + 1)
        return i - 1;
    return bytes.size();
}

} // namespace

TextDecoder::TextDecoder(TextSink &sink_) : sink(sink_) {}

bool TextDecoder::feed(QByteArrayView bytes)
{
    switch (reading) {
    case Reading::Start:
        // The longest mark, that of UTF-8, has three bytes, so nothing is decided on fewer.
        if (pending.size() + bytes.size() < 3) {
            pending.append(bytes);
            return true;
        }
        // pending is emptied before start() runs, because the decoders would take its bytes for
        // the start of a cut character.
        if (!pending.isEmpty())
            return start(std::exchange(pending, {}) + bytes.toByteArray());
        return start(bytes);
    case Reading::Utf8:
        return feedUtf8(bytes);
    case Reading::Utf16:
        return feedUtf16(bytes);
    case Reading::Windows1252:
        put(TextFile::windows1252ToUtf8(bytes));
        return true;
    }
    return true;
}

bool TextDecoder::finish()
{
    if (reading == Reading::Start && !start(std::exchange(pending, {})))
        return false;
    // A character or a surrogate pair that the bytes end in the middle of.
    if (!pending.isEmpty() || highSurrogate != 0)
        return giveUp();
    // Still open here means no break at all, or a carriage return as the very last byte.
    if (!lineBreakKnown)
        textFormat.lineBreak = lastWasCarriageReturn ? "\r" : "\n";
    return true;
}

bool TextDecoder::start(QByteArrayView head)
{
    const bool littleEndian = head.startsWith(TextFormat::utf16LeMark);
    if (littleEndian || head.startsWith(TextFormat::utf16BeMark)) {
        reading = Reading::Utf16;
        textFormat.encoding = littleEndian ? TextFormat::Encoding::Utf16LE : TextFormat::Encoding::Utf16BE;
        textFormat.byteOrderMark = true;
        return feedUtf16(head.sliced(2));
    }
    reading = Reading::Utf8;
    textFormat.encoding = TextFormat::Encoding::Utf8;
    textFormat.byteOrderMark = head.startsWith(TextFormat::utf8Mark);
    return feedUtf8(head.sliced(textFormat.byteOrderMark ? TextFormat::utf8Mark.size() : 0));
}

bool TextDecoder::feedUtf8(QByteArrayView bytes)
{
    if (!pending.isEmpty()) {
        // The rest of the character the last piece ended in.
        const qsizetype take = std::min(sequenceLength(pending[0]) - pending.size(), bytes.size());
        pending.append(bytes.first(take));
        bytes = bytes.sliced(take);
        // A piece may be too short to complete the character, as when bytes come one at a time.
        if (pending.size() < sequenceLength(pending[0]))
            return true;
        if (!QByteArrayView(pending).isValidUtf8())
            return giveUp();
        put(pending);
        // Cleared after put(), which reads these very bytes through a view.
        pending.clear();
    }
    const qsizetype whole = endOfWholeCharacters(bytes);
    if (!bytes.first(whole).isValidUtf8())
        return giveUp();
    put(bytes.first(whole));
    // At most three bytes stay behind; if no more come, finish() refuses the text.
    pending = bytes.sliced(whole).toByteArray();
    return true;
}

bool TextDecoder::feedUtf16(QByteArrayView bytes)
{
    // Declared out here because bytes may point into it until the end of the method.
    QByteArray joined;
    if (!pending.isEmpty()) {
        joined = pending + bytes.toByteArray();
        bytes = joined;
        pending.clear();
    }
    const qsizetype units = bytes.size() / 2;
    pending = bytes.sliced(units * 2).toByteArray();
    // One unit more than the piece holds, for a high surrogate carried over from the last one.
    QString text(units + 1, Qt::Uninitialized);
    auto *out = reinterpret_cast<char16_t *>(text.data());
    if (highSurrogate != 0)
        *out++ = std::exchange(highSurrogate, 0);
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const bool bigEndian = textFormat.encoding == TextFormat::Encoding::Utf16BE;
    for (qsizetype i = 0; i < units; ++i, p += 2) {
        const char16_t unit = bigEndian ? char16_t(p[0] << 8 | p[1]) : char16_t(p[1] << 8 | p[0]);
        // Only whole surrogate pairs: a lone half would not come back as the same bytes.
        const bool expectLow = out != reinterpret_cast<char16_t *>(text.data()) && QChar::isHighSurrogate(out[-1]);
        // One comparison refuses both a low half without a high one and a high half followed by
        // anything else: D83D DE00 passes, D83D 0041 does not.
        if (QChar::isLowSurrogate(unit) != expectLow)
            return giveUp();
        *out++ = unit;
    }
    if (out != reinterpret_cast<char16_t *>(text.data()) && QChar::isHighSurrogate(out[-1]))
        highSurrogate = *--out;
    // Drops the room not used, including that of a high half just taken back.
    text.truncate(out - reinterpret_cast<char16_t *>(text.data()));
    put(text.toUtf8());
    return true;
}

bool TextDecoder::giveUp()
{
    // Neither a UTF-16 mark nor anything after a byte that is not UTF-8 makes UTF-8 of the whole.
    sink.clear();
    pending.clear();
    highSurrogate = 0;
    lineBreakKnown = lastWasCarriageReturn = false;
    reading = Reading::Windows1252;
    // Forgets the byte order mark too: on the second pass its bytes are decoded as ordinary text.
    textFormat = TextFormat();
    textFormat.encoding = TextFormat::Encoding::Windows1252;
    return false;
}

void TextDecoder::put(QByteArrayView utf8)
{
    if (utf8.isEmpty())
        return;
    if (!lineBreakKnown) {
        // The last piece ended in a carriage return, so this first byte decides: "a\r" then "\nb"
        // gives "\r\n".
        if (lastWasCarriageReturn) {
            textFormat.lineBreak = utf8[0] == '\n' ? "\r\n" : "\r";
            lineBreakKnown = true;
        } else if (const char *found = TextFile::findLineBreak(utf8)) {
            const qsizetype at = found - utf8.data();
            if (*found == '\n') {
                textFormat.lineBreak = "\n";
                lineBreakKnown = true;
            } else if (at + 1 < utf8.size()) {
                textFormat.lineBreak = utf8[at + 1] == '\n' ? "\r\n" : "\r";
                lineBreakKnown = true;
            } else {
                lastWasCarriageReturn = true;
            }
        }
    }
    // Breaks are passed on unchanged, even where later ones differ from the one noted.
    sink.append(utf8);
}
