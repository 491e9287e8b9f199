#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QColor>

class QsciScintillaBase;

// The editing control's text, caret and selection as its messages tell them, none of which lays out
// or scrolls: what every part that works beside the control reads it through.
class ControlText
{
public:
    explicit ControlText(QsciScintillaBase *control) : widget(control) {}

    QsciScintillaBase *control() const { return widget; }
    long send(unsigned int message, unsigned long wParam = 0, long lParam = 0) const;
    long sendText(unsigned int message, unsigned long wParam, const char *text) const;

    qint64 length() const;
    qint64 caret() const;
    qint64 anchor() const;
    qint64 selectionStart() const;
    qint64 selectionEnd() const;
    bool selectionEmpty() const { return selectionStart() == selectionEnd(); }
    qint64 lineOf(qint64 pos) const;
    qint64 lineStart(qint64 line) const;
    // Before the line break.
    qint64 lineEnd(qint64 line) const;
    qint64 lineCount() const;
    qint64 positionBefore(qint64 pos) const;
    qint64 positionAfter(qint64 pos) const;
    // Whether one of the lines first to last is longer than limit bytes, its line break aside. Read
    // in place on both sides of the control's gap, a window of limit bytes at a time: as cheap for a
    // gigabyte of short lines as for one line.
    bool hasLineLongerThan(qint64 first, qint64 last, qint64 limit) const;
    // The bytes [start, start + length), empty where length is not positive.
    QByteArrayView range(qint64 start, qint64 length) const;
    // The document's line break, as the control inserts it.
    QByteArray lineBreak() const;
    // The text with each of its line breaks (CR LF, LF or CR) the document's own, as the control
    // pastes and drops.
    QByteArray withOwnLineBreaks(const QString &text) const;

    // A colour as the control keeps it: blue, green and red from the high byte down.
    static QColor colourOf(long bgr);

private:
    QsciScintillaBase *widget;
};
