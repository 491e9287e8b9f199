/*
 * Works out the colours of the page and its selection, and the names drawn in boxes for characters
 * without a glyph. Colours start from the palette and its fallback, and can then be overlaid with
 * what the control reports. The box methods keep no state and take code points, where a byte that
 * starts no character lies at WidthIndex::invalidByte(0) or above.
 */
#include "editor/TextStyle.h"

#include "core/WidthIndex.h"
#include "editor/ControlText.h"

#include <QPalette>
#include <Qsci/qsciscintillabase.h>

#include <algorithm>
#include <cmath>

using Sci = QsciScintillaBase;

namespace {

// How far apart two colours stand in lightness: 1 for the same, 21 for black on white.
double contrast(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        const auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // The 0.05 keeps the divisor above zero for black: black on white gives 1.05 / 0.05 = 21, in
    // either order of arguments.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

TextStyle TextStyle::forPalette(const QPalette &palette)
{
    TextStyle style;
    style.selection = palette.color(QPalette::Active, QPalette::Highlight);
    style.selectedText = palette.color(QPalette::Active, QPalette::HighlightedText);
    // The paper is still the default white here. A pale highlight of luminance 0.8 gives 1.05 /
    // 0.85 = 1.24 against it, under 1.3, so both colours are replaced, as a pair that is readable
    // together.
    if (contrast(style.selection, style.selectedText) < 3 || contrast(style.selection, style.paper) < 1.3) {
        style.selection = QColor(0, 0, 128);
        style.selectedText = Qt::white;
    }
    return style;
}

TextStyle TextStyle::shownBy(const ControlText &text, const QPalette &palette)
{
    // This comes first because it returns a whole style, whose paper, ink and caret are then
    // overwritten.
    TextStyle style = forPalette(palette);
    // Every style of the text looks like the first.
    style.paper = ControlText::colourOf(text.send(Sci::SCI_STYLEGETBACK, 0));
    style.ink = ControlText::colourOf(text.send(Sci::SCI_STYLEGETFORE, 0));
    style.caret = ControlText::colourOf(text.send(Sci::SCI_GETCARETFORE));
    return style;
}

bool TextStyle::drawnAsBox(char32_t c)
{
    return c != '\t' && (c < 0x20 || (c >= 0x80 && c < 0xA0) || c == 0x2028 || c == 0x2029 ||
                         c >= WidthIndex::invalidByte(0));
}

QString TextStyle::boxName(char32_t c)
{
    static const char *const c0[] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS", "HT", "LF",
                                     "VT", "FF", "CR", "SO", "SI", "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
                                     "SYN", "ETB", "CAN", "EM", "SUB", "ESC", "FS", "GS", "RS", "US"};
    static const char *const c1[] = {"PAD", "HOP", "BPH", "NBH", "IND", "NEL", "SSA", "ESA", "HTS", "HTJ", "VTS",
                                     "PLD", "PLU", "RI", "SS2", "SS3", "DCS", "PU1", "PU2", "STS", "CCH", "MW",
                                     "SPA", "EPA", "SOS", "SGCI", "SCI", "CSI", "ST", "OSC", "PM", "APC"};
    // Byte 0xE9 becomes xe9, then XE9, then xE9: no hex digit is an X, so only the prefix returns
    // to lower case.
    if (c >= WidthIndex::invalidByte(0))
        return QStringLiteral("x%1").arg(uint(c - WidthIndex::invalidByte(0)), 2, 16).toUpper().replace(u'X', u'x');
    if (c < 0x20)
        return QLatin1String(c0[c]);
    if (c >= 0x80 && c < 0xA0)
        return QLatin1String(c1[c - 0x80]);
    if (c == 0x2028)
        return QStringLiteral("LS");
    if (c == 0x2029)
        return QStringLiteral("PS");
    return {};
}

QList<QByteArray> TextStyle::boxedCharacters()
{
    QList<QByteArray> all;
    // The counter is an int because an 8-bit one would never reach 0x100.
    for (int byte = 0; byte < 0x100; ++byte)
        all.append(QByteArray(1, char(byte)));
    // In UTF-8 these take two bytes, U+0085 being C2 85, so they are entries apart from the lone
    // bytes above.
    for (char16_t c = 0x80; c < 0xA0; ++c)
        all.append(QString(QChar(c)).toUtf8());
    for (char16_t c : {u'\u2028', u'\u2029'})
        all.append(QString(QChar(c)).toUtf8());
    return all;
}
