#pragma once

#include "core/FindReplace.h"
#include "core/TextSink.h"
#include "editor/ControlView.h"

#include <QAccessible>
#include <QByteArray>
#include <QColor>
#include <QPalette>
#include <QPoint>
#include <QString>
#include <Qsci/qsciscintilla.h>

#include <functional>
#include <utility>

class LongLineView;

// The document's editing control. Positions and lengths are the control's own: UTF-8 byte offsets.
class Editor : public QsciScintilla, private QAccessible::ActivationObserver
{
    Q_OBJECT

public:
    explicit Editor(QWidget *parent = nullptr);
    ~Editor() override;

    // Replaces the whole text; nothing to undo afterwards, the caret at the start, not modified.
    void setContent(QByteArray utf8);
    // The same with the text that read puts into the sink it is given, piece by piece. Where read
    // throws, the text is empty.
    void load(const std::function<void(TextSink &)> &read);
    // The whole text, without a copy of its own until it is kept.
    QByteArrayView content() const;
    qint64 length() const;

    qint64 selStart() const;
    qint64 selLength() const;
    QString selText() const;
    // Selects length bytes from start and scrolls them into view.
    void select(qint64 start, qint64 length);
    // Replaces the selection with the text, not undoably; every line feed in it becomes the document's
    // line break. The caret ends behind the text with nothing selected.
    void setSelText(const QString &text);
    // The same with bytes that already hold the document's line breaks.
    void replaceSelection(QByteArrayView utf8);

    // Selects the next occurrence from the selection; false, with the selection as it was, if there is none.
    bool findNext(QByteArrayView what, const FindReplace::Options &options);
    // Replaces every occurrence in one change that cannot be undone, the caret behind the last one;
    // returns how many.
    qint64 replaceAll(QByteArrayView what, QByteArrayView with, const FindReplace::Options &options);
    // The document's lines without their line breaks; an empty line after a final break does not count.
    qsizetype lineCount() const;
    QString lineText(qsizetype line) const;

    // The document's line break, which the control inserts for Enter and in place of every line break
    // of a text that comes in.
    QByteArray lineBreak() const;
    void setLineBreak(const QByteArray &lineBreak);

    // Work on this many bytes may take long enough for the user to wonder: shows the busy cursor until
    // the text has been painted again.
    void showBusyFor(qint64 bytes);

    // Whether the text changed since it was loaded or saved. The control's own save point cannot tell:
    // a change that empties its undo history reads as unmodified to it.
    bool hasUnsavedChanges() const { return unsaved; }
    void setUnsavedChanges(bool unsavedChanges);
    // Whether the text is the one last loaded or saved: not changed since, or undone back to it.
    bool holdsSavedText() const;

    // The font the text is shown in: the preferred one when it is fixed-pitch, else a monospace family
    // at its size.
    static QFont fixedPitchFont(const QFont &preferred);

    // What shows the text now, the control or the view of long lines, after the changes since it was
    // last asked: every key, input method event, edit command, selection and question about positions
    // goes through it.
    TextView &view();
    // The edit commands through it.
    void undo() override;
    void redo() override;
    void cut() override;
    void paste() override;
    void removeSelectedText() override;
    // Whether the view of long lines shows the text.
    bool showsLongLines() const;

signals:
    void popupRequested(const QPoint &globalPos);
    void unsavedChangesChanged(bool unsavedChanges);

protected:
    void changeEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    // The ways in which text comes in, besides the keys and this class's own changes.
    void mousePressEvent(QMouseEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;

private:
    // The control's colours from the text's style for the palette (TextStyle).
    void setColours();
    // Replaces [start, end) with the bytes as a change that cannot be undone: the history before it could
    // no longer be replayed over it. The caret ends at caret with nothing selected.
    void replaceRange(qint64 start, qint64 end, QByteArrayView utf8, qint64 caret);
    friend class ControlView;
    ControlView controlView {this};
    // The choice view() makes, from what was last settled.
    TextView &shownView() const;
    // The view through which an input method is composing a text, which ends there.
    TextView *composingView = nullptr;
    // Moves the control's caret to pos, nothing selected, after styling what will be shown around it:
    // the control measures a changed line once instead of twice.
    void moveCaretStyled(qint64 pos);
    // Room in the control for a text of this many bytes and some typing; a text this big or more goes
    // into a document without styles.
    void makeRoom(qint64 bytes);
    static constexpr qint64 unstyledFrom = qint64(16) << 20;
    // Removes the whole text, not undoably.
    void removeAll();

    // What makes long lines and big pages fast: caches, style runs, what the control is asked.
    void setUpForSpeed();
    void setLargeMeasureCache(bool large);
    static void keepAccessibilityCheap();
    static QAccessibleInterface *accessibleFor(const QString &className, QObject *object);
    void styleRuns(int position);
    void accessibilityActiveChanged(bool active) override;
    void styleAhead(qint64 caret);
    void endBusy();
    // The control paints with small pictures of its own (the patterns of margins and indent guides),
    // each with a painter that stays open: about 14 KiB a document. Only the text that has the focus
    // keeps them; the control makes them again when it next paints.
    void dropPaintPictures();
    bool largeMeasureCache = false;
    bool busy = false;

    // What only a document that text comes into needs, made before the first change that comes in (a
    // key, a click, a drop, the input method, a paste, or a replacement made here) and not with every
    // document: the view of long lines, which must see every change from the one that could first make
    // a line too long; and the names that the control draws for characters without a glyph ("NUL",
    // "x80"), a table of about 14 KiB in each control.
    LongLineView *longLines = nullptr;
    bool characterNames = true;
    void readyForText();
    // Takes the control's names of characters without a glyph away; readyForText gives them back.
    void dropCharacterNames();
    void noteUnsavedChanges(bool unsavedChanges);

    bool unsaved = false;
    // Whether the control's save point marks the saved text: a change that cannot be undone, or a
    // text marked unsaved from outside, leaves no way back to it.
    bool savePointHolds = true;
};
