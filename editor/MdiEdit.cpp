/*
 * Implements one document window of a multi-document text editor: an Editor widget filling the
 * form, with its File, Edit and popup menus and the find and replace dialogs. Menu actions arrive
 * in small click handlers that pass the work to the Editor, to the FrameForm shared by the
 * documents, or to helpers for files, searching, printing and tag commands. FileName, the text
 * format and the Editor's modified mark tie loading, saving and closing together: a load sets
 * them, a save uses them, and a close asks the user only while the mark is set. Code outside the
 * form reaches the current document through activeDocument().
 */
#include "editor/MdiEdit.h"

#include "app/ErrorBox.h"
#include "app/FormSet.h"
#include "app/Widgets.h"
#include "editor/Editor.h"
#include "editor/FindReplace.h"
#include "editor/FindReplaceDialog.h"
#include "editor/PrinterTarget.h"
#include "editor/Printing.h"
#include "editor/TagCommands.h"
#include "editor/TextFile.h"
#include "shell/MdiFrame.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHash>
#include <QMimeData>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QScopeGuard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QVBoxLayout>

// Doubles as the marker for a document that has no file yet: save() and saveAs() compare FileName
// with it to decide whether a path must be asked for.
const QString UntitledName = QStringLiteral("Untitled");
TEditForm *EditForm = nullptr;

using Widgets::menuItem;
using Widgets::menuSeparator;

