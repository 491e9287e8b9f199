/*
 * Declares the view that holds no text, selection or scroll state of its own but forwards to the
 * control, so what it reports cannot drift from what the control has.
 */
#pragma once

#include "editor/TextView.h"

class Editor;

// The editing control showing the text itself: every answer is the control's own.
class ControlView : public TextView
{
public:
    explicit ControlView(Editor *editor);

    void select(qint64 anchor, qint64 caret) override;
    void selectShown(qint64 anchor, qint64 caret) override;
    void markSelection(qint64 start, qint64 end) override;
    void replaceSelection(QByteArrayView utf8) override;
    QPoint pointOf(qint64 pos) override;
    qint64 positionAt(const QPoint &point) override;
    void showRange(qint64 secondary, qint64 primary) override;

    bool key(QKeyEvent *event) override;
    void inputMethod(QInputMethodEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) override;
    void undo() override;
    void redo() override;
    void cut() override;
    void paste() override;
    void removeSelection() override;
    void paint(QPaintEvent *event) override;

private:
    // Not owned: the constructor only stores the pointer, so the editor must outlive calls made
    // here.
    Editor *editor;
};
