#include "editor/ControlText.h"

#include <QString>
#include <Qsci/qsciscintillabase.h>

using Sci = QsciScintillaBase;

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
            if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')
                ++i;
        } else {
            converted += utf8[i];
        }
    }
    return converted;
}

QColor ControlText::colourOf(long bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}
