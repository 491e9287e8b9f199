#include "editor/DocumentWindow.h"

#include "common/ErrorBox.h"
#include "common/KavelError.h"
#include "core/Printing.h"
#include "core/TextFile.h"
#include "editor/CopyKeeper.h"
#include "editor/Editor.h"
#include "editor/PrinterCanvas.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QScopeGuard>
#include <QResizeEvent>

namespace {

// The caption of a document that has no file yet.
const QString untitled = QStringLiteral("Untitled");

} // namespace

DocumentWindow::DocumentWindow(const Shared &shared, QWidget *parent)
    : QWidget(parent), chooseSaveName(shared.chooseSaveName), printer(shared.printer), copyWriter(shared.copyWriter),
      file(shared.ownSaves)
{
    setObjectName(QStringLiteral("EditForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(450, 246);

    // Without a layout of its own, which would hold nothing but the text.
    textEditor = new ::Editor(this);
    setFocusProxy(textEditor);

    setWindowTitle(untitled);
    if (copyWriter)
        keeper = std::make_unique<CopyKeeper>(*this, *copyWriter);
}

// The keeper goes first, while the text is still there.
DocumentWindow::~DocumentWindow() = default;

QMdiSubWindow *DocumentWindow::subWindow() const
{
    return qobject_cast<QMdiSubWindow *>(parentWidget());
}

void DocumentWindow::loadFile(const QString &filePath)
{
    textEditor->showBusyFor(QFileInfo(filePath).size());
    TextDocument::LoadResult loaded;
    readIn([&](TextSink &text) {
        loaded = file.load(filePath, text);
        // Nothing of a text that could not be read in full is shown.
        if (!loaded.loaded())
            text.clear();
    });
    if (!loaded.loaded())
        throw *loaded.error;
    textEditor->setLineBreak(file.format().lineBreak);
    setWindowTitle(file.fileName());
    textEditor->setUnsavedChanges(false);
}

void DocumentWindow::readIn(const std::function<void(TextSink &)> &read)
{
    // A text coming in is no edit to keep: the keeper, which would take its pieces as edits (a
    // file's pieces cost as much again as reading it), is made again once the text is in, whether
    // all of it came or not.
    keeper.reset();
    const auto keepAgain = qScopeGuard([this] {
        if (copyWriter)
            keeper = std::make_unique<CopyKeeper>(*this, *copyWriter);
    });
    textEditor->load(read);
}

QString DocumentWindow::captionOf(const QString &filePath)
{
    return filePath.isEmpty() ? untitled : TextFile::fileNamePart(filePath);
}

void DocumentWindow::recover(DocumentCopy copy, int slot)
{
    QByteArray text = std::exchange(copy.utf8, {});
    recover(copy, slot, [&text](TextSink &sink) {
        sink.expect(text.size());
        sink.append(text);
        // Let go once the control holds it, before the control lays it out.
        text = QByteArray();
    });
}

void DocumentWindow::recover(const DocumentCopy &copy, int slot, const std::function<void(TextSink &)> &read)
{
    file.recover(copy);
    textEditor->setLineBreak(file.format().lineBreak);
    readIn(read);
    CopyKeeper::showView(*textEditor, copy.view);
    // Named after the file that Save writes to, whatever else the copy says.
    setWindowTitle(captionOf(file.path()));
    textEditor->setUnsavedChanges(true);
    if (keeper)
        keeper->adopt(slot);
}

void DocumentWindow::save()
{
    guarded([this] { saveText(); });
}

void DocumentWindow::saveAs()
{
    guarded([this] { saveTextAs(); });
}

bool DocumentWindow::confirm(const char *name, const QString &question, int preferredButton)
{
    QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(), question,
                    QMessageBox::Yes | QMessageBox::No, window());
    box.setObjectName(QString::fromLatin1(name));
    box.setDefaultButton(QMessageBox::StandardButton(preferredButton));
    return box.exec() == QMessageBox::Yes;
}

bool DocumentWindow::saveText()
{
    if (file.path().isEmpty())
        return saveTextAs();
    // Each question the save raises is asked once, in the order the document tells them.
    TextDocument::Consent consent;
    for (;;) {
        TextDocument::SaveResult result = file.save(textEditor->content(), consent);
        switch (result.outcome) {
        case TextDocument::SaveResult::Outcome::Saved:
            textEditor->setUnsavedChanges(false);
            if (!result.note.isEmpty()) {
                QMessageBox note(QMessageBox::Information, QCoreApplication::applicationName(),
                                 QStringLiteral("%1 was saved.").arg(caption()), QMessageBox::Ok, window());
                note.setObjectName(QStringLiteral("SaveNote"));
                note.setInformativeText(result.note);
                note.exec();
            }
            return true;
        case TextDocument::SaveResult::Outcome::ChangedByAnotherProgram:
            if (!confirm("OverwritePrompt",
                         QStringLiteral("%1 was changed by another program. Overwrite it?").arg(caption()),
                         QMessageBox::No))
                return false;
            consent.overwriteOtherChanges = true;
            break;
        case TextDocument::SaveResult::Outcome::NeedsUtf8:
            // The page's encoding is not changed without a word.
            if (!confirm("Utf8Prompt",
                         QStringLiteral("%1 holds characters that Windows-1252 cannot store. Save it as UTF-8?")
                             .arg(caption()),
                         QMessageBox::Yes))
                return false;
            consent.saveAsUtf8 = true;
            break;
        case TextDocument::SaveResult::Outcome::Failed:
            ErrorBox::show(result.error->message(), result.error->detail());
            return false;
        }
        // Saves again with the user's answer.
    }
}

bool DocumentWindow::saveTextAs()
{
    const QFileInfo current(file.path());
    const QString chosen = file.path().isEmpty() ? chooseSaveName({}, untitled)
                                                 : chooseSaveName(current.absolutePath(), current.fileName());
    if (chosen.isEmpty())
        return false;
    // The document takes the chosen name before it is written: a save that fails or is declined leaves
    // it named so, its text unsaved, and the next Save tries that name again.
    file.rename(chosen);
    setWindowTitle(file.fileName());
    if (keeper)
        keeper->describedAnew();
    return saveText();
}

bool DocumentWindow::queryClose()
{
    if (!textEditor->hasUnsavedChanges())
        return true;
    if (QMdiSubWindow *sub = subWindow(); sub && sub->mdiArea())
        sub->mdiArea()->setActiveSubWindow(sub);
    QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(),
                    QStringLiteral("Save changes to %1?").arg(caption()),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, window());
    box.setObjectName(QStringLiteral("SavePrompt"));
    switch (box.exec()) {
    case QMessageBox::Yes: {
        bool saved = false;
        guarded([&] { saved = saveText(); });
        return saved;
    }
    case QMessageBox::No:
        if (keeper)
            keeper->discard();
        return true;
    default:
        return false;
    }
}

