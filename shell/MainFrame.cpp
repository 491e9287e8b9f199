#include "shell/MainFrame.h"

#include "common/ErrorBox.h"
#include "common/ScreenCentring.h"
#include "common/Widgets.h"
#include "editor/DocumentActions.h"
#include "editor/DocumentWindow.h"
#include "editor/KeyTable.h"
#include "helpers/HelperWindow.h"
#include "shell/SubWindowMenu.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmapCache>
#include <QPrinter>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

const QString MainFrame::basicPage = QStringLiteral(
    "<HTML>\n<HEAD>\n<TITLE> </TITLE>\n</HEAD>\n<BODY BGCOLOR=\"\" TEXT=\"\" LINK=\"\" VLINK=\"\">\n\n</BODY>\n</HTML>");

namespace {

// A dialog starts on the first entry until its memory holds a filter. The memory keeps the entry's
// whole text, so a changed entry no longer matches it.
const QStringList fileFilters = {
    QStringLiteral("HTML Files (*.htm)"),
    QStringLiteral("Text Files (*.txt)"),
    QStringLiteral("All Files (*.*)"),
};

QMenu *addMenu(QWidget *owner, const char *name, const QString &caption)
{
    auto *menu = new QMenu(caption, owner);
    menu->setObjectName(QString::fromLatin1(name));
    return menu;
}

} // namespace

MainFrame::MainFrame(OwnSaves &ownSaves, QWidget *parent) : QMainWindow(parent), ownSaves(ownSaves)
{
    using namespace Widgets;
    setObjectName(QStringLiteral("FrameForm"));
    setWindowTitle(QStringLiteral("Kavel Pad"));

    fileMenu = addMenu(this, "File1", QStringLiteral("&File"));
    newAction = menuItem(fileMenu, "New1", QStringLiteral("&New"));
    openAction = menuItem(fileMenu, "Open1", QStringLiteral("&Open..."));
    documentActions = new DocumentActions(fileMenu, this);
    exitSeparator = menuSeparator(fileMenu, "N1");
    exitAction = menuItem(fileMenu, "Exit1", QStringLiteral("E&xit"));
    windowMenu = addMenu(this, "Window1", QStringLiteral("&Window"));
    QAction *tileAction = menuItem(windowMenu, "Tile1", QStringLiteral("&Tile"));
    QAction *cascadeAction = menuItem(windowMenu, "Cascade1", QStringLiteral("&Cascade"));
    QAction *arrangeIconsAction = menuItem(windowMenu, "ArrangeIcons1", QStringLiteral("&Arrange Icons"));
    aboutMenu = addMenu(this, "About1", QStringLiteral("&About"));
    aboutAction = menuItem(aboutMenu, "About2", QStringLiteral("&About"));
    KeyTable::applyShortcuts({fileMenu, windowMenu, aboutMenu});
    for (QMenu *menu : {fileMenu, documentActions->editMenu(), windowMenu, aboutMenu})
        menuBar()->addMenu(menu);

    connect(newAction, &QAction::triggered, this, &MainFrame::newDocument);
    connect(openAction, &QAction::triggered, this, &MainFrame::openDocument);
    connect(exitAction, &QAction::triggered, this, &MainFrame::close);
    connect(tileAction, &QAction::triggered, this, &MainFrame::tileSubWindows);
    connect(cascadeAction, &QAction::triggered, this, &MainFrame::cascadeSubWindows);
    connect(arrangeIconsAction, &QAction::triggered, this, &MainFrame::arrangeIcons);
    connect(windowMenu, &QMenu::aboutToShow, this, &MainFrame::fillWindowMenu);
    connect(aboutAction, &QAction::triggered, this, [this] {
        if (helpers.about)
            helpers.about->bringUp();
    });

    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildToolbar(central));

    area = new QMdiArea(central);
    area->setObjectName(QStringLiteral("mdiArea"));
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    column->addWidget(area, 1);
    setCentralWidget(central);
    // A context object: the area also reports a null window while it is being destroyed.
    connect(area, &QMdiArea::subWindowActivated, this, [this] {
        updateToolbar();
        updateMenus();
    });
    updateMenus();

    resize(scaled(680), scaled(498) + menuBar()->sizeHint().height());
    new ScreenCentring(this);
}

