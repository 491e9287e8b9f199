#include "editor/MdiEdit.h"

#include "app/ErrorBox.h"
#include "app/FormSet.h"
#include "editor/Editor.h"
#include "editor/TextFile.h"
#include "shell/MdiFrame.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileDialog>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QVBoxLayout>

const QString UntitledName = QStringLiteral("Untitled");
TEditForm *EditForm = nullptr;

namespace {

QAction *addItem(QMenu *menu, const char *name, const QString &caption, QKeySequence key)
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(key);
    return action;
}

QAction *addSeparator(QMenu *menu, const char *name)
{
    QAction *action = menu->addSeparator();
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

} // namespace

TEditForm::TEditForm(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("EditForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(450, 246);

    Editor = new ::Editor(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Editor);
    setFocusProxy(Editor);

    File1 = new QMenu(QStringLiteral("&File"), this);
    File1->setObjectName(QStringLiteral("File1"));
    New1 = addItem(File1, "New1", QStringLiteral("&New"), Qt::CTRL | Qt::Key_N);
    Open1 = addItem(File1, "Open1", QStringLiteral("&Open..."), Qt::CTRL | Qt::Key_O);
    Save1 = addItem(File1, "Save1", QStringLiteral("&Save"), Qt::CTRL | Qt::Key_S);
    SaveAs1 = addItem(File1, "SaveAs1", QStringLiteral("Save &As"), {});
    N5 = addSeparator(File1, "N5");
    Close1 = addItem(File1, "Close1", QStringLiteral("&Close"), Qt::Key_F2);
    N3 = addSeparator(File1, "N3");
    Exit1 = addItem(File1, "Exit1", QStringLiteral("E&xit"), Qt::Key_F12);

    connect(New1, &QAction::triggered, this, &TEditForm::New1Click);
    connect(Open1, &QAction::triggered, this, &TEditForm::Open1Click);
    connect(Save1, &QAction::triggered, this, &TEditForm::Save1Click);
    connect(SaveAs1, &QAction::triggered, this, &TEditForm::SaveAs1Click);
    connect(Close1, &QAction::triggered, this, &TEditForm::Close1Click);
    connect(Exit1, &QAction::triggered, this, &TEditForm::Exit1Click);

    FileName = UntitledName;
    setWindowTitle(FileName);
}

TEditForm *TEditForm::activeDocument()
{
    if (!FrameForm)
        return nullptr;
    QMdiSubWindow *sub = FrameForm->mdiArea()->currentSubWindow();
    return sub ? qobject_cast<TEditForm *>(sub->widget()) : nullptr;
}

QMdiSubWindow *TEditForm::subWindow() const
{
    return qobject_cast<QMdiSubWindow *>(parentWidget());
}

void TEditForm::LoadFile(const QString &path)
{
    FileName = path;
    TextFile::Decoded decoded = TextFile::decode(TextFile::read(path));
    format = decoded.format;
    Editor->setLineBreak(format.lineBreak);
    Editor->setContent(decoded.utf8);
    setWindowTitle(TextFile::fileNamePart(FileName));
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

bool TEditForm::save()
{
    if (FileName == UntitledName)
        return saveAs();
    TextFile::write(FileName, TextFile::encode(Editor->content().toByteArray(), format));
    Editor->setModified(false);
    return true;
}

bool TEditForm::saveAs()
{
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

void TEditForm::Close1Click()
{
    if (QMdiSubWindow *sub = subWindow())
        sub->close();
    else
        close();
}

void TEditForm::closeEvent(QCloseEvent *event)
{
    if (!queryClose()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

void TEditForm::FormClose()
{
    FrameForm->setToolbarEnabled(false);
}

void TEditForm::FormActivate()
{
    FrameForm->setToolbarEnabled(true);
}

void TEditForm::insertText(const QString &text)
{
    Editor->setSelText(text);
}

void TEditForm::focusEditor()
{
    FrameForm->activateWindow();
    if (QMdiSubWindow *sub = subWindow())
        FrameForm->mdiArea()->setActiveSubWindow(sub);
    Editor->setFocus();
}

void InsertIntoActiveDocument(const QString &text)
{
    TEditForm *document = TEditForm::activeDocument();
    if (!document)
        return;
    document->insertText(text);
    document->focusEditor();
}