void DocumentWindow::closeDocument()
{
    if (QMdiSubWindow *sub = subWindow())
        sub->close();
    else
        close();
}

QSize DocumentWindow::sizeHint() const
{
    return textEditor->sizeHint();
}

QSize DocumentWindow::minimumSizeHint() const
{
    return textEditor->minimumSizeHint();
}

bool DocumentWindow::event(QEvent *event)
{
    // The text's sizes changed: so did the window's.
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::event(event);
}

void DocumentWindow::resizeEvent(QResizeEvent *event)
{
    textEditor->setGeometry(rect());
    QWidget::resizeEvent(event);
}

void DocumentWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::WindowTitleChange)
        textEditor->setAccessibleName(windowTitle());
    QWidget::changeEvent(event);
}

void DocumentWindow::closeEvent(QCloseEvent *event)
{
    if (!queryClose()) {
        event->ignore();
        return;
    }
    event->accept();
}

namespace {

// Keeps a control of the platform's print dialog hidden, however often the dialog shows it again.
class KeepHidden : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ShowToParent)
            static_cast<QWidget *>(watched)->hide();
        return false;
    }
};

} // namespace

void DocumentWindow::print()
{
    guarded([this] {
        QPrinter &printer = this->printer();
        QPrintDialog dialog(&printer, this);
        dialog.setObjectName(QStringLiteral("PrintDialog1"));
        // Printing to a file stays offered: without a print server it is the only printer there is.
        dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintCollateCopies |
                          QAbstractPrintDialog::PrintShowPageSize);
        // The job prints every page, first to last: the dialog shows its page range and its reverse
        // order even without the options that ask for them, and both would be ignored.
        auto *keepHidden = new KeepHidden(&dialog);
        for (const char *offered : {"gbPrintRange", "reverse"}) {
            if (auto *control = dialog.findChild<QWidget *>(QString::fromLatin1(offered))) {
                control->hide();
                control->installEventFilter(keepHidden);
            }
        }
        if (dialog.exec() != QDialog::Accepted)
            return;
        const int copies = std::max(1, printer.copyCount());
        const bool collate = printer.collateCopies();
        // The pages are repeated here; the device is told one copy, or it would repeat them again.
        // The dialog offers the user's count again next time.
        printer.setCopyCount(1);
        const auto restore = qScopeGuard([&] { printer.setCopyCount(copies); });
        PrinterCanvas target(printer, this);
        const Printing::Lines lines {[this] { return textEditor->lineCount(); },
                                     [this](qsizetype i) { return textEditor->lineText(i); }};
        // A job the user cancelled has gone without a word.
        Printing::print(target, lines, copies, collate, caption());
    });
}