QWidget *MainFrame::buildToolbar(QWidget *parent)
{
    using Widgets::scaled;
    auto *panel = new QFrame(parent);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setFixedHeight(scaled(33));
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(scaled(6), scaled(4), scaled(6), scaled(3));
    row->setSpacing(scaled(4));
    // Each button and what it does: W inserts the basic page, the others bring up a helper window.
    struct Button
    {
        const char *name;
        const char *caption;
        const char *hint;
        int width;
        // Names a field of Helpers rather than a window, so the table can be static and built
        // before the windows are known. Null marks the W button.
        HelperWindow *Helpers::*helper;
    };
    static const Button buttons[] = {
        {"SpeedButton1", "W", "Basic Web Page Code", 25, nullptr},
        {"SpeedButton2", "F", "Frame Helper", 26, &Helpers::frameHelper},
        {"SpeedButton3", "I", "Image Helper", 25, &Helpers::imageHelper},
        {"SpeedButton4", "L", "Link Helper", 25, &Helpers::linkHelper},
        {"SpeedButton5", "T", "Text Helper", 26, &Helpers::textHelper},
        {"SpeedButton6", "C", "Colour Helper", 25, &Helpers::colourChart},
    };
    for (const Button &b : buttons) {
        auto *button = new QToolButton(panel);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setText(QString::fromLatin1(b.caption));
        button->setToolTip(QString::fromLatin1(b.hint));
        button->setFixedSize(scaled(b.width), scaled(26));
        // There is no document yet; updateToolbar() enables the buttons once there is one.
        button->setEnabled(false);
        row->addWidget(button);
        toolButtons.append(button);
        connect(button, &QToolButton::clicked, this, [this, helper = b.helper] {
            if (!helper)
                insertIntoActiveDocument(basicPage);
            else if (HelperWindow *window = helpers.*helper)
                window->bringUp();
        });
    }
    row->addStretch();
    return panel;
}

// Members such as toolButtons are destroyed before the base class deletes the child widgets, the
// area among them, so a late signal would find them gone.
MainFrame::~MainFrame()
{
    // The area reports its windows' going while the frame is half destroyed: nothing may answer.
    area->disconnect(this);
}

void MainFrame::setHelpers(const Helpers &windows)
{
    // Copies the pointers, not the windows; the frame does not delete them.
    helpers = windows;
}

DocumentWindow *MainFrame::activeDocument() const
{
    // The current sub-window, unlike the active one, is still reported while another window of the
    // program has the focus. The helpers rely on this to find their document.
    QMdiSubWindow *sub = area->currentSubWindow();
    return sub ? qobject_cast<DocumentWindow *>(sub->widget()) : nullptr;
}

void MainFrame::insertIntoActiveDocument(const QString &text)
{
    DocumentWindow *document = activeDocument();
    if (!document)
        return;
    document->insertText(text);
    document->focusEditor();
}

QPrinter &MainFrame::printer()
{
    // Made on first use: finding the printers can take a while.
    if (!sharedPrinter)
        sharedPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // The frame owns the printer and never replaces it, so the reference holds as long as the
    // frame lives.
    return *sharedPrinter;
}

void MainFrame::updateToolbar()
{
    // Counts the sub-windows instead of asking for the active document, so minimised documents
    // keep the toolbar enabled too.
    const bool anyDocument = !area->subWindowList().isEmpty();
    for (QToolButton *button : toolButtons)
        button->setEnabled(anyDocument);
}

void MainFrame::updateMenus()
{
    DocumentWindow *document = activeDocument();
    documentActions->setDocument(document);
    exitSeparator->setVisible(!document);
}

