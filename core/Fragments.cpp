/*
 * Builds HTML snippets by joining fixed text with the caller's values; each function stands alone
 * and keeps no state. Optional parts go through when, or in textCode through a table of tags.
 */
#include "core/Fragments.h"

namespace {

// Gives an empty string when off, so that an optional part can sit inside one chain of +.
QString when(bool on, const QString &text)
{
    return on ? text : QString();
}

} // namespace

QString Fragments::framesetCode(bool border, bool columns, bool rows)
{
    // COLS and ROWS each end in a space, so they stay apart from what follows in any combination;
    // BORDER comes last and needs none.
    return QStringLiteral("<FRAMESET ") + when(columns, QStringLiteral("COLS=\" \" ")) +
           when(rows, QStringLiteral("ROWS=\" \" ")) + when(border, QStringLiteral("BORDER=0")) +
           QStringLiteral("> \n \n</FRAMESET>");
}

QString Fragments::frameCode(const QString &src, const QString &name, bool noScrolling, bool noResize)
{
    return QStringLiteral("<FRAME SRC=\"") + src + u'"' + when(noScrolling, QStringLiteral(" SCROLLING=NO")) +
           when(noResize, QStringLiteral(" NORESIZE")) + QStringLiteral(" NAME=\"") + name + QStringLiteral("\">");
}

QString Fragments::imageCode(const QString &fileName, const QString &alt)
{
    return QStringLiteral("<IMG SRC=\"") + fileName + QStringLiteral("\" ALT=\"") + alt + QStringLiteral("\">");
}

QString Fragments::linkCode(const QString &url, const QString &text)
{
    return QStringLiteral("<A HREF=\"") + url + QStringLiteral("\">") + text + QStringLiteral("</A>");
}

QString Fragments::textCode(const QString &text, const QString &colour, const QString &size, bool blink,
                                 bool bold, bool italic, bool underline, bool center)
{
    // CENTER outermost, then BLINK, B, I and U; FONT directly around the text.
    const struct { bool on; const char *tag; } wrappers[] = {
        {center, "CENTER"}, {blink, "BLINK"}, {bold, "B"}, {italic, "I"}, {underline, "U"},
    };
    QString opening, closing;
    for (const auto &w : wrappers) {
        if (!w.on)
            continue;
        opening += QStringLiteral("<%1>").arg(QLatin1String(w.tag));
        closing.prepend(QStringLiteral("</%1>").arg(QLatin1String(w.tag)));
    }
    return opening + QStringLiteral("<FONT COLOR=\"") + colour + QStringLiteral("\" SIZE=") + size + u'>' + text +
           QStringLiteral("</FONT>") + closing;
}
