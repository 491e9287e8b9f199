#pragma once

#include "core/FindReplace.h"
#include "editor/Editor.h"

#include <QByteArray>

// Find Next and Replace All exactly as a user of the dialogs would describe them, over the
// control's own forward search: upward by repeated forward searches, Replace All by searching from the
// start again. Its two controls are made once and reused for every case.
class NaiveSearch
{
public:
    struct Step
    {
        qint64 start;
        qint64 length;
    };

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

    // One press of Find Next on the text in the model control, from its selection.
    Step findNext(const QByteArray &what, const FindReplace::Options &o)
    {
        const qint64 selStart = model.selStart();
        qint64 pos = -1;
        if (o.down) {
            const qint64 start = selStart + (model.selLength() ? 1 : 0);
            pos = controlFind(model, what, start, model.length(), o.matchCase, o.wholeWord).start;
        } else if (selStart >= 1) {
            qint64 prev = -1, last = -1;
            do {
                last = prev;
                pos = controlFind(model, what, prev + 1, selStart, o.matchCase, o.wholeWord).start;
                prev = pos;
            } while (pos >= 0);
            pos = last;
        }
        if (pos >= 0)
            model.select(pos, what.size());
        return {model.selStart(), model.selLength()};
    }

    QByteArray replaceAll(const QByteArray &text, const QByteArray &what, const QByteArray &with,
                          const FindReplace::Options &o)
    {
        model.setContent(with);
        const bool behind = controlFind(model, what, 0, with.size(), o.matchCase, o.wholeWord).found();
        model.setContent(text);
        // Only replacements that make the text longer, searched for from the start again, may go on forever.
        const bool bounded = !behind && with.size() > what.size();
        const qint64 bound = FindReplace::replacementBound(text.size());
        qint64 from = 0;
        for (qint64 n = 0; !bounded || n < bound; ++n) {
            const qint64 pos = controlFind(model, what, from, model.length(), o.matchCase, o.wholeWord).start;
            if (pos < 0)
                break;
            model.select(pos, what.size());
            model.replaceSelection(with);
            from = behind ? pos + with.size() : 0;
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
    Editor model;
};
