/*
 * Builds the start-up message box about copies of unsaved text that ended programs left, and turns
 * the way it was closed into an answer. The constructor fills in the detail text and then chooses
 * between a Yes/No question and a plain note with OK. ask() runs the box and reads the clicked
 * button together with putOff, which the key and close handlers set when the user leaves without
 * choosing. Whatever is not a clicked Yes or No comes back as AskAgain, so that dismissing the box
 * never discards text.
 */
#include "app/RecoveryQuestion.h"

#include "common/Widgets.h"
#include "editor/DocumentWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPushButton>

#include <algorithm>

namespace {

constexpr qsizetype listedDocuments = 20;

} // namespace

RecoveryQuestion::RecoveryQuestion(const QList<RecoveryStore::Claimed> &claimed, const QStringList &unreadable,
                                   const QStringList &notes, QWidget *parent)
    : QMessageBox(parent)
{
    const QString program = QCoreApplication::applicationName();
    setWindowTitle(program);
    Widgets::markPutOffByClosing(this);
    QStringList detail;
    QStringList documents;
    // first() needs a count no larger than the list, hence the min: 23 copies give 20 lines and
    // then "and 3 more", while 20 copies give 20 lines and no count.
    for (const RecoveryStore::Claimed &copy : claimed.first(std::min(claimed.size(), listedDocuments)))
        documents.append(documentLine(copy));
    // Beyond a screen's height of lines the rest is counted.
    if (claimed.size() > listedDocuments)
        documents.append(QStringLiteral("and %1 more").arg(claimed.size() - listedDocuments));
    if (!documents.isEmpty())
        detail.append(documents.join(u'\n'));
    if (!unreadable.isEmpty())
        detail.append((unreadable.size() == 1 ? QStringLiteral("This copy could not be read back and was left where it is:\n")
                                              : QStringLiteral("These copies could not be read back and were left where they are:\n")) +
                      unreadable.join(u'\n'));
    // Each note becomes a paragraph of its own, since the parts are joined with a blank line
    // between them.
    detail.append(notes);
    setInformativeText(detail.join(QStringLiteral("\n\n")));
    // Only what Yes can open is counted; a copy that does not read back is named in the detail text,
    // alone in a note when nothing else is left.
    if (claimed.isEmpty()) {
        setObjectName(QStringLiteral("RecoverNotes"));
        setIcon(QMessageBox::Information);
        setText(QStringLiteral("%1 ended before it finished.").arg(program));
        setStandardButtons(QMessageBox::Ok);
        return;
    }
    setObjectName(QStringLiteral("RecoverPrompt"));
    setIcon(QMessageBox::Question);
    setText(question(claimed.size()));
    setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    setDefaultButton(QMessageBox::Yes);
}

RecoveryQuestion::Answer RecoveryQuestion::ask()
{
    // Cleared for each run, so that an earlier Escape does not decide a later answer.
    putOff = false;
    exec();
    if (putOff || !clickedButton())
        return Answer::AskAgain;
    if (clickedButton() == button(QMessageBox::Yes))
        return Answer::Recover;
    if (clickedButton() == button(QMessageBox::No))
        return Answer::Discard;
    // The note box ends here after OK: it has no Yes or No button, so button() gave null for both
    // and the clicked one matched neither.
    return Answer::AskAgain;
}

QString RecoveryQuestion::question(qsizetype documents)
{
    const QString program = QCoreApplication::applicationName();
    if (documents == 1)
        return QStringLiteral("%1 ended without saving 1 document. Recover it?").arg(program);
    return QStringLiteral("%1 ended without saving %2 documents. Recover them?").arg(program).arg(documents);
}

QString RecoveryQuestion::documentLine(const RecoveryStore::Claimed &claimed)
{
    const QString &path = claimed.copy.filePath;
    QString line = DocumentWindow::captionOf(path);
    if (!path.isEmpty())
        line += QStringLiteral(" in ") + QDir::toNativeSeparators(QFileInfo(path).absolutePath());
    // Only an outdated copy gets its time, as it lacks text typed later.
    if (claimed.outdated)
        line += QStringLiteral(" (holds the text as it was at %1)").arg(timeText(claimed.copy.takenAt));
    return line;
}

QString RecoveryQuestion::timeText(qint64 msecsSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

void RecoveryQuestion::keyPressEvent(QKeyEvent *event)
{
    // The box would take Escape for No.
    if (event->matches(QKeySequence::Cancel)) {
        // ask() ignores the result of exec() and looks at this flag, so it has to be set before
        // done() ends the box.
        putOff = true;
        done(QMessageBox::Cancel);
        return;
    }
    QMessageBox::keyPressEvent(event);
}

// A close that comes after a button was clicked leaves that answer standing; only one without a
// click puts the question off.
void RecoveryQuestion::closeEvent(QCloseEvent *event)
{
    // The box would take its close box for No too.
    if (!clickedButton())
        putOff = true;
    QMessageBox::closeEvent(event);
}