// The Editor has to exist before the menus are built, because buildEditMenu() and buildPopupMenu()
// connect to it and read its selection. The form deletes itself once a close is accepted, so no
// pointer to it may be used after that.
TEditForm::TEditForm(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("EditForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(450, 246);

    // The member hides the class of the same name inside this scope, hence the leading colons.
    Editor = new ::Editor(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Editor);
    setFocusProxy(Editor);

    File1 = new QMenu(QStringLiteral("&File"), this);
    File1->setObjectName(QStringLiteral("File1"));
    New1 = menuItem(File1, "New1", QStringLiteral("&New"), Qt::CTRL | Qt::Key_N);
    Open1 = menuItem(File1, "Open1", QStringLiteral("&Open..."), Qt::CTRL | Qt::Key_O);
    Save1 = menuItem(File1, "Save1", QStringLiteral("&Save"), Qt::CTRL | Qt::Key_S);
    SaveAs1 = menuItem(File1, "SaveAs1", QStringLiteral("Save &As"), {});
    N5 = menuSeparator(File1, "N5");
    Close1 = menuItem(File1, "Close1", QStringLiteral("&Close"), Qt::Key_F2);
    N2 = menuSeparator(File1, "N2");
    Print1 = menuItem(File1, "Print1", QStringLiteral("&Print"), Qt::CTRL | Qt::Key_P);
    PrintSetup1 = menuItem(File1, "PrintSetup1", QStringLiteral("P&rint Setup"), {});
    N3 = menuSeparator(File1, "N3");
    Exit1 = menuItem(File1, "Exit1", QStringLiteral("E&xit"), Qt::Key_F12);

    connect(New1, &QAction::triggered, this, &TEditForm::New1Click);
    connect(Open1, &QAction::triggered, this, &TEditForm::Open1Click);
    connect(Save1, &QAction::triggered, this, &TEditForm::Save1Click);
    connect(SaveAs1, &QAction::triggered, this, &TEditForm::SaveAs1Click);
    connect(Close1, &QAction::triggered, this, &TEditForm::Close1Click);
    connect(Exit1, &QAction::triggered, this, &TEditForm::Exit1Click);
    connect(Print1, &QAction::triggered, this, &TEditForm::Print1Click);
    connect(PrintSetup1, &QAction::triggered, this, &TEditForm::PrintSetup1Click);

    buildEditMenu();
    buildPopupMenu();

    FileName = UntitledName;
    setWindowTitle(FileName);
}

// Ends with a direct call of Edit1Click(), since none of the signals connected to it need have
// fired by the time the first shortcut is pressed.
void TEditForm::buildEditMenu()
{
    Edit1 = new QMenu(QStringLiteral("&Edit"), this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Undo1 = menuItem(Edit1, "Undo1", QStringLiteral("&Undo"), Qt::CTRL | Qt::Key_Z);
    N6 = menuSeparator(Edit1, "N6");
    Cut1 = menuItem(Edit1, "Cut1", QStringLiteral("Cu&t"), Qt::CTRL | Qt::Key_X);
    Copy1 = menuItem(Edit1, "Copy1", QStringLiteral("&Copy"), Qt::CTRL | Qt::Key_C);
    Paste1 = menuItem(Edit1, "Paste1", QStringLiteral("&Paste"), Qt::CTRL | Qt::Key_V);
    Delete1 = menuItem(Edit1, "Delete1", QStringLiteral("De&lete"), Qt::CTRL | Qt::Key_Delete);
    N1 = menuSeparator(Edit1, "N1");
    SelectAll1 = menuItem(Edit1, "SelectAll1", QStringLiteral("Select &All"), Qt::CTRL | Qt::Key_A);
    N4 = menuSeparator(Edit1, "N4");
    Find1 = menuItem(Edit1, "Find1", QStringLiteral("&Find..."), Qt::Key_F3);
    Search1 = menuItem(Edit1, "Search1", QStringLiteral("&Replace..."), {});
    connect(Find1, &QAction::triggered, this, &TEditForm::Find1Click);
    connect(Search1, &QAction::triggered, this, &TEditForm::Search1Click);

    FindDialog1 = new FindReplaceDialog(FindReplaceDialog::Kind::Find, this);
    ReplaceDialog1 = new FindReplaceDialog(FindReplaceDialog::Kind::Replace, this);
    // Both dialogs search through one handler, which gets the dialog as its argument and so reads
    // the text and options from the one that asked.
    for (FindReplaceDialog *dialog : {FindDialog1, ReplaceDialog1})
        connect(dialog, &FindReplaceDialog::find, this, &TEditForm::FindDialog1Find);
    connect(ReplaceDialog1, &FindReplaceDialog::replace, this,
            [this](FindReplaceDialog *d) { ReplaceDialog1Replace(d, false); });
    connect(ReplaceDialog1, &FindReplaceDialog::replaceAll, this,
            [this](FindReplaceDialog *d) { ReplaceDialog1Replace(d, true); });

    connect(Undo1, &QAction::triggered, this, &TEditForm::Undo1Click);
    connect(Cut1, &QAction::triggered, this, &TEditForm::Cut1Click);
    connect(Copy1, &QAction::triggered, this, &TEditForm::Copy1Click);
    connect(Paste1, &QAction::triggered, this, &TEditForm::Paste1Click);
    connect(Delete1, &QAction::triggered, this, &TEditForm::Delete1Click);
    connect(SelectAll1, &QAction::triggered, this, &TEditForm::SelectAll1Click);

    // The items' states are kept current, so that a shortcut always meets the right one.
    connect(Edit1, &QMenu::aboutToShow, this, &TEditForm::Edit1Click);
    connect(Editor, &QsciScintilla::selectionChanged, this, &TEditForm::Edit1Click);
    // The clipboard outlives the form; with the form as receiver, Qt drops the connection when the
    // form is deleted.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &TEditForm::Edit1Click);
    Edit1Click();
}

// Builds the submenus first and keeps them by name, then files each command of the table under its
// submenu or at the top level. A submenu named by a command must be among TagCommands::submenus(),
// as the lookup would otherwise give a null menu to add to.
void TEditForm::buildPopupMenu()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    QHash<QString, QMenu *> submenus;
    for (const TagSubmenu &sub : TagCommands::submenus()) {
        QMenu *menu = PopupMenu1->addMenu(QString::fromLatin1(sub.caption));
        menu->setObjectName(QString::fromLatin1(sub.name));
        menu->menuAction()->setObjectName(QString::fromLatin1(sub.name));
        submenus.insert(menu->objectName(), menu);
    }
    // Commands without a submenu are each inserted just before this action, so they stand above
    // all submenus and keep the table's order: A, then B, gives A, B, submenus. It needs at least
    // one submenu to exist.
    QAction *firstSubmenu = PopupMenu1->actions().constFirst();
    for (const TagCommand &command : TagCommands::table()) {
        auto *action = new QAction(QString::fromLatin1(command.caption), this);
        action->setObjectName(QString::fromLatin1(command.item));
        if (command.submenu) {
            submenus.value(QString::fromLatin1(command.submenu))->addAction(action);
        } else {
            PopupMenu1->insertAction(firstSubmenu, action);
        }
        if (command.key.key() != Qt::Key_unknown) {
            action->setShortcut(command.key);
            // The function keys act while the Editor has the focus, without the menu showing.
            action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            // The shortcut context is reckoned from the widgets an action was added to, so being
            // in the popup menu alone would not tie the key to the Editor's focus.
            Editor->addAction(action);
        }
        // The lambda holds a reference to the table's entry, not a copy, so the table has to stay
        // in place for as long as the action lives.
        connect(action, &QAction::triggered, this, [this, &command] { TagCommands::run(command, *Editor); });
    }
    Editor->setContextMenuPolicy(Qt::DefaultContextMenu);
    connect(Editor, &Editor::popupRequested, PopupMenu1, [this](const QPoint &at) { PopupMenu1->popup(at); });
}

// Sets which Edit items can act now. A disabled action ignores its shortcut as well, so stale
// states here would block or allow keys wrongly. Undo and Select All are left alone and stay
// enabled.
void TEditForm::Edit1Click()
{
    // The clipboard may have no data object at all, so the pointer is tested before it is asked
    // for text.
    Paste1->setEnabled(QGuiApplication::clipboard()->mimeData() &&
                       QGuiApplication::clipboard()->mimeData()->hasText());
    const bool selected = Editor->selLength() > 0;
    Cut1->setEnabled(selected);
    Copy1->setEnabled(selected);
    Delete1->setEnabled(selected);
}

void TEditForm::Undo1Click()
{
    Editor->undo();
}

void TEditForm::Cut1Click()
{
    Editor->cut();
}

void TEditForm::Copy1Click()
{
    Editor->copy();
}

void TEditForm::Paste1Click()
{
    Editor->paste();
}

void TEditForm::Delete1Click()
{
    Editor->removeSelectedText();
}

void TEditForm::SelectAll1Click()
{
    Editor->selectAll();
}

// Gives null when there is no frame, no current subwindow, or one that holds some other kind of
// widget. The current subwindow, unlike the active one, is still reported while another
// application has the focus.
TEditForm *TEditForm::activeDocument()
{
    if (!FrameForm)
        return nullptr;
    QMdiSubWindow *sub = FrameForm->mdiArea()->currentSubWindow();
    return sub ? qobject_cast<TEditForm *>(sub->widget()) : nullptr;
}

// Null while the form is not placed directly in an MDI subwindow; callers test for that.
QMdiSubWindow *TEditForm::subWindow() const
{
    return qobject_cast<QMdiSubWindow *>(parentWidget());
}

void TEditForm::LoadFile(const QString &path)
{
    FileName = path;
    // Takes the file's size in bytes, before the reading starts.
    Editor->showBusyFor(QFileInfo(path).size());
    TextFile::Decoded decoded = TextFile::decode(TextFile::read(path));
    // Kept for save(), which hands it back to TextFile so that the file is written in the format
    // it was read in. It is copied out before the text is moved from decoded.
    format = decoded.format;
    Editor->setLineBreak(format.lineBreak);
    Editor->setContent(std::move(decoded.utf8));
    setWindowTitle(TextFile::fileNamePart(FileName));
    // Comes after setContent(), so that filling the Editor does not leave a freshly loaded
    // document marked as changed.
    Editor->setModified(false);
}

void TEditForm::New1Click()
{
    FrameForm->New1Click();
}

void TEditForm::Open1Click()
{
    FrameForm->Open1Click();
}

void TEditForm::Exit1Click()
{
    FrameForm->Exit1Click();
}

void TEditForm::Save1Click()
{
    guarded([this] { save(); });
}

void TEditForm::SaveAs1Click()
{
    guarded([this] { saveAs(); });
}

// Returns false when the user gives up the file dialog. The modified mark is cleared only after
// TextFile::save() has returned, so an exception from it leaves the document marked as changed.
bool TEditForm::save()
{
    if (FileName == UntitledName)
        return saveAs();
    TextFile::save(FileName, Editor->content(), format);
    Editor->setModified(false);
    return true;
}

// Asks for a path, adopts it and goes back to save(). The two call each other, but this ends
// there: the dialog returns absolute paths, which never equal UntitledName.
bool TEditForm::saveAs()
{
    // The dialog belongs to the frame and keeps its state between uses, so the name is set each
    // time. For /tmp/a/b.txt it opens in /tmp/a with b.txt selected; an untitled document leaves
    // the directory as it was.
    QFileDialog *dialog = FrameForm->SaveFileDialog;
    if (FileName == UntitledName) {
        dialog->selectFile(FileName);
    } else {
        dialog->setDirectory(QFileInfo(FileName).absolutePath());
        dialog->selectFile(QFileInfo(FileName).fileName());
    }
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return false;
    FileName = dialog->selectedFiles().constFirst();
    setWindowTitle(TextFile::fileNamePart(FileName));
    return save();
}

// Returns true if the form may close: nothing changed, the user chose No, or Yes led to a
// completed save. Cancel, or dismissing the box, returns false. The document is brought to the
// front first, so the user sees which one is meant.
bool TEditForm::queryClose()
{
    if (!Editor->modified())
        return true;
    if (QMdiSubWindow *sub = subWindow())
        FrameForm->mdiArea()->setActiveSubWindow(sub);
    QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(),
                    QStringLiteral("Save changes to %1?").arg(caption()),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, FrameForm);
    box.setObjectName(QStringLiteral("SavePrompt"));
    switch (box.exec()) {
    case QMessageBox::Yes: {
        // Stays false unless save() returns true, so a cancelled dialog or a save that ends in an
        // error keeps the document open.
        bool saved = false;
        guarded([&] { saved = save(); });
        return saved;
    }
    case QMessageBox::No:
        return true;
    default:
        return false;
    }
}

