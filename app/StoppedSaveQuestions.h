#pragma once

#include "core/StateFolder.h"
#include "core/StoppedSaves.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QWidget;

// At start-up, what saves that were stopped before they finished left beside the pages. Each that
// needs the user's word is asked about in a box of its own, which acts on the answer (put the old
// text back, keep the file as it is, or ask again at the next start); those no longer needed that
// could not be removed are notes for the recovery question to show.
class StoppedSaveQuestions
{
public:
    explicit StoppedSaveQuestions(const QString &folder = StateFolder::defaultPath());
    ~StoppedSaveQuestions();

    // Sorts out the records of the state folder, where it can be had (it reads the pages: run it
    // off the thread of the windows, once, before ask()), and gives what the user is told only:
    // files no longer needed that could not be removed.
    QStringList sortOut();
    // Asks about each of the others in turn. Only an explicit answer acts: Escape and the close box
    // leave everything as it is, for the next start to ask again.
    void ask(QWidget *parent);

    // The question about one, and the note about one that could not be removed.
    static QString question(const StoppedSaves::Left &left);
    static QString note(const StoppedSaves::Left &left);

private:
    QString path;
    std::unique_ptr<StateFolder> state;
    QList<StoppedSaves::Left> found;
};
