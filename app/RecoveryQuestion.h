#pragma once

#include "core/RecoveryStore.h"

#include <QList>
#include <QMessageBox>
#include <QStringList>

// The question at start-up about what ended programs left: the texts to recover, named by their
// captions and folders, with the copies that could not be read back and the notes under it; or,
// with nothing to recover, the note alone. Only an explicit No gives the texts up: Escape and the
// close box leave them for the next start to ask about again.
class RecoveryQuestion : public QMessageBox
{
public:
    enum class Answer { Recover, Discard, AskAgain };

    RecoveryQuestion(const QList<RecoveryStore::Claimed> &claimed, const QStringList &unreadable, const QStringList &notes,
                     QWidget *parent);

    Answer ask();

    static QString question(qsizetype documents);
    // "page.htm in /pages", "Untitled", and for a copy that a later text could not replace, when
    // it was taken.
    static QString documentLine(const RecoveryStore::Claimed &claimed);
    // A moment as the copies' lines give it.
    static QString timeText(qint64 msecsSinceEpoch);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool putOff = false;
};
