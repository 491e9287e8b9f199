#pragma once

#include <QByteArrayView>
#include <QtGlobal>

// Where a text read piece by piece goes, so that a big file is never held twice.
class TextSink
{
public:
    virtual ~TextSink() = default;
    // About how many bytes of text will come, before the first piece.
    virtual void expect(qint64 bytes) { Q_UNUSED(bytes); }
    // The next piece of the text, UTF-8.
    virtual void append(QByteArrayView utf8) = 0;
    // What came so far is void: the text starts again.
    virtual void clear() = 0;
};
