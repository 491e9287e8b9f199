/*
 * Builds the main frame and runs the program's document windows from it. Menu actions and toolbar
 * buttons are wired to the slots here, and both New and Open make their document through
 * addDocument, which places it in the MDI area. The area's activation signal tells a document that
 * it has become active and has the menu bar refilled to suit. Both file dialogs run through
 * runFileDialog, each with a memory of its own for what to offer next time. Closing asks the
 * documents first, and the asking and closeWaiting flags keep a close request from outside from
 * starting a second round.
 */
#include "shell/MdiFrame.h"

#include "app/ErrorBox.h"
#include "app/FormSet.h"
#include "app/Widgets.h"
#include "editor/KeyTable.h"
#include "editor/MdiEdit.h"
#include "helpers/ColoursForm.h"
#include "helpers/FrameHelperForm.h"
#include "helpers/ImageHelper.h"
#include "helpers/LinkHelper.h"
#include "helpers/TextHelper.h"
#include "shell/AboutBox.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

const QString TFrameForm::basicPage = QStringLiteral(
    "<HTML>\n<HEAD>\n<TITLE> </TITLE>\n</HEAD>\n<BODY BGCOLOR=\"\" TEXT=\"\" LINK=\"\" VLINK=\"\">\n\n</BODY>\n</HTML>");

namespace {

// The chosen entry is remembered by its full text and selected again by that text, so the entries
// serve as keys as well as labels.
const QStringList fileFilters = {
    QStringLiteral("HTML Files (*.htm)"),
    QStringLiteral("Text Files (*.txt)"),
    QStringLiteral("All Files (*.*)"),
};

// The owner deletes the menu in the end, but the menu shows nowhere until updateMenus puts it on
// the bar.
QMenu *addMenu(QWidget *owner, const char *name, const QString &caption)
{
    auto *menu = new QMenu(caption, owner);
    menu->setObjectName(QString::fromLatin1(name));
    return menu;
}

} // namespace

