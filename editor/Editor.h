#pragma once

#include <QAccessible>
#include <QByteArray>
#include <QPoint>
#include <QString>
#include <Qsci/qsciscintilla.h>

// The document's editing control. Positions and lengths are the control's own: UTF-8 byte offsets.
class Editor : public QsciScintilla, private QAccessible::ActivationObserver
{
    Q_OBJECT

public:
    explicit Editor(QWidget *parent = nullptr);
    ~Editor() override;

    // Replaces the whole text; nothing to undo afterwards, the caret at the start, not modified.
    void setContent(QByteArray utf8);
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

    // The first position of what in [start, end), or -1; a range with start > end searches backward.
    qint64 findText(QByteArrayView what, qint64 start, qint64 end, bool matchCase, bool wholeWord);
    // The document's lines without their line breaks; an empty line after a final break does not count.
    qsizetype lineCount() const;
    QString lineText(qsizetype line) const;

    // Moves the caret to pos, nothing selected, after styling what will be shown around it: the control
    // measures a changed line once instead of twice.
    void moveCaretStyled(qint64 pos);

    // The position one character after pos.
    qint64 positionAfter(qint64 pos) const;

    QByteArray lineBreak() const { return eol; }
    void setLineBreak(const QByteArray &lineBreak);

    // Work on this many bytes may take long enough for the user to wonder: shows the busy cursor until
    // the text has been painted again.
    void showBusyFor(qint64 bytes);

    bool modified() const { return changed; }
    void setModified(bool m) { changed = m; }

    // The control takes no null text, not even an empty one.
    static const char *bytes(QByteArrayView text) { return text.isEmpty() ? "" : text.data(); }

signals:
    void popupRequested(const QPoint &globalPos);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // What makes long lines and big pages fast: caches, style runs, what the control is asked.
    void setUpForSpeed();
    void setLargeMeasureCache(bool large);
    static void keepAccessibilityCheap();
    void styleRuns(int position);
    // The notices after each change, which tell a screen reader what was typed, cost time on long
    // texts: they are on only while an assistive technology listens.
    void accessibilityActiveChanged(bool active) override;
    void styleAhead(qint64 caret);
    void endBusy();
    bool largeMeasureCache = false;
    bool busy = false;

    QByteArray eol = "\n";
    bool changed = false;
};
