/*
 * Turns the records of saves that were stopped midway into notes and questions for the user, and
 * carries out the answers. sortOut() opens the state folder, collects the records in found and
 * returns notes for files that could not be removed. ask() later goes through the same list, skips
 * those and shows one box for each remaining record. The two share state and found without a lock,
 * so sortOut() must have finished before ask() begins.
 */
#include "app/StoppedSaveQuestions.h"

#include "common/ErrorBox.h"
#include "common/KavelError.h"
#include "common/Widgets.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

using Kind = StoppedSaves::Left::Kind;

StoppedSaveQuestions::StoppedSaveQuestions(const QString &folder) : path(folder) {}

QStringList StoppedSaveQuestions::sortOut()
{
    try {
        state = std::make_unique<StateFolder>(path);
        // The folder stays open in the member because restore() and discard() in ask() work on it.
        found = StoppedSaves::sortOut(*state);
    } catch (const KavelError &) {
        // No state folder, no records: the saves could keep none there either.
        state.reset();
        // Both are emptied together: ask() dereferences state for each record it acts on, and with
        // no records its loop never gets there.
        found.clear();
    }
    QStringList notes;
    for (const StoppedSaves::Left &left : std::as_const(found))
        if (left.kind == Kind::CannotRemove)
            notes.append(note(left));
    return notes;
}

StoppedSaveQuestions::~StoppedSaveQuestions() = default;

QString StoppedSaveQuestions::question(const StoppedSaves::Left &left)
{
    // A restore that did not finish may have put part of the old text in the page.
    const QString stopped = left.contents.restoring
        ? QStringLiteral("A save of %1 was stopped before it finished, and putting its old text back did not finish "
                         "either: the file may hold part of its old text, and holds neither its old text whole nor all of the new "
                         "one.")
              .arg(left.page)
        : QStringLiteral("A save of %1 was stopped before it finished: the file holds neither its old text nor all of "
                         "the new one.").arg(left.page);
    switch (left.kind) {
    case Kind::PartlyWritten:
        // arg() applies to this literal alone, before the +, so a "%1" in the page's path, already
        // part of stopped, is not replaced by the copy's path.
        return stopped + QStringLiteral(" Its old text is kept whole in %1.").arg(left.file);
    case Kind::CopyGone:
        return stopped + QStringLiteral(" The copy of its old text is no longer in %1.").arg(left.file);
    case Kind::NewTextLeft:
        // Here the page itself was not touched, so the sentence about a half-written file is left
        // out.
        return QStringLiteral("A save of %1 was stopped before it finished: the file was not replaced, and the new "
                              "text is kept whole in %2.").arg(left.page, left.file);
    // ask() skips this kind; a direct call for it gets the note's wording instead of a question.
    case Kind::CannotRemove:
        break;
    }
    return note(left);
}

QString StoppedSaveQuestions::note(const StoppedSaves::Left &left)
{
    return QStringLiteral("%1, left by a save of %2, is no longer needed but could not be removed: %3.")
        .arg(left.file, left.page, left.why);
}

void StoppedSaveQuestions::ask(QWidget *parent)
{
    for (const StoppedSaves::Left &left : std::as_const(found)) {
        if (left.kind == Kind::CannotRemove)
            continue;
        QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(), question(left), QMessageBox::NoButton,
                        parent);
        box.setObjectName(QStringLiteral("StoppedSavePrompt"));
        Widgets::markPutOffByClosing(&box);
        QPushButton *restore = nullptr;
        QPushButton *keep = nullptr;
        // Only this kind still has a whole copy of the old text to put back; for the others
        // restore stays null and the box has no such button.
        if (left.kind == Kind::PartlyWritten) {
            restore = box.addButton(QStringLiteral("Restore the Old Text"), QMessageBox::AcceptRole);
            restore->setObjectName(QStringLiteral("RestoreOldText"));
            box.setInformativeText(QStringLiteral("Restore the Old Text puts the copy back in place of what the file "
                                                  "holds now; Keep the File as It Is removes the copy."));
        }
        // One button serves two outcomes, both ending in discard(): for NewTextLeft it gives up
        // the new text, which is why its label differs, and otherwise it accepts the page as it
        // stands.
        keep = box.addButton(left.kind == Kind::NewTextLeft ? QStringLiteral("Remove the New Text")
                                                            : QStringLiteral("Keep the File as It Is"),
                             QMessageBox::DestructiveRole);
        keep->setObjectName(QStringLiteral("KeepFileAsItIs"));
        QPushButton *later = box.addButton(QStringLiteral("Ask Again Later"), QMessageBox::RejectRole);
        later->setObjectName(QStringLiteral("AskAgainLater"));
        box.setDefaultButton(later);
        // Escape and the close box then count as a click on this button, which neither branch
        // below acts on, so the record is left for the next start.
        box.setEscapeButton(later);
        box.exec();
        if (box.clickedButton() == restore)
            guarded([&] { StoppedSaves::restore(*state, left); });
        else if (box.clickedButton() == keep)
            guarded([&] { StoppedSaves::discard(*state, left); });
    }
}