TFrameForm::TFrameForm(QWidget *parent) : QMainWindow(parent)
{
    using namespace Widgets;
    setObjectName(QStringLiteral("FrameForm"));
    setWindowTitle(QStringLiteral("Kavel Pad"));

    File1 = addMenu(this, "File1", QStringLiteral("&File"));
    New1 = menuItem(File1, "New1", QStringLiteral("&New"));
    Open1 = menuItem(File1, "Open1", QStringLiteral("&Open..."));
    N1 = menuSeparator(File1, "N1");
    Exit1 = menuItem(File1, "Exit1", QStringLiteral("E&xit"));
    Window1 = addMenu(this, "Window1", QStringLiteral("&Window"));
    Tile1 = menuItem(Window1, "Tile1", QStringLiteral("&Tile"));
    Cascade1 = menuItem(Window1, "Cascade1", QStringLiteral("&Cascade"));
    ArrangeIcons1 = menuItem(Window1, "ArrangeIcons1", QStringLiteral("&Arrange Icons"));
    About1 = addMenu(this, "About1", QStringLiteral("&About"));
    About2 = menuItem(About1, "About2", QStringLiteral("&About"));
    // Called once the items exist, since it is given only the menus that hold them.
    KeyTable::applyShortcuts({File1, Window1, About1});

    connect(New1, &QAction::triggered, this, &TFrameForm::New1Click);
    connect(Open1, &QAction::triggered, this, &TFrameForm::Open1Click);
    connect(Exit1, &QAction::triggered, this, &TFrameForm::Exit1Click);
    connect(Tile1, &QAction::triggered, this, &TFrameForm::Tile1Click);
    connect(Cascade1, &QAction::triggered, this, &TFrameForm::Cascade1Click);
    connect(ArrangeIcons1, &QAction::triggered, this, &TFrameForm::ArrangeIcons1Click);
    // The list of documents is rebuilt each time the menu opens, so nothing has to follow title
    // changes in between.
    connect(Window1, &QMenu::aboutToShow, this, &TFrameForm::fillWindowMenu);

    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    Panel1 = new QFrame(central);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setFixedHeight(scaled(33));
    auto *row = new QHBoxLayout(Panel1);
    row->setContentsMargins(scaled(6), scaled(4), scaled(6), scaled(3));
    row->setSpacing(scaled(4));
    // The first field is a reference to the member pointer, so the loop below fills SpeedButton1
    // to SpeedButton6 themselves and not copies. The connections further down need those pointers
    // set.
    struct Button { QToolButton *&button; const char *name; const char *caption; const char *hint; int width; };
    const Button buttons[] = {
        {SpeedButton1, "SpeedButton1", "W", "Basic Web Page Code", 25},
        {SpeedButton2, "SpeedButton2", "F", "Frame Helper", 26},
        {SpeedButton3, "SpeedButton3", "I", "Image Helper", 25},
        {SpeedButton4, "SpeedButton4", "L", "Link Helper", 25},
        {SpeedButton5, "SpeedButton5", "T", "Text Helper", 26},
        {SpeedButton6, "SpeedButton6", "C", "Colour Helper", 25},
    };
    for (const Button &b : buttons) {
        b.button = new QToolButton(Panel1);
        b.button->setObjectName(QString::fromLatin1(b.name));
        b.button->setText(QString::fromLatin1(b.caption));
        b.button->setToolTip(QString::fromLatin1(b.hint));
        b.button->setFixedSize(scaled(b.width), scaled(26));
        // No document exists yet for the buttons to act on.
        b.button->setEnabled(false);
        row->addWidget(b.button);
    }
    // The stretch takes the spare width, which keeps the buttons together at the left.
    row->addStretch();
    connect(SpeedButton1, &QToolButton::clicked, this, &TFrameForm::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TFrameForm::SpeedButton2Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TFrameForm::SpeedButton3Click);
    connect(SpeedButton4, &QToolButton::clicked, this, &TFrameForm::SpeedButton4Click);
    connect(SpeedButton5, &QToolButton::clicked, this, &TFrameForm::SpeedButton5Click);
    connect(SpeedButton6, &QToolButton::clicked, this, &TFrameForm::SpeedButton6Click);
    connect(About2, &QAction::triggered, this, &TFrameForm::About2Click);

    area = new QMdiArea(central);
    area->setObjectName(QStringLiteral("mdiArea"));
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    column->addWidget(Panel1);
    column->addWidget(area, 1);
    setCentralWidget(central);
    // A context object: the area also reports a null window while it is being destroyed.
    connect(area, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *sub) {
        // A null window means that none is active. There is then no document to tell, but the
        // menus are still refreshed.
        if (sub)
            if (auto *document = qobject_cast<TEditForm *>(sub->widget()))
                document->FormActivate();
        updateMenus();
    });
    // No activation has been reported yet, so the bar gets its first menus here. This must come
    // before the resize below, which adds the bar's height to that of the window.
    updateMenus();

    resize(scaled(680), scaled(498) + menuBar()->sizeHint().height());
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TFrameForm::~TFrameForm()
{
    // The area reports its windows' going while the frame is half destroyed: nothing may answer.
    area->disconnect(this);
}

QList<QToolButton *> TFrameForm::speedButtons() const
{
    return {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4, SpeedButton5, SpeedButton6};
}

void TFrameForm::setToolbarEnabled(bool enabled)
{
    for (QToolButton *button : speedButtons())
        button->setEnabled(enabled);
}

// Empties the bar and fills it again: the active document's own menus, or File1 when there is
// none, then Window1 and About1. Removing an action from the bar does not delete its menu, so the
// same menus can be put back time after time.
void TFrameForm::updateMenus()
{
    QMenuBar *bar = menuBar();
    // The loop walks a copy of the list, so removing actions does not disturb it.
    for (QAction *action : bar->actions())
        bar->removeAction(action);
    if (TEditForm *document = TEditForm::activeDocument()) {
        for (QMenu *menu : document->menus())
            bar->addMenu(menu);
    } else {
        bar->addMenu(File1);
    }
    bar->addMenu(Window1);
    bar->addMenu(About1);
}

// Replaces the entries of the last opening with one for each open document. The separator is kept
// in windowEntries too, so with no documents only the fixed items remain. Two documents give a
// separator, then "1" and "2", each followed by its title.
void TFrameForm::fillWindowMenu()
{
    qDeleteAll(windowEntries);
    windowEntries.clear();
    const QList<QMdiSubWindow *> windows = area->subWindowList();
    if (windows.isEmpty())
        return;
    windowEntries.append(Window1->addSeparator());
    int number = 1;
    for (QMdiSubWindow *sub : windows) {
        // The title is filled in last, so a percent sign and digit within it are not taken for a
        // place marker.
        QAction *entry = Window1->addAction(QStringLiteral("&%1 %2").arg(number++).arg(sub->windowTitle()));
        entry->setCheckable(true);
        entry->setChecked(sub == area->currentSubWindow());
        // With the sub window as context the connection ends when that window is destroyed, so an
        // entry left from the last opening cannot reach a deleted window.
        connect(entry, &QAction::triggered, sub, [this, sub] {
            // A minimised document chosen here is one to type in.
            if (sub->isMinimized())
                sub->showNormal();
            area->setActiveSubWindow(sub);
            sub->widget()->setFocus();
        });
        windowEntries.append(entry);
    }
}