void MainFrame::fillWindowMenu()
{
    // Deleting an action also takes it out of the menu. The list must be cleared with it, or the
    // next opening would delete the same actions again.
    qDeleteAll(windowEntries);
    windowEntries.clear();
    const QList<QMdiSubWindow *> windows = area->subWindowList();
    if (windows.isEmpty())
        return;
    windowEntries.append(windowMenu->addSeparator());
    int number = 1;
    for (QMdiSubWindow *sub : windows) {
        // The title is filled in last, so a percent sign in it is not taken for a placeholder. The
        // digit after the ampersand is the access key: the first entry reads "&1 page.htm", and
        // the tenth, "&10", answers to 1 again.
        QAction *entry = windowMenu->addAction(QStringLiteral("&%1 %2").arg(number++).arg(sub->windowTitle()));
        entry->setCheckable(true);
        entry->setChecked(sub == area->currentSubWindow());
        // With the sub-window as context, the connection goes when the window does, though the
        // entry itself stays until the menu is next filled.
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

DocumentWindow *MainFrame::addDocument()
{
    const DocumentWindow::Shared shared {
        .chooseSaveName = [this](const QString &folder, const QString &fileName) {
            return runFileDialog(saveDialog, folder, fileName);
        },
        .printer = [this]() -> QPrinter & { return printer(); },
        .copyWriter = copyWriter,
        .ownSaves = ownSaves,
    };
    auto *document = new DocumentWindow(shared);
    documentActions->attach(document);
    QMdiSubWindow *sub = area->addSubWindow(document);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    shareSystemMenuIcons(sub);
    new SubWindowMenu(sub);
    connect(sub, &QMdiSubWindow::windowStateChanged, this, [this, sub](Qt::WindowStates before, Qt::WindowStates now) {
        if ((now & Qt::WindowMinimized) && !(before & Qt::WindowMinimized) && sub == area->currentSubWindow())
            focusDocument();
    });
    // The toolbar and the menus follow the documents that remain once this one has gone.
    connect(sub, &QObject::destroyed, this, [this] {
        QTimer::singleShot(0, this, [this] {
            updateToolbar();
            updateMenus();
        });
    });
    return document;
}

void MainFrame::shareSystemMenuIcons(QMdiSubWindow *sub)
{
    const QList<QAction *> items = sub->systemMenu() ? sub->systemMenu()->actions() : QList<QAction *>();
    // The first window with a menu supplies the icons and keeps its own. Later windows get them by
    // position, which relies on their menus listing the same items in the same order.
    if (systemMenuIcons.isEmpty()) {
        for (QAction *item : items)
            systemMenuIcons.append(item->icon());
        return;
    }
    // Stops at the shorter list, so extra items keep the icons they came with.
    for (qsizetype i = 0; i < items.size() && i < systemMenuIcons.size(); ++i)
        items[i]->setIcon(systemMenuIcons[i]);
}

void MainFrame::newDocument()
{
    DocumentWindow *document = addDocument();
    document->show();
    document->focusEditor();
}

void MainFrame::openDocument()
{
    guarded([this] {
        const QFileInfo last(lastOpened);
        // After /site/a.htm was opened, the dialog starts in /site with a.htm filled in. Before
        // any file was opened, the empty folder makes runFileDialog() fall back on lastFolder,
        // which a save may have set.
        const QString path = lastOpened.isEmpty() ? runFileDialog(openDialog, {}, {})
                                                  : runFileDialog(openDialog, last.absolutePath(), last.fileName());
        if (path.isEmpty())
            return;
        // Remembered before loading, so a file that fails to load is offered again next time.
        lastOpened = path;
        DocumentWindow *document = addDocument();
        document->show();
        document->focusEditor();
        document->loadFile(path);
    });
}

QString MainFrame::runFileDialog(FileDialogMemory &memory, const QString &folder, const QString &fileName)
{
    // Qt caches every icon a dialog draws under the icon's own name: a dialog's own icons (those of
    // files and folders from a provider of its own, those of its buttons) took about 19 KiB a dialog
    // that no later dialog asked for, until the cache was full (10 MiB). Emptying the cache does not
    // help alone: it keeps every name it was given (Qt 6.4), about 1.4 KiB a dialog. So the dialogs
    // share one set of file icons and one of button pictures, whose names recur; what a dialog drew
    // still goes with it, and whatever else was cached is drawn again when next needed.
    const auto dropDrawnIcons = qScopeGuard([] { QPixmapCache::clear(); });
    // A dialog of its own for each use, gone once it closes: a dialog kept hidden for the next use kept
    // its name field's completion list drawn over the frame, taking the next key or click.
    QFileDialog dialog(this);
    dialog.setObjectName(QString::fromLatin1(memory.name));
    dialog.setIconProvider(&fileIcons);
    shareDialogButtonIcons(dialog);
    dialog.setAcceptMode(memory.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // A typed name need not exist: opening it reports the failure.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(fileFilters);
    if (memory.save)
        dialog.setDefaultSuffix(QStringLiteral("htm"));
    if (!memory.nameFilter.isEmpty())
        dialog.selectNameFilter(memory.nameFilter);
    const QString start = folder.isEmpty() ? lastFolder : folder;
    if (!start.isEmpty())
        dialog.setDirectory(start);
    if (!fileName.isEmpty())
        dialog.selectFile(fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    // A name typed with a folder part ("sub/page.htm") leaves the dialog showing the folder it started in.
    const QString chosen = dialog.selectedFiles().constFirst();
    lastFolder = QFileInfo(chosen).absolutePath();
    memory.nameFilter = dialog.selectedNameFilter();
    return chosen;
}

void MainFrame::shareDialogButtonIcons(QFileDialog &dialog)
{
    for (QToolButton *button : dialog.findChildren<QToolButton *>()) {
        const QString name = button->objectName();
        if (name.isEmpty())
            continue;
        if (const auto kept = dialogButtonIcons.constFind(name); kept != dialogButtonIcons.cend())
            button->setIcon(*kept);
        else
            dialogButtonIcons.insert(name, button->icon());
    }
}

void MainFrame::closeEvent(QCloseEvent *event)
{
    // One cancelled question keeps the whole frame open.
    if (!queryCloseDocuments()) {
        event->ignore();
        return;
    }
    event->accept();
    // Hidden helper windows must not keep the program running.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

bool MainFrame::queryCloseDocuments()
{
    // A question runs an event loop of its own, in which requestClose() can arrive; the flag tells
    // it that closing is already under way. The guard clears the flag on every way out, including
    // the early return.
    asking = true;
    const auto done = qScopeGuard([this] { asking = false; });
    for (QMdiSubWindow *sub : area->subWindowList()) {
        auto *document = qobject_cast<DocumentWindow *>(sub->widget());
        if (document && !document->queryClose())
            return false;
    }
    return true;
}

void MainFrame::requestClose()
{
    if (asking || closeWaiting)
        return;
    if (QWidget *modal = QApplication::activeModalWidget()) {
        // A question that may wait for the next start is left for it: a SIGTERM or the end of a
        // session must not hang on a box nobody may be there to answer.
        if (auto *question = qobject_cast<QDialog *>(modal); question && Widgets::isPutOffByClosing(question))
            question->reject();
        // Closing from under a dialog or a print job would take the documents away from it.
        closeWaiting = true;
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

// Maximised windows are included, so the callers restore them before setting their geometry.
QList<QMdiSubWindow *> MainFrame::normalSubWindows() const
{
    QList<QMdiSubWindow *> windows;
    for (QMdiSubWindow *sub : area->subWindowList())
        if (!sub->isMinimized())
            windows.append(sub);
    return windows;
}

void MainFrame::focusDocument()
{
    QMdiSubWindow *current = area->currentSubWindow();
    if (!current || current->isMinimized()) {
        current = nullptr;
        for (QMdiSubWindow *sub : area->subWindowList(QMdiArea::ActivationHistoryOrder))
            if (!sub->isMinimized())
                current = sub;
    }
    if (!current) {
        // Only icons left: none of them is active, and the keys stay with the frame.
        area->setActiveSubWindow(nullptr);
        area->setFocus();
        return;
    }
    area->setActiveSubWindow(current);
    if (auto *document = qobject_cast<DocumentWindow *>(current->widget()))
        document->focusEditor();
}

int MainFrame::arrangeIconRows()
{
    const QRect space = area->viewport()->rect();
    int left = 0;
    int top = space.height();
    int rowTop = space.height();
    for (QMdiSubWindow *sub : area->subWindowList()) {
        if (!sub->isMinimized())
            continue;
        const QSize size = sub->size();
        if (left > 0 && left + size.width() > space.width()) {
            left = 0;
            rowTop = top;
        }
        sub->move(left, rowTop - size.height());
        top = std::min(top, rowTop - size.height());
        left += size.width();
    }
    return top;
}

void MainFrame::tileSubWindows()
{
    const QList<QMdiSubWindow *> windows = normalSubWindows();
    const int iconsTop = arrangeIconRows();
    if (!windows.isEmpty()) {
        const int width = area->viewport()->width();
        const int height = iconsTop / int(windows.size());
        int top = 0;
        for (QMdiSubWindow *sub : windows) {
            if (sub->isMaximized())
                sub->showNormal();
            sub->setGeometry(0, top, width, height);
            top += height;
        }
    }
    focusDocument();
}

void MainFrame::cascadeSubWindows()
{
    QList<QMdiSubWindow *> windows = normalSubWindows();
    const int iconsTop = arrangeIconRows();
    if (!windows.isEmpty()) {
        // The active window goes last, so that it stands in front and covers no other caption.
        if (QMdiSubWindow *active = area->currentSubWindow(); windows.removeOne(active))
            windows.append(active);
        for (QMdiSubWindow *sub : windows)
            if (sub->isMaximized())
                sub->showNormal();
        const QSize space(area->viewport()->width(), iconsTop);
        // The frame's top edge and the caption: what must stay uncovered of each window.
        const int step = windows.constFirst()->widget()->geometry().top();
        const int shift = step * int(windows.size() - 1);
        const QSize size(std::max(space.width() - shift, space.width() / 2),
                         std::max(space.height() - shift, space.height() / 2));
        int offset = 0;
        for (QMdiSubWindow *sub : windows) {
            sub->setGeometry(QRect(QPoint(offset, offset), size));
            sub->raise();
            offset += step;
        }
    }
    focusDocument();
}

void MainFrame::arrangeIcons()
{
    arrangeIconRows();
    focusDocument();
}
