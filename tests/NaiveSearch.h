#pragma once

#include "core/FindReplace.h"
#include "editor/Editor.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringDecoder>

#include <algorithm>

// Find Next and Replace All exactly as a user of the dialogs would describe them, over a plain
// forward search: upward by repeated forward searches, Replace All by searching from the start again.
// Matching case, the forward search is the control's own; ignoring case, it is Qt's search of the text
// as UTF-16 with simple case folding, whole words judged by the control. Texts hold whole, valid
// characters. Its control is made once and reused for every case.
class NaiveSearch
{
public:
    struct Step
    {
        qint64 start;
        qint64 length;
    };

    // One character in UTF-8; a byte order mark too, which QString::fromUcs4 drops.
    static QByteArray utf8(char32_t c)
    {
        return QStringView(QChar::fromUcs4(c)).toUtf8();
    }

    // The control's own search for what in [start, end); a range with start > end searches backward.
    static FindReplace::Match controlFind(QsciScintilla &control, QByteArrayView what, qint64 start, qint64 end,
                                          bool matchCase, bool wholeWord)
    {
        control.SendScintilla(QsciScintilla::SCI_SETTARGETRANGE, static_cast<unsigned long>(start), static_cast<long>(end));
        control.SendScintilla(QsciScintilla::SCI_SETSEARCHFLAGS, (matchCase ? QsciScintilla::SCFIND_MATCHCASE : 0) |
                                                                     (wholeWord ? QsciScintilla::SCFIND_WHOLEWORD : 0));
        // The control takes no null text, not even an empty one.
        const qint64 pos = control.SendScintilla(QsciScintilla::SCI_SEARCHINTARGET, static_cast<unsigned long>(what.size()),
                                                 what.isEmpty() ? "" : what.data());
        if (pos < 0)
            return {};
        return {pos, control.SendScintilla(QsciScintilla::SCI_GETTARGETEND)};
    }

    // The first occurrence of what ignoring case that lies in [from, to) of the text; a bound inside a
    // character stands for the character's end.
    static FindReplace::Match findIgnoringCase(QByteArrayView text, QByteArrayView what, qint64 from, qint64 to)
    {
        // QString::fromUtf8 would drop a byte order mark at the start.
        auto decode = [](QByteArrayView bytes) {
            return QString(QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom)(bytes));
        };
        const QString units = decode(text), wanted = decode(what);
        // Where each UTF-16 unit's character starts in the bytes, and where the text ends.
        QList<qint64> bytes;
        qint64 pos = 0;
        for (const QChar u : units) {
            bytes << pos;
            pos += u.unicode() < 0x80 ? 1 : u.unicode() < 0x800 ? 2 : u.isHighSurrogate() ? 0 : u.isLowSurrogate() ? 4 : 3;
        }
        bytes << pos;
        auto unitAt = [&](qint64 pos) { return std::lower_bound(bytes.begin(), bytes.end(), pos) - bytes.begin(); };
        const qsizetype last = unitAt(to) - wanted.size();
        const qsizetype at = units.indexOf(wanted, unitAt(from), Qt::CaseInsensitive);
        if (at < 0 || at > last)
            return {};
        return {bytes[at], bytes[at + wanted.size()]};
    }

    // The first occurrence in [from, to) of the text in the model control.
    FindReplace::Match find(const QByteArray &what, qint64 from, qint64 to, const FindReplace::Options &o)
    {
        if (o.matchCase)
            return controlFind(model, what, from, to, true, o.wholeWord);
        for (;; ++from) {
            const FindReplace::Match m = findIgnoringCase(model.content(), what, from, to);
            if (!m.found() || !o.wholeWord || isWholeWord(m))
                return m;
            from = m.start;
        }
    }

    // One press of Find Next on the text in the model control, from its selection.
    Step findNext(const QByteArray &what, const FindReplace::Options &o)
    {
        const qint64 selStart = model.selStart();
        FindReplace::Match found;
        if (o.down) {
            found = find(what, selStart + (model.selLength() ? 1 : 0), model.length(), o);
        } else if (selStart >= 1) {
            for (FindReplace::Match next; (next = find(what, found.start + 1, selStart, o)).found();)
                found = next;
        }
        if (found.found())
            model.select(found.start, found.end - found.start);
        return {model.selStart(), model.selLength()};
    }

    QByteArray replaceAll(const QByteArray &text, const QByteArray &what, const QByteArray &with,
                          const FindReplace::Options &o)
    {
        model.setContent(with);
        const bool behind = find(what, 0, with.size(), o).found();
        model.setContent(text);
        // Only replacements that make the text longer, searched for from the start again, may go on forever.
        const qint64 bound = FindReplace::replacementBound(text.size());
        qint64 from = 0, growing = 0;
        for (;;) {
            const FindReplace::Match m = find(what, from, model.length(), o);
            if (!m.found() || (!behind && with.size() > m.end - m.start && ++growing > bound))
                break;
            model.select(m.start, m.end - m.start);
            model.replaceSelection(with);
            from = behind ? m.start + with.size() : 0;
        }
        return model.content().toByteArray();
    }

    // Where the engine's Find Next (three presses from the selection) and Replace All differ from the
    // naive loops on one case: empty when they agree, else what differed.
    QByteArray disagreement(const QByteArray &text, qint64 start, qint64 length, const QByteArray &what,
                            const QByteArray &with, const FindReplace::Options &o)
    {
        model.setContent(text);
        model.select(start, length);
        Step got {start, length};
        for (int press = 0; press < 3; ++press) {
            const FindReplace::Match m = FindReplace::findNext(text, got.start, got.length, what, o);
            if (m.found())
                got = {m.start, m.end - m.start};
            const Step want = findNext(what, o);
            if (got.start != want.start || got.length != want.length)
                return "Find Next press " + QByteArray::number(press + 1) + " selected " +
                       QByteArray::number(got.start) + "+" + QByteArray::number(got.length) + " instead of " +
                       QByteArray::number(want.start) + "+" + QByteArray::number(want.length);
        }
        const FindReplace::Replaced r = FindReplace::replaceAll(text, what, with, o);
        const QByteArray result = r.count > 0 ? r.rewritten + text.sliced(r.end) : text;
        const QByteArray want = replaceAll(text, what, with, o);
        if (result != want)
            return "Replace All gave [" + result + "] instead of [" + want + "]";
        return {};
    }

private:
    // Whether the control, matching case, finds the occurrence as a whole word.
    bool isWholeWord(const FindReplace::Match &m)
    {
        const QByteArray bytes = model.content().sliced(m.start, m.end - m.start).toByteArray();
        return controlFind(model, bytes, m.start, m.end, true, true).start == m.start;
    }

    Editor model;
};
