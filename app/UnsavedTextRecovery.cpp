#include "app/UnsavedTextRecovery.h"

#include "app/StoppedSaveQuestions.h"
#include "common/KavelError.h"
#include "core/RecoveryWriter.h"
#include "editor/DocumentWindow.h"
#include "shell/MainFrame.h"

#include <QCoreApplication>
#include <QMessageBox>

UnsavedTextRecovery::UnsavedTextRecovery(const QString &folder)
{
    try {
        store = std::make_unique<RecoveryStore>(folder);
        copyWriter = std::make_unique<RecoveryWriter>(*store);
    } catch (const KavelError &) {
        // Typing and saving go on as before; only the copies are missing.
        store.reset();
    }
}

UnsavedTextRecovery::~UnsavedTextRecovery()
{
    copyWriter.reset();
    store.reset();
}

QString UnsavedTextRecovery::question(qsizetype documents)
{
    const QString program = QCoreApplication::applicationName();
    if (documents == 1)
        return QStringLiteral("%1 ended without saving 1 document. Recover it?").arg(program);
    return QStringLiteral("%1 ended without saving %2 documents. Recover them?").arg(program).arg(documents);
}

QStringList UnsavedTextRecovery::keptCopyNotes()
{
    return StoppedSaveQuestions().notes();
}

void UnsavedTextRecovery::start(MainFrame &frame, const QStringList &notes)
{
    frame.setCopyWriter(copyWriter.get());
    const QList<RecoveryStore::Claimed> claimed = store ? store->claimed() : QList<RecoveryStore::Claimed>();
    const QStringList unreadable = store ? store->unreadable() : QStringList();
    if (store)
        store->forgetClaimed();
    QStringList detail;
    if (!unreadable.isEmpty())
        detail.append((unreadable.size() == 1 ? QStringLiteral("This copy could not be read back and was left where it is:\n")
                                              : QStringLiteral("These copies could not be read back and were left where they are:\n")) +
                      unreadable.join(u'\n'));
    detail.append(notes);
    // Only what Yes can open is counted; a copy that does not read back is named in the detail text,
    // alone in a note when nothing else is left.
    const qsizetype documents = claimed.size();
    if (documents == 0) {
        if (!detail.isEmpty()) {
            QMessageBox box(QMessageBox::Information, QCoreApplication::applicationName(),
                            QStringLiteral("%1 ended before it finished.").arg(QCoreApplication::applicationName()),
                            QMessageBox::Ok, &frame);
            box.setObjectName(QStringLiteral("RecoverNotes"));
            box.setInformativeText(detail.join(QStringLiteral("\n\n")));
            box.exec();
        }
        return;
    }
    QMessageBox box(QMessageBox::Question, QCoreApplication::applicationName(), question(documents),
                    QMessageBox::Yes | QMessageBox::No, &frame);
    box.setObjectName(QStringLiteral("RecoverPrompt"));
    box.setDefaultButton(QMessageBox::Yes);
    box.setInformativeText(detail.join(QStringLiteral("\n\n")));
    const bool recover = box.exec() == QMessageBox::Yes;
    for (const RecoveryStore::Claimed &copy : claimed) {
        if (!recover) {
            copyWriter->drop(copy.slot);
            continue;
        }
        frame.newDocument();
        if (DocumentWindow *document = frame.activeDocument())
            document->recover(copy.copy, copy.slot);
    }
}