void DocumentWindow::printSetup()
{
    QPageSetupDialog dialog(&printer(), this);
    dialog.setObjectName(QStringLiteral("PrinterSetupDialog1"));
    dialog.exec();
}

FindReplaceDialog *DocumentWindow::dialog(FindReplaceDialog::Kind kind)
{
    FindReplaceDialog *&made = kind == FindReplaceDialog::Kind::Find ? findDialog : replaceDialog;
    if (made)
        return made;
    made = new FindReplaceDialog(kind, this);
    connect(made, &FindReplaceDialog::find, this, &DocumentWindow::findNext);
    connect(made, &FindReplaceDialog::replace, this, [this](FindReplaceDialog *d) { replace(d, false); });
    connect(made, &FindReplaceDialog::replaceAll, this, [this](FindReplaceDialog *d) { replace(d, true); });
    return made;
}

void DocumentWindow::showFind()
{
    dialog(FindReplaceDialog::Kind::Find)->bringUp();
}

void DocumentWindow::showReplace()
{
    dialog(FindReplaceDialog::Kind::Replace)->bringUp();
}

void DocumentWindow::findNext(FindReplaceDialog *dialog)
{
    // Nothing found: nothing happens at all, the selection stays.
    textEditor->findNext(dialog->findText().toUtf8(), dialog->options());
}

void DocumentWindow::replace(FindReplaceDialog *dialog, bool all)
{
    if (all) {
        textEditor->showBusyFor(textEditor->length());
        textEditor->replaceAll(dialog->findText().toUtf8(), dialog->replaceText().toUtf8(), dialog->options());
    } else if (textEditor->selLength() > 0) {
        textEditor->setSelText(dialog->replaceText());
    }
}

void DocumentWindow::insertText(const QString &text)
{
    textEditor->setSelText(text);
}

void DocumentWindow::focusEditor()
{
    window()->activateWindow();
    if (QMdiSubWindow *sub = subWindow(); sub && sub->mdiArea())
        sub->mdiArea()->setActiveSubWindow(sub);
    textEditor->setFocus();
}
