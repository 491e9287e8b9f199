/*
 * Answers questions about an editing control's text by sending it messages and turning the replies
 * into positions, lines and bytes. Nothing is kept between calls, so an answer holds for the
 * moment it was asked. The search for an overlong line reads the control's own buffer in two
 * halves and carries the length of the line left open from the first half into the second.
 */
#include "editor/ControlText.h"

#include <QString>
#include <Qsci/qsciscintillabase.h>

#include <algorithm>
#include <cstring>

using Sci = QsciScintillaBase;

namespace {

// Where the last CR or LF of bytes[from, to) is; -1 where there is none.
qint64 lastBreak(QByteArrayView bytes, qint64 from, qint64 to)
{
    const char *base = bytes.data();
    const auto *feed = static_cast<const char *>(memrchr(base + from, '\n', size_t(to - from)));
    const qint64 after = feed ? feed + 1 - base : from;
    // A CR before the last LF cannot be the last break, so only the bytes after that LF are
    // searched for one.
    const auto *carriageReturn = static_cast<const char *>(memrchr(base + after, '\r', size_t(to - after)));
    return carriageReturn ? carriageReturn - base : feed ? feed - base : -1;
}

// How many bytes the line open at the end of bytes holds, given the open bytes of that line before
// them; -1 once a line longer than limit is found. Each look goes back from the furthest place at which
// the line must have ended, and so skips nearly limit bytes.
qint64 openLineAfter(QByteArrayView bytes, qint64 open, qint64 limit)
{
    // Negative where the line began in bytes already seen: with open 2 and limit 3 the first
    // window is [0, 2). open must not exceed limit, or that window would hold nothing.
    qint64 lineFrom = -open;
    for (;;) {
        const qint64 reach = lineFrom + limit + 1;
        const qint64 from = std::max<qint64>(lineFrom, 0);
        // Too few bytes are left for an overlong line, so the rest is only measured. For "ab\ncd"
        // and limit 3, the window [0, 4) finds the break at 2, the next would reach to 7 of 5
        // bytes, and 2 is returned.
        if (reach > bytes.size()) {
            const qint64 last = from < bytes.size() ? lastBreak(bytes, from, bytes.size()) : -1;
            return bytes.size() - (last >= 0 ? last + 1 : lineFrom);
        }
        const qint64 last = lastBreak(bytes, from, reach);
        if (last < 0)
            return -1;
        lineFrom = last + 1;
    }
}

} // namespace

long ControlText::send(unsigned int message, unsigned long wParam, long lParam) const
{
    return widget->SendScintilla(message, wParam, lParam);
}

long ControlText::sendText(unsigned int message, unsigned long wParam, const char *lParam) const
{
    return widget->SendScintilla(message, wParam, lParam);
}

qint64 ControlText::length() const
{
    return send(Sci::SCI_GETLENGTH);
}

qint64 ControlText::caret() const
{
    return send(Sci::SCI_GETCURRENTPOS);
}

qint64 ControlText::anchor() const
{
    return send(Sci::SCI_GETANCHOR);
}

qint64 ControlText::selectionStart() const
{
    return send(Sci::SCI_GETSELECTIONSTART);
}

qint64 ControlText::selectionEnd() const
{
    return send(Sci::SCI_GETSELECTIONEND);
}

qint64 ControlText::lineOf(qint64 pos) const
{
    return send(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(pos));
}

qint64 ControlText::lineStart(qint64 line) const
{
    return send(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
}

qint64 ControlText::lineEnd(qint64 line) const
{
    return send(Sci::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
}

qint64 ControlText::lineCount() const
{
    return send(Sci::SCI_GETLINECOUNT);
}

qint64 ControlText::positionBefore(qint64 pos) const
{
    return send(Sci::SCI_POSITIONBEFORE, static_cast<unsigned long>(pos));
}

qint64 ControlText::positionAfter(qint64 pos) const
{
    return send(Sci::SCI_POSITIONAFTER, static_cast<unsigned long>(pos));
}

bool ControlText::hasLineLongerThan(qint64 first, qint64 last, qint64 limit) const
{
    const qint64 start = lineStart(first), end = lineEnd(last);
    if (end - start <= limit)
        return false;
    // The two sides of the gap, each read where it lies.
    const qint64 gap = std::clamp<qint64>(send(Sci::SCI_GETGAPPOSITION), start, end);
    // A range across the gap would make the control move it. A gap clamped to start or end leaves
    // one half empty, which adds nothing to the open line.
    const qint64 open = openLineAfter(range(start, gap - start), 0, limit);
    return open < 0 || openLineAfter(range(gap, end - gap), open, limit) < 0;
}

// The view borrows the control's buffer: use it up before a message that may change the text or
// move the gap.
QByteArrayView ControlText::range(qint64 start, qint64 length) const
{
    if (length <= 0)
        return {};
    const auto *text = reinterpret_cast<const char *>(
        send(Sci::SCI_GETRANGEPOINTER, static_cast<unsigned long>(start), static_cast<long>(length)));
    return QByteArrayView(text, length);
}

QByteArray ControlText::lineBreak() const
{
    const long mode = send(Sci::SCI_GETEOLMODE);
    return mode == Sci::SC_EOL_CRLF ? "\r\n" : mode == Sci::SC_EOL_CR ? "\r" : "\n";
}

QByteArray ControlText::withOwnLineBreaks(const QString &text) const
{
    const QByteArray eol = lineBreak();
    const QByteArray utf8 = text.toUtf8();
    QByteArray converted;
    converted.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '\r' || utf8[i] == '\n') {
            converted += eol;
            // CR LF is one break: without skipping its LF a second would be added.
            if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')
                ++i;
        } else {
            converted += utf8[i];
        }
    }
    return converted;
}

// 0x336699 gives red 0x99, green 0x66 and blue 0x33.
QColor ControlText::colourOf(long bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}