// Makes a document and hands it to the area inside a sub window, which owns it from then on. It is
// not shown yet: the caller shows it and then gives it the focus.
TEditForm *TFrameForm::addDocument()
{
    auto *document = new TEditForm;
    QMdiSubWindow *sub = area->addSubWindow(document);
    // Closing destroys the sub window and its document instead of hiding them, and the destroyed
    // signal then brings the menus up to date. The update waits for the event loop, so it runs
    // after the destruction is over.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // The menus follow the documents that remain once this one has gone.
    connect(sub, &QObject::destroyed, this, [this] { QTimer::singleShot(0, this, &TFrameForm::updateMenus); });
    EditForm = document;
    return document;
}

void TFrameForm::New1Click()
{
    TEditForm *document = addDocument();
    document->show();
    document->focusEditor();
}

void TFrameForm::Open1Click()
{
    guarded([this] {
        const QString path = runFileDialog(openDialog, {}, openDialog.fileName);
        if (path.isEmpty())
            return;
        // Kept before loading, so the name is offered again even when the file fails to load. A
        // cancelled dialog returns above and leaves the old name.
        openDialog.fileName = QFileInfo(path).fileName();
        TEditForm *document = addDocument();
        document->show();
        document->focusEditor();
        document->LoadFile(path);
    });
}

QString TFrameForm::saveFileName(const QString &folder, const QString &fileName)
{
    return runFileDialog(saveDialog, folder, fileName);
}

