/*
 * Carries out a view's work by passing it on to the editing control, as messages for selection and
 * geometry and as direct calls for editing, input methods and painting. Those calls name
 * QsciScintilla, which turns virtual dispatch off, so an override in Editor is not entered again
 * from here.
 */
#include "editor/ControlView.h"

#include "editor/Editor.h"

using Sci = QsciScintillaBase;

ControlView::ControlView(Editor *editor_) : TextView(editor_), editor(editor_) {}

void ControlView::select(qint64 anchorPos, qint64 caretPos)
{
    if (anchorPos == caretPos)
        editor->moveCaretStyled(caretPos);
    else
        text.send(Sci::SCI_SETSEL, static_cast<unsigned long>(anchorPos), static_cast<long>(caretPos));
}

void ControlView::selectShown(qint64 anchorPos, qint64 caretPos)
{
    text.send(Sci::SCI_SETSEL, static_cast<unsigned long>(anchorPos), static_cast<long>(caretPos));
}

// The start becomes the anchor and the end the caret, so a selection marked this way does not run
// backwards.
void ControlView::markSelection(qint64 start, qint64 end)
{
    // Neither message scrolls nor lays out.
    text.send(Sci::SCI_SETSELECTIONSTART, static_cast<unsigned long>(start));
    text.send(Sci::SCI_SETSELECTIONEND, static_cast<unsigned long>(end));
}

void ControlView::replaceSelection(QByteArrayView utf8)
{
    // The message reads up to a zero byte, which a view does not promise. The copy has one, and
    // stays valid while the control changes its buffer, even if the view pointed into it.
    const QByteArray bytes = utf8.toByteArray();
    text.sendText(Sci::SCI_REPLACESEL, 0, bytes.constData());
}

QPoint ControlView::pointOf(qint64 pos)
{
    return QPoint(int(text.send(Sci::SCI_POINTXFROMPOSITION, 0, static_cast<long>(pos))),
                  int(text.send(Sci::SCI_POINTYFROMPOSITION, 0, static_cast<long>(pos))));
}

qint64 ControlView::positionAt(const QPoint &point)
{
    return text.send(Sci::SCI_POSITIONFROMPOINT, static_cast<unsigned long>(point.x()), point.y());
}

void ControlView::showRange(qint64 secondary, qint64 primary)
{
    text.send(Sci::SCI_SCROLLRANGE, static_cast<unsigned long>(primary), static_cast<long>(secondary));
}

bool ControlView::key(QKeyEvent *)
{
    return false;
}

void ControlView::inputMethod(QInputMethodEvent *event)
{
    editor->QsciScintilla::inputMethodEvent(event);
}

QVariant ControlView::inputMethodQuery(Qt::InputMethodQuery)
{
    return {};
}

void ControlView::undo()
{
    editor->QsciScintilla::undo();
}

void ControlView::redo()
{
    editor->QsciScintilla::redo();
}

void ControlView::cut()
{
    editor->QsciScintilla::cut();
}

void ControlView::paste()
{
    editor->QsciScintilla::paste();
}

void ControlView::removeSelection()
{
    editor->QsciScintilla::removeSelectedText();
}

void ControlView::paint(QPaintEvent *event)
{
    editor->QsciScintilla::paintEvent(event);
    // Comes after the painting, and again at each paint while the focus is elsewhere.
    if (!editor->hasFocus())
        editor->dropPaintPictures();
}
