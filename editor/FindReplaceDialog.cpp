/*
 * Builds the Find window or the Replace window from one constructor; the widgets the chosen kind
 * lacks stay null, and the methods test for that before using them. A click only emits a signal
 * carrying the dialog itself, from which the receiver can read the texts and options. Each change
 * of the text to find passes through updateButtons, so that no button asks for a search for
 * nothing. Cancel and Escape hide the window instead of destroying it, so what was typed is there
 * again at the next bringUp.
 */
#include "editor/FindReplaceDialog.h"

#include "common/Widgets.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using Widgets::named;

// A plain QWidget with the dialog flag, not a QDialog: it is a window of its own, deleted with its
// owner, but Enter and Escape do nothing unless keyPressEvent handles them.
FindReplaceDialog::FindReplaceDialog(Kind kind, QWidget *owner) : QWidget(owner, Qt::Dialog)
{
    const bool replacing = kind == Kind::Replace;
    setObjectName(replacing ? QStringLiteral("ReplaceDialog1") : QStringLiteral("FindDialog1"));
    setWindowTitle(replacing ? QStringLiteral("Replace") : QStringLiteral("Find"));

    auto *fields = new QGridLayout;
    findWhat = named(new QLineEdit, "FindWhat");
    findWhat->setMaxLength(255);
    auto *findLabel = new QLabel(QStringLiteral("Fi&nd what:"));
    findLabel->setBuddy(findWhat);
    fields->addWidget(findLabel, 0, 0);
    fields->addWidget(findWhat, 0, 1);
    if (replacing) {
        replaceWith = named(new QLineEdit, "ReplaceWith");
        replaceWith->setMaxLength(255);
        auto *replaceLabel = new QLabel(QStringLiteral("Re&place with:"));
        replaceLabel->setBuddy(replaceWith);
        fields->addWidget(replaceLabel, 1, 0);
        fields->addWidget(replaceWith, 1, 1);
    }

    wholeWord = named(new QCheckBox(QStringLiteral("Match &whole word only")), "WholeWord");
    matchCase = named(new QCheckBox(QStringLiteral("Match &case")), "MatchCase");
    auto *checks = new QVBoxLayout;
    checks->addWidget(wholeWord);
    checks->addWidget(matchCase);
    auto *optionsRow = new QHBoxLayout;
    optionsRow->addLayout(checks);
    // Up and Down exclude each other because they share the group box as parent. Replace has
    // neither.
    if (!replacing) {
        auto *direction = named(new QGroupBox(QStringLiteral("Direction")), "Direction");
        up = named(new QRadioButton(QStringLiteral("&Up")), "Up");
        down = named(new QRadioButton(QStringLiteral("&Down")), "Down");
        down->setChecked(true);
        auto *directions = new QHBoxLayout(direction);
        directions->addWidget(up);
        directions->addWidget(down);
        optionsRow->addWidget(direction);
    }

    auto *left = new QVBoxLayout;
    left->addLayout(fields);
    left->addLayout(optionsRow);
    left->addStretch();

    auto *buttons = new QVBoxLayout;
    findNext = named(new QPushButton(QStringLiteral("&Find Next")), "FindNext");
    buttons->addWidget(findNext);
    connect(findNext, &QPushButton::clicked, this, [this] { emit find(this); });
    if (replacing) {
        replaceOne = named(new QPushButton(QStringLiteral("&Replace")), "Replace");
        replaceEvery = named(new QPushButton(QStringLiteral("Replace &All")), "ReplaceAll");
        buttons->addWidget(replaceOne);
        buttons->addWidget(replaceEvery);
        connect(replaceOne, &QPushButton::clicked, this, [this] { emit replace(this); });
        connect(replaceEvery, &QPushButton::clicked, this, [this] { emit replaceAll(this); });
    }
    auto *cancel = named(new QPushButton(QStringLiteral("Cancel")), "Cancel");
    buttons->addWidget(cancel);
    buttons->addStretch();
    connect(cancel, &QPushButton::clicked, this, &QWidget::hide);

    // Installing the outer layout on this window also makes it the parent of the widgets in the
    // nested layouts, which had none until now.
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);

    connect(findWhat, &QLineEdit::textChanged, this, &FindReplaceDialog::updateButtons);
    // The field starts empty without having sent textChanged, so the buttons are disabled by hand
    // the first time.
    updateButtons();
}

QString FindReplaceDialog::findText() const
{
    return findWhat->text();
}

QString FindReplaceDialog::replaceText() const
{
    return replaceWith ? replaceWith->text() : QString();
}

FindReplace::Options FindReplaceDialog::options() const
{
    // Filled by position: case, whole word, down. All three are bool, so a swap would still
    // compile. Without an Up button the direction is down; with Up checked, both halves of the
    // last test are false.
    return {matchCase->isChecked(), wholeWord->isChecked(), !up || !up->isChecked()};
}

void FindReplaceDialog::bringUp()
{
    show();
    raise();
    activateWindow();
    findWhat->setFocus();
}

void FindReplaceDialog::updateButtons()
{
    const bool searchable = !findWhat->text().isEmpty();
    // In a Find window the last two are null. A single blank counts as text to search for.
    for (QPushButton *button : {findNext, replaceOne, replaceEvery})
        if (button)
            button->setEnabled(searchable);
}

// Gets the keys the focused child leaves unhandled. While Find Next is disabled, Enter falls
// through to the base class.
void FindReplaceDialog::keyPressEvent(QKeyEvent *event)
{
    // Enter is Find Next, Escape closes.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && findNext->isEnabled()) {
        findNext->click();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}