// Shared by opening and saving, with memory deciding the mode. Returns the chosen path, or an
// empty string on cancel; the folder and filter are remembered only when a file was chosen.
QString TFrameForm::runFileDialog(FileDialogMemory &memory, const QString &folder, const QString &fileName)
{
    // A dialog of its own for each use, gone once it closes: a dialog kept hidden for the next use kept
    // its name field's completion list drawn over the frame, taking the next key or click.
    QFileDialog dialog(this);
    dialog.setObjectName(QString::fromLatin1(memory.name));
    dialog.setAcceptMode(memory.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // A typed name need not exist: opening it reports the failure.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(fileFilters);
    // Applies only to a name typed without a suffix: "page" becomes "page.htm", while "page.txt"
    // stays.
    if (memory.save)
        dialog.setDefaultSuffix(QStringLiteral("htm"));
    if (!memory.nameFilter.isEmpty())
        dialog.selectNameFilter(memory.nameFilter);
    // The caller's folder wins over the remembered one. With neither, the dialog picks its own
    // starting place.
    const QString start = folder.isEmpty() ? memory.folder : folder;
    if (!start.isEmpty())
        dialog.setDirectory(start);
    if (!fileName.isEmpty())
        dialog.selectFile(fileName);
    // An accepted dialog with nothing selected counts as cancelled, so constFirst below always has
    // an entry.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    memory.folder = dialog.directory().absolutePath();
    memory.nameFilter = dialog.selectedNameFilter();
    return dialog.selectedFiles().constFirst();
}

// Goes through closeEvent, so the documents are asked just as with the close box.
void TFrameForm::Exit1Click()
{
    close();
}

// Nothing is closed until every document has agreed, so one cancelled question leaves the frame
// and its documents as they were.
void TFrameForm::closeEvent(QCloseEvent *event)
{
    if (!queryCloseDocuments()) {
        event->ignore();
        return;
    }
    event->accept();
    // Hidden helper windows must not keep the program running.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

bool TFrameForm::queryCloseDocuments()
{
    asking = true;
    // Clears the flag on every way out, the early return and an exception included. Left set, it
    // would make requestClose ignore all later requests.
    const auto done = qScopeGuard([this] { asking = false; });
    for (QMdiSubWindow *sub : area->subWindowList()) {
        auto *document = qobject_cast<TEditForm *>(sub->widget());
        if (document && !document->queryClose())
            return false;
    }
    return true;
}

void TFrameForm::requestClose()
{
    // A question being asked, or a retry already timed, will deal with this request too, so at
    // most one timer is pending.
    if (asking || closeWaiting)
        return;
    if (QApplication::activeModalWidget()) {
        // Closing from under a dialog or a print job would take the documents away from it.
        closeWaiting = true;
        // The flag is cleared before the retry, which would otherwise return at its first check.
        // While the modal window stays open, each retry sets up the next one 200 ms later.
        QTimer::singleShot(200, this, [this] {
            closeWaiting = false;
            requestClose();
        });
        return;
    }
    // The user must see the questions that closing asks.
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    close();
}

void TFrameForm::Tile1Click()
{
    tileSubWindows();
}

void TFrameForm::Cascade1Click()
{
    cascadeSubWindows();
}

void TFrameForm::ArrangeIcons1Click()
{
    arrangeIcons();
}

// Minimised windows are left out. Three windows in an 800 by 600 viewport each become 800 by 200,
// with tops at 0, 200 and 400. The division rounds down, so a few pixels may stay free at the
// bottom.
void TFrameForm::tileSubWindows()
{
    QList<QMdiSubWindow *> windows;
    for (QMdiSubWindow *sub : area->subWindowList())
        if (!sub->isMinimized())
            windows.append(sub);
    // Also keeps the division below from dividing by zero.
    if (windows.isEmpty())
        return;
    const QRect space = area->viewport()->rect();
    const int height = space.height() / windows.size();
    int top = 0;
    for (QMdiSubWindow *sub : windows) {
        // A maximised window must return to the normal state before it is given a place of its
        // own.
        if (sub->isMaximized())
            sub->showNormal();
        sub->setGeometry(0, top, space.width(), height);
        top += height;
    }
}

void TFrameForm::cascadeSubWindows()
{
    QList<QMdiSubWindow *> windows;
    for (QMdiSubWindow *sub : area->subWindowList())
        if (!sub->isMinimized())
            windows.append(sub);
    if (windows.isEmpty())
        return;
    // The active window goes last, so that it stands in front and covers no other caption.
    if (QMdiSubWindow *active = area->currentSubWindow(); windows.removeOne(active))
        windows.append(active);
    // Done before the step is measured, because a maximised window need not have its normal frame
    // and caption.
    for (QMdiSubWindow *sub : windows)
        if (sub->isMaximized())
            sub->showNormal();
    const QRect space = area->viewport()->rect();
    // The frame's top edge and the caption: what must stay uncovered of each window.
    const int step = windows.constFirst()->widget()->geometry().top();
    const int shift = step * int(windows.size() - 1);
    // Three windows with a step of 30 in an 800 by 600 viewport shift by 60 in all, so each is 740
    // by 540 and the last ends exactly at the corner. The half keeps windows usable when there are
    // many: twelve shift by 330, and the height is 300 instead of 270, so the last ones reach past
    // the bottom edge.
    const QSize size(std::max(space.width() - shift, space.width() / 2),
                     std::max(space.height() - shift, space.height() / 2));
    int offset = 0;
    for (QMdiSubWindow *sub : windows) {
        sub->setGeometry(QRect(QPoint(offset, offset), size));
        // Raising in list order puts each window over the one before, and so the active one on
        // top.
        sub->raise();
        offset += step;
    }
}

// Fills rows from the left, starting with the bottom one and adding further rows above it. In a
// 500 by 400 viewport, windows of 200 by 30 go to x 0 and 200 at y 370; the third would end at
// 600, so it starts a new row at y 340.
void TFrameForm::arrangeIcons()
{
    const QRect space = area->viewport()->rect();
    int left = 0;
    int row = 0;
    for (QMdiSubWindow *sub : area->subWindowList()) {
        if (!sub->isMinimized())
            continue;
        const QSize size = sub->size();
        // The check on left keeps a window wider than the area in the row it starts, instead of
        // leaving that row empty.
        if (left > 0 && left + size.width() > space.width()) {
            left = 0;
            ++row;
        }
        sub->move(left, space.height() - (row + 1) * size.height());
        left += size.width();
    }
}

void TFrameForm::SpeedButton1Click()
{
    InsertIntoActiveDocument(basicPage);
}

void TFrameForm::SpeedButton2Click()
{
    FrameHelper->Show();
}

void TFrameForm::SpeedButton3Click()
{
    ImageForm->Show();
}

void TFrameForm::SpeedButton4Click()
{
    LinkForm->Show();
}

void TFrameForm::SpeedButton5Click()
{
    // Form2 is the window behind the "T" button, the Text Helper.
    Form2->Show();
}

void TFrameForm::SpeedButton6Click()
{
    // Form3 is the window behind the "C" button, the Colour Helper.
    Form3->Show();
}

void TFrameForm::About2Click()
{
    Form1->Show();
}
