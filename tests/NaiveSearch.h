#pragma once

#include "editor/Editor.h"
#include "core/FindReplace.h"

#include <QByteArray>

struct Step
{
    qint64 start;
    qint64 length;
};

// Runs Find Next as the dialog does: select what was found, or leave the selection as it is.
inline Step dialogFindNext(Editor &editor, const QByteArray &what, const FindReplace::Options &options)
{
    editor.findNext(what, options);
    return {editor.selStart(), editor.selLength()};
}

// The loops exactly as a user of the classic dialogs would describe them, over the control's own
// forward search: upward by repeated forward searches, Replace All by searching from the start again.
inline Step modelFindNext(Editor &editor, const QByteArray &what, const FindReplace::Options &o)
{
    const qint64 selStart = editor.selStart();
    qint64 pos = -1;
    if (o.down) {
        const qint64 start = selStart + (editor.selLength() ? 1 : 0);
        pos = editor.find(what, start, editor.length(), o.matchCase, o.wholeWord).start;
    } else if (selStart >= 1) {
        qint64 prev = -1, last = -1;
        do {
            last = prev;
            pos = editor.find(what, prev + 1, selStart, o.matchCase, o.wholeWord).start;
            prev = pos;
        } while (pos >= 0);
        pos = last;
    }
    if (pos >= 0)
        editor.select(pos, what.size());
    return {editor.selStart(), editor.selLength()};
}

inline QByteArray modelReplaceAll(const QByteArray &text, const QByteArray &what, const QByteArray &with,
                                  const FindReplace::Options &o)
{
    Editor scratch;
    scratch.setContent(with);
    const bool behind = scratch.find(what, 0, with.size(), o.matchCase, o.wholeWord).found();
    Editor editor;
    editor.setContent(text);
    // Only replacements that make the text longer, searched for from the start again, may go on forever.
    const bool bounded = !behind && with.size() > what.size();
    const qint64 bound = FindReplace::replacementBound(text.size());
    qint64 from = 0;
    for (qint64 n = 0; !bounded || n < bound; ++n) {
        const qint64 pos = editor.find(what, from, editor.length(), o.matchCase, o.wholeWord).start;
        if (pos < 0)
            break;
        editor.select(pos, what.size());
        editor.replaceSelection(with);
        from = behind ? pos + with.size() : 0;
    }
    return editor.content().toByteArray();
}

// Where Find Next (three presses from the selection) and Replace All differ from the naive loops on
// one case: empty when they agree, else what differed.
inline QByteArray disagreement(const QByteArray &text, qint64 start, qint64 length, const QByteArray &what,
                               const QByteArray &with, const FindReplace::Options &o)
{
    Editor editor, model;
    editor.setContent(text);
    model.setContent(text);
    editor.select(start, length);
    model.select(start, length);
    for (int press = 0; press < 3; ++press) {
        const Step got = dialogFindNext(editor, what, o);
        const Step want = modelFindNext(model, what, o);
        if (got.start != want.start || got.length != want.length)
            return "Find Next press " + QByteArray::number(press + 1) + " selected " + QByteArray::number(got.start) +
                   "+" + QByteArray::number(got.length) + " instead of " + QByteArray::number(want.start) + "+" +
                   QByteArray::number(want.length);
    }
    editor.setContent(text);
    editor.replaceAll(what, with, o);
    const QByteArray want = modelReplaceAll(text, what, with, o);
    if (editor.content() != QByteArrayView(want))
        return "Replace All gave [" + editor.content().toByteArray() + "] instead of [" + want + "]";
    return {};
}
