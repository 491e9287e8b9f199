#include "core/TextSearch.h"

#include <QChar>
#include <QMultiHash>

#include <algorithm>
#include <cstring>

namespace {

int byteAt(QByteArrayView text, qint64 pos)
{
    return pos >= 0 && pos < text.size() ? static_cast<unsigned char>(text[pos]) : 0;
}

bool isTrail(int byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length a lead byte announces; 1 for ASCII and for bytes that start no character.
int leadLength(int byte)
{
    if (byte >= 0xC2 && byte <= 0xDF)
        return 2;
    if (byte >= 0xE0 && byte <= 0xEF)
        return 3;
    if (byte >= 0xF0 && byte <= 0xF4)
        return 4;
    return 1;
}

struct Utf8Char
{
    int width;      // bytes the character takes
    bool valid;     // a character, not a stray byte, an overlong form, a surrogate or U+xFFFE/F
    char32_t value; // meaningful when valid and for U+xFFFE/F
};

// The character at pos as the control reads it. U+FFFE and U+FFFF (and their counterparts in the other
// planes) count as invalid but keep their full width and their value.
Utf8Char charAt(QByteArrayView text, qint64 pos)
{
    const int lead = byteAt(text, pos);
    if (lead < 0x80)
        return {1, true, char32_t(lead)};
    const int width = leadLength(lead);
    if (width == 1)
        return {1, false, 0};
    int b[4] = {lead, 0, 0, 0};
    for (int i = 1; i < width; ++i) {
        if (pos + i >= text.size())
            return {1, false, 0};
        b[i] = byteAt(text, pos + i);
        if (!isTrail(b[i]))
            return {1, false, 0};
    }
    if (width == 2)
        return {2, true, char32_t(((lead & 0x1F) << 6) | (b[1] & 0x3F))};
    if (width == 3) {
        if ((lead == 0xE0 && (b[1] & 0xE0) == 0x80) || (lead == 0xED && (b[1] & 0xE0) == 0xA0))
            return {1, false, 0};
        const char32_t value = char32_t(((lead & 0x0F) << 12) | ((b[1] & 0x3F) << 6) | (b[2] & 0x3F));
        return {3, !(lead == 0xEF && b[1] == 0xBF && (b[2] == 0xBE || b[2] == 0xBF)), value};
    }
    if ((lead == 0xF0 && (b[1] & 0xF0) == 0x80) || (lead == 0xF4 && b[1] > 0x8F))
        return {1, false, 0};
    const char32_t value =
        char32_t(((lead & 0x07) << 18) | ((b[1] & 0x3F) << 12) | ((b[2] & 0x3F) << 6) | (b[3] & 0x3F));
    return {4, !((b[1] & 0x0F) == 0x0F && b[2] == 0xBF && (b[3] == 0xBE || b[3] == 0xBF)), value};
}

// Where the valid character holding the trail byte at pos starts, or -1 when pos is no such byte.
qint64 startOfCharacterAround(QByteArrayView text, qint64 pos)
{
    if (!isTrail(byteAt(text, pos)))
        return -1;
    qint64 start = pos;
    while (start > 0 && pos - start < 4 && isTrail(byteAt(text, start - 1)))
        --start;
    if (start > 0)
        --start;
    const Utf8Char c = charAt(text, start);
    return c.valid && c.width > 1 && start + c.width > pos ? start : -1;
}

// A search range's end that falls inside a character moves to the character's edge in the direction of
// the search.
qint64 outsideCharacter(QByteArrayView text, qint64 pos, bool forward)
{
    if (pos <= 0 || pos >= text.size())
        return pos;
    const qint64 start = startOfCharacterAround(text, pos);
    if (start < 0)
        return pos;
    return forward ? start + charAt(text, start).width : start;
}

qint64 positionBefore(QByteArrayView text, qint64 pos)
{
    --pos;
    const qint64 start = startOfCharacterAround(text, pos);
    return start < 0 ? pos : start;
}

// A stray byte compares as a value no character has.
constexpr char32_t strayByteBase = 0x110000;

struct FoldedChar
{
    int width;
    char32_t folded;
};

// The character at pos as a search ignoring case compares it: folded, a noncharacter as itself (they
// have no other case), a stray byte as a value of its own.
FoldedChar foldedAt(QByteArrayView text, qint64 pos)
{
    const int byte = byteAt(text, pos);
    if (byte < 0x80)
        return {1, char32_t(TextSearch::foldAscii(char(byte)))};
    const Utf8Char c = charAt(text, pos);
    if (c.width == 1)
        return {1, strayByteBase + char32_t(byte)};
    return {c.width, TextSearch::foldCase(c.value)};
}

// The first byte of the character's UTF-8 form.
int leadByteOf(char32_t c)
{
    return c < 0x80 ? int(c) : c < 0x800 ? 0xC0 | int(c >> 6) : c < 0x10000 ? 0xE0 | int(c >> 12) : 0xF0 | int(c >> 18);
}

// The characters whose simple case folding differs from themselves, under the folding they have.
const QMultiHash<char32_t, char32_t> &unfoldings()
{
    static const QMultiHash<char32_t, char32_t> table = [] {
        QMultiHash<char32_t, char32_t> t;
        for (char32_t c = 0; c <= 0x10FFFF; ++c)
            if (const char32_t f = TextSearch::foldCase(c); f != c)
                t.insert(f, c);
        return t;
    }();
    return table;
}

enum class WordClass { Space, NewLine, Word, Punctuation };

WordClass classOf(char32_t c)
{
    if (c < 0x80) {
        if (c == '\r' || c == '\n')
            return WordClass::NewLine;
        if (c < 0x20 || c == ' ')
            return WordClass::Space;
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_')
            return WordClass::Word;
        return WordClass::Punctuation;
    }
    // The control's table of characters stops at Unicode 11: anything later is unassigned to it.
    if (QChar::unicodeVersion(c) > QChar::Unicode_11_0)
        return WordClass::Space;
    // Its table makes these noncharacters, which Unicode leaves unassigned, punctuation.
    if (c >= 0xFDD0 && c <= 0xFDEF)
        return WordClass::Punctuation;
    switch (QChar::category(c)) {
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return WordClass::NewLine;
    case QChar::Separator_Space:
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
        return WordClass::Space;
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return WordClass::Word;
    default:
        return WordClass::Punctuation;
    }
}

constexpr char32_t replacementCharacter = 0xFFFD;

WordClass classAfter(QByteArrayView text, qint64 pos)
{
    const Utf8Char c = charAt(text, pos);
    return classOf(c.valid ? c.value : replacementCharacter);
}

WordClass classBefore(QByteArrayView text, qint64 pos)
{
    const int byte = byteAt(text, pos - 1);
    if (byte < 0x80)
        return classOf(char32_t(byte));
    const qint64 start = startOfCharacterAround(text, pos - 1);
    const Utf8Char c = start >= 0 ? charAt(text, start) : Utf8Char {1, false, 0};
    return classOf(c.valid ? c.value : replacementCharacter);
}

bool isWordLike(WordClass c)
{
    return c == WordClass::Word || c == WordClass::Punctuation;
}

bool isWordStart(QByteArrayView text, qint64 pos)
{
    if (pos >= text.size())
        return false;
    if (pos == 0)
        return true;
    const WordClass here = classAfter(text, pos);
    return isWordLike(here) && here != classBefore(text, pos);
}

bool isWordEnd(QByteArrayView text, qint64 pos)
{
    if (pos <= 0)
        return false;
    if (pos >= text.size())
        return true;
    const WordClass before = classBefore(text, pos);
    return isWordLike(before) && before != classAfter(text, pos);
}

} // namespace

TextSearch::TextSearch(QByteArrayView what, bool matchCase, bool wholeWord)
    : what(what.toByteArray()), matchCase(matchCase), wholeWord(wholeWord)
{
    if (what.isEmpty())
        return;
    if (matchCase) {
        startBytes[byteAt(what, 0)] = true;
    } else {
        for (qint64 pos = 0; pos < what.size();) {
            const FoldedChar c = foldedAt(what, pos);
            folded << c.folded;
            pos += c.width;
        }
        const char32_t first = folded.first();
        if (first >= strayByteBase) {
            startBytes[first - strayByteBase] = true;
        } else {
            startBytes[leadByteOf(first)] = true;
            for (const char32_t c : unfoldings().values(first))
                startBytes[leadByteOf(c)] = true;
        }
    }
    byStartBytes = std::none_of(startBytes.begin() + 0x80, startBytes.begin() + 0xC0, [](bool b) { return b; });
}

char32_t TextSearch::foldCase(char32_t c)
{
    return c < 0x80 ? char32_t(foldAscii(char(c))) : QChar::toCaseFolded(c);
}

bool TextSearch::isWholeWord(QByteArrayView text, qint64 start, qint64 end)
{
    return start < end && isWordStart(text, start) && isWordEnd(text, end);
}

qint64 TextSearch::positionAfter(QByteArrayView text, qint64 pos)
{
    if (pos >= text.size())
        return text.size();
    const Utf8Char c = charAt(text, pos);
    return pos + (c.valid ? c.width : 1);
}

qint64 TextSearch::endOfMatchAt(QByteArrayView text, qint64 pos, qint64 limit) const
{
    if (matchCase) {
        const qint64 end = pos + what.size();
        return end <= limit && std::memcmp(text.data() + pos, what.constData(), size_t(what.size())) == 0 ? end : -1;
    }
    // Character by character: an occurrence ends where a character of the text ends.
    qint64 at = pos;
    for (const char32_t wanted : folded) {
        if (at >= limit)
            return -1;
        const FoldedChar c = foldedAt(text, at);
        if (c.folded != wanted || at + c.width > limit)
            return -1;
        at += c.width;
    }
    return at;
}

TextSearch::Match TextSearch::find(QByteArrayView text, qint64 start, qint64 end) const
{
    if (what.isEmpty())
        return {};
    const bool forward = start <= end;
    start = outsideCharacter(text, std::clamp<qint64>(start, 0, text.size()), forward);
    end = outsideCharacter(text, std::clamp<qint64>(end, 0, text.size()), forward);
    const qint64 limit = std::max(start, end);
    auto matchAt = [&](qint64 pos) -> Match {
        const qint64 at = endOfMatchAt(text, pos, limit);
        if (at < 0 || (wholeWord && !isWholeWord(text, pos, at)))
            return {};
        return {pos, at};
    };
    // Steps from character to character pass over trail bytes only: where an occurrence starts with
    // no trail byte, looking at every byte that may start it visits the same places.
    if (byStartBytes) {
        const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
        if (forward) {
            for (qint64 pos = start; pos < end; ++pos)
                if (startBytes[bytes[pos]])
                    if (const Match m = matchAt(pos); m.found())
                        return m;
        } else {
            for (qint64 pos = start - 1; pos >= end; --pos)
                if (startBytes[bytes[pos]])
                    if (const Match m = matchAt(pos); m.found())
                        return m;
        }
        return {};
    }
    if (forward) {
        // Ignoring case, the control steps over a noncharacter whole; matching case, byte by byte.
        for (qint64 pos = start; pos < end; pos = matchCase ? positionAfter(text, pos) : pos + charAt(text, pos).width)
            if (const Match m = matchAt(pos); m.found())
                return m;
        return {};
    }
    if (start <= 0)
        return {};
    for (qint64 pos = positionBefore(text, start);; pos = positionBefore(text, pos)) {
        if (pos < end)
            return {};
        if (const Match m = matchAt(pos); m.found())
            return m;
        if (pos <= 0)
            return {};
    }
}