// Closes the subwindow where there is one, as closing only the form would leave its frame to deal
// with. The subwindow closes its inner widget in turn, so closeEvent() still gets to ask about
// changes.
void TEditForm::Close1Click()
{
    if (QMdiSubWindow *sub = subWindow())
        sub->close();
    else
        close();
}

// Ignoring the event keeps the form alive; accepting it leads to its deletion. FormClose()
// therefore runs only once the close is certain.
void TEditForm::closeEvent(QCloseEvent *event)
{
    if (!queryClose()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

// Switches off the toolbar that the documents share; FormActivate() is the counterpart that
// switches it on again.
void TEditForm::FormClose()
{
    FrameForm->setToolbarEnabled(false);
}

void TEditForm::FormActivate()
{
    FrameForm->setToolbarEnabled(true);
}

void TEditForm::Print1Click()
{
    guarded([this] {
        QPrinter &printer = Printing::printer();
        QPrintDialog dialog(&printer, this);
        dialog.setObjectName(QStringLiteral("PrintDialog1"));
        // Printing to a file stays offered: without a print server it is the only printer there is.
        dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintCollateCopies |
                          QAbstractPrintDialog::PrintShowPageSize);
        if (dialog.exec() != QDialog::Accepted)
            return;
        const int copies = std::max(1, printer.copyCount());
        const bool collate = printer.collateCopies();
        // The pages are repeated here; the device is told one copy, or it would repeat them again.
        // The dialog offers the user's count again next time.
        printer.setCopyCount(1);
        // With 3 copies asked for, the printer is set to 1, Printing::print() gets the 3, and the
        // guard puts 3 back even if printing throws. Being declared before target, it runs after
        // target is destroyed.
        const auto restore = qScopeGuard([&] { printer.setCopyCount(copies); });
        PrinterTarget target(printer);
        // Lines are fetched by index through these callbacks, so the text must not change while it
        // prints.
        const Printing::Lines lines {[this] { return Editor->lineCount(); },
                                     [this](qsizetype i) { return Editor->lineText(i); }};
        Printing::print(target, lines, copies, collate, caption());
    });
}

// The dialog writes accepted settings into the printer object itself, so its result needs no
// handling; Print1Click() takes its printer from the same function.
void TEditForm::PrintSetup1Click()
{
    QPageSetupDialog dialog(&Printing::printer(), this);
    dialog.setObjectName(QStringLiteral("PrinterSetupDialog1"));
    dialog.exec();
}

void TEditForm::Find1Click()
{
    FindDialog1->execute();
}

void TEditForm::Search1Click()
{
    ReplaceDialog1->execute();
}

void TEditForm::FindDialog1Find(FindReplaceDialog *dialog)
{
    const FindReplace::Match match = FindReplace::findNext(*Editor, dialog->findText().toUtf8(), dialog->options());
    // Nothing found: nothing happens at all, the selection stays.
    if (match.found())
        Editor->select(match.start, match.end - match.start);
}

// A single replace acts on whatever is selected, without searching or comparing it with the find
// text; with no selection it does nothing. Replacing all goes through the text by the dialog's
// options instead.
void TEditForm::ReplaceDialog1Replace(FindReplaceDialog *dialog, bool all)
{
    if (all) {
        Editor->showBusyFor(Editor->length());
        FindReplace::replaceAll(*Editor, dialog->findText().toUtf8(), dialog->replaceText().toUtf8(), dialog->options());
    } else if (Editor->selLength() > 0) {
        Editor->setSelText(dialog->replaceText());
    }
}

void TEditForm::insertText(const QString &text)
{
    Editor->setSelText(text);
}

// Works from the outside in: the frame, the subwindow, then the Editor. Activating a window can
// move the focus by itself, so setFocus() has to come last.
void TEditForm::focusEditor()
{
    FrameForm->activateWindow();
    if (QMdiSubWindow *sub = subWindow())
        FrameForm->mdiArea()->setActiveSubWindow(sub);
    Editor->setFocus();
}

// Does nothing without a current document. The focus moves to the Editor afterwards, so the user
// can type on from the inserted text.
void InsertIntoActiveDocument(const QString &text)
{
    TEditForm *document = TEditForm::activeDocument();
    if (!document)
        return;
    document->insertText(text);
    document->focusEditor();
}
