/*
 * Appends numbers and length-prefixed fields to a buffer and reads them back in the same order,
 * with every read going through the bounds check in take().
 */
#include "core/Fields.h"

#include <QtEndian>

void Fields::putNumber(QByteArray &out, quint64 value)
{
    char bytes[8];
    qToLittleEndian(value, bytes);
    out.append(bytes, 8);
}

void Fields::putField(QByteArray &out, QByteArrayView field)
{
    char length[4];
    qToLittleEndian(quint32(field.size()), length);
    out.append(length, 4);
    out.append(field);
}

KavelError Fields::damage()
{
    return KavelError(QStringLiteral("cut off or damaged"));
}

QByteArrayView Fields::Reader::take(qsizetype n)
{
    // Comparing with what is left avoids the overflow that at + n could bring.
    if (n < 0 || all.size() - at < n)
        throw damage();
    const QByteArrayView out = all.sliced(at, n);
    at += n;
    return out;
}

quint64 Fields::Reader::number()
{
    return qFromLittleEndian<quint64>(take(8).data());
}

QByteArrayView Fields::Reader::field()
{
    return take(qFromLittleEndian<quint32>(take(4).data()));
}
