#pragma once

#include "core/FindReplace.h"

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The modeless Find and Replace windows of a document: the text to find (and its replacement), Whole
// word, Match case and, in Find, the direction; signals for the document to act on.
class FindReplaceDialog : public QWidget
{
    Q_OBJECT

public:
    enum class Kind { Find, Replace };

    FindReplaceDialog(Kind kind, QWidget *owner);

    QString findText() const;
    QString replaceText() const;
    FindReplace::Options options() const;
    // Shows the window, or brings it to the front; it never searches by itself.
    void bringUp();

signals:
    void find(FindReplaceDialog *dialog);
    void replace(FindReplaceDialog *dialog);
    void replaceAll(FindReplaceDialog *dialog);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void updateButtons();

    QLineEdit *findWhat;
    QLineEdit *replaceWith = nullptr;
    QCheckBox *wholeWord;
    QCheckBox *matchCase;
    QRadioButton *up = nullptr;
    QRadioButton *down = nullptr;
    QPushButton *findNext;
    QPushButton *replaceOne = nullptr;
    QPushButton *replaceEvery = nullptr;
};
