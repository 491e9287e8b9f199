#pragma once

#include "editor/ControlText.h"

#include <QPoint>
#include <QVariant>

class QInputMethodEvent;
class QKeyEvent;
class QPaintEvent;

// What shows the document's text and takes what the user does to it: the editing control itself, or
// the view of long lines over it while a line is too long for the control to lay out. The editor
// chooses one (Editor::view) and sends every key, input method event, edit command, selection and
// question about positions through it; the mouse and drops reach whichever lies on top. Both read the
// text, the caret and the selection from the control, which keeps them.
class TextView
{
public:
    explicit TextView(QsciScintillaBase *control) : text(control) {}
    virtual ~TextView() = default;

    qint64 caret() const { return text.caret(); }
    qint64 anchor() const { return text.anchor(); }
    qint64 selectionStart() const { return text.selectionStart(); }
    qint64 selectionEnd() const { return text.selectionEnd(); }
    QByteArrayView range(qint64 start, qint64 length) const { return text.range(start, length); }

    // Selects from anchor to caret and scrolls the caret into view.
    virtual void select(qint64 anchor, qint64 caret) = 0;
    // The same, and then as much of the selection as fits beside the caret.
    virtual void selectShown(qint64 anchor, qint64 caret) = 0;
    // Selects [start, end), the caret at end, and scrolls nothing.
    virtual void markSelection(qint64 start, qint64 end) = 0;
    // The text in place of the selection, as one step to undo; the caret behind it, in view.
    virtual void replaceSelection(QByteArrayView utf8) = 0;
    // Where a position is drawn in the viewport: the left of its character and the top of its line.
    virtual QPoint pointOf(qint64 pos) = 0;
    // The position nearest to a point of the viewport.
    virtual qint64 positionAt(const QPoint &point) = 0;
    // Scrolls so that both positions show, or at least the primary one.
    virtual void showRange(qint64 secondary, qint64 primary) = 0;

    // A key; false where it is left to the control's own commands.
    virtual bool key(QKeyEvent *event) = 0;
    virtual void inputMethod(QInputMethodEvent *event) = 0;
    // What an input method asks; invalid where the control's own answer stands.
    virtual QVariant inputMethodQuery(Qt::InputMethodQuery query) = 0;
    virtual void undo() = 0;
    virtual void redo() = 0;
    virtual void cut() = 0;
    virtual void paste() = 0;
    virtual void removeSelection() = 0;
    // The control's viewport is to be painted.
    virtual void paint(QPaintEvent *event) = 0;

protected:
    ControlText text;
};
