#pragma once

#include "core/TextFormat.h"
#include "core/TextSink.h"

#include <QByteArray>
#include <QByteArrayView>

// Turns a file's bytes, handed over piece by piece, into UTF-8 text for a sink, and tells the format
// to write it back in. UTF-16 with its mark, and valid UTF-8 (with or without a mark), are read as
// such; anything else is Windows-1252, every byte kept. Whether bytes are UTF-8 is known only at the
// last of them, so bytes that turn out not to be are read again, from the first, as Windows-1252.
class TextDecoder
{
public:
    explicit TextDecoder(TextSink &sink);

    // Hands over the next bytes. False when the bytes so far cannot be read as the decoder tried:
    // the sink has been cleared and every byte is to be handed over again from the first.
    bool feed(QByteArrayView bytes);
    // After the last byte; false as for feed.
    bool finish();

    // The format of the bytes, once finish() returned true.
    const TextFormat &format() const { return textFormat; }

private:
    enum class Reading { Start, Utf8, Utf16, Windows1252 };

    // Decides how to read from the first bytes (or all there are) and reads them.
    bool start(QByteArrayView head);
    bool feedUtf8(QByteArrayView bytes);
    bool feedUtf16(QByteArrayView bytes);
    // Gives up the present reading: the sink starts again, Windows-1252 next.
    bool giveUp();
    // Hands text to the sink, noting the first line break on the way.
    void put(QByteArrayView utf8);

    TextSink &sink;
    Reading reading = Reading::Start;
    TextFormat textFormat;
    // Bytes that do not end a character yet: the first few before the reading is known, the start of a
    // character split between two pieces, the odd byte of a UTF-16 unit.
    QByteArray pending;
    // A UTF-16 high surrogate waiting for the low one in the next piece.
    char16_t highSurrogate = 0;
    bool lineBreakKnown = false;
    bool lastWasCarriageReturn = false;
};
