#pragma once

#include <QByteArray>

// Generated pages for the benchmarks: ordinary HTML lines, or the same markup on one long line.
struct Inputs
{
    static QByteArray page(qint64 bytes, bool oneLine)
    {
        QByteArray out;
        out.reserve(bytes + 200);
        for (qint64 n = 0; out.size() < bytes; ++n) {
            out += "<P>Line ";
            out += QByteArray::number(n);
            out += " of the page, with <B>bold</B> words and a <A HREF=\"page";
            out += QByteArray::number(n % 97);
            out += ".htm\">link</A> in it.</P>";
            out += oneLine ? " " : "\n";
        }
        return out;
    }

    // A minified table on one line: rows of cells, each cell opening with "<td>".
    static QByteArray table(int cells)
    {
        QByteArray out = "<table>";
        for (int n = 0; n < cells; ++n) {
            if (n % 6 == 0)
                out += "<tr>";
            out += "<td>" + QByteArray::number(n) + "</td>";
        }
        return out + "</table>";
    }

    // Lines of exactly 100 bytes, each holding the word "bold" once.
    static QByteArray occurrences(int lines)
    {
        QByteArray out;
        out.reserve(qint64(lines) * 100);
        for (int n = 0; n < lines; ++n) {
            QByteArray line = "<P>Line " + QByteArray::number(n) + " with <B>bold</B> words and <A HREF=\"x.htm\">a link</A>.";
            line += QByteArray(99 - line.size(), ' ');
            out += line + "\n";
        }
        return out;
    }
};
