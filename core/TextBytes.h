#pragma once

#include "core/TextSink.h"

#include <QByteArray>

// A text read into one array of bytes.
class TextBytes : public TextSink
{
public:
    QByteArray utf8;

    void expect(qint64 bytes) override { utf8.reserve(bytes); }
    void append(QByteArrayView piece) override { utf8.append(piece); }
    void clear() override { utf8.clear(); }
};
