#pragma once

#include "common/KavelError.h"

#include <QByteArray>
#include <QByteArrayView>

// The pieces of the program's own file formats (the copies and journals of unsaved text): a number
// in 8 bytes, least significant first, and a field of bytes behind its length in 4.
class Fields
{
public:
    static void putNumber(QByteArray &out, quint64 value);
    static void putField(QByteArray &out, QByteArrayView field);
    // What a reader of bytes that end too soon, or do not read as they must, says.
    static KavelError damage();

    // Takes the pieces of bytes one after the other; throws damage() where they end too soon.
    class Reader
    {
    public:
        explicit Reader(QByteArrayView bytes) : all(bytes) {}
        QByteArrayView take(qsizetype n);
        quint64 number();
        QByteArrayView field();
        qsizetype position() const { return at; }
        QByteArrayView remaining() const { return all.sliced(at); }

    private:
        QByteArrayView all;
        qsizetype at = 0;
    };
};
