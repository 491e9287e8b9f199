#include "shell/MdiFrame.h"

#include "app/ErrorBox.h"
#include "app/FormSet.h"
#include "app/Widgets.h"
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

TFrameForm::TFrameForm(QWidget *parent) : QMainWindow(parent)
{
    using namespace Widgets;
    setObjectName(QStringLiteral("FrameForm"));
    setWindowTitle(QStringLiteral("Kavel Pad"));

    File1 = addMenu(this, "File1", QStringLiteral("&File"));
    New1 = menuItem(File1, "New1", QStringLiteral("&New"), Qt::CTRL | Qt::Key_N);
    Open1 = menuItem(File1, "Open1", QStringLiteral("&Open..."), Qt::CTRL | Qt::Key_O);
    N1 = menuSeparator(File1, "N1");
    Exit1 = menuItem(File1, "Exit1", QStringLiteral("E&xit"), Qt::Key_F12);
    Window1 = addMenu(this, "Window1", QStringLiteral("&Window"));
    Tile1 = menuItem(Window1, "Tile1", QStringLiteral("&Tile"));
    Cascade1 = menuItem(Window1, "Cascade1", QStringLiteral("&Cascade"));
    ArrangeIcons1 = menuItem(Window1, "ArrangeIcons1", QStringLiteral("&Arrange Icons"));
    About1 = addMenu(this, "About1", QStringLiteral("&About"));
    About2 = menuItem(About1, "About2", QStringLiteral("&About"), Qt::Key_F11);

    connect(New1, &QAction::triggered, this, &TFrameForm::New1Click);
    connect(Open1, &QAction::triggered, this, &TFrameForm::Open1Click);
    connect(Exit1, &QAction::triggered, this, &TFrameForm::Exit1Click);
    connect(Tile1, &QAction::triggered, this, &TFrameForm::Tile1Click);
    connect(Cascade1, &QAction::triggered, this, &TFrameForm::Cascade1Click);
    connect(ArrangeIcons1, &QAction::triggered, this, &TFrameForm::ArrangeIcons1Click);
    connect(Window1, &QMenu::aboutToShow, this, &TFrameForm::fillWindowMenu);

    OpenDialog1 = new QFileDialog(this, QString(), QString());
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    // A typed name need not exist: opening it reports the failure.
    OpenDialog1->setFileMode(QFileDialog::AnyFile);
    OpenDialog1->setNameFilters(fileFilters);
    SaveFileDialog = new QFileDialog(this, QString(), QString());
    SaveFileDialog->setObjectName(QStringLiteral("SaveFileDialog"));
    SaveFileDialog->setAcceptMode(QFileDialog::AcceptSave);
    SaveFileDialog->setFileMode(QFileDialog::AnyFile);
    SaveFileDialog->setNameFilters(fileFilters);
    SaveFileDialog->setDefaultSuffix(QStringLiteral("htm"));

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
        b.button->setAutoRaise(true);
        b.button->setFixedSize(scaled(b.width), scaled(26));
        b.button->setEnabled(false);
        row->addWidget(b.button);
    }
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
        if (sub)
            if (auto *document = qobject_cast<TEditForm *>(sub->widget()))
                document->FormActivate();
        updateMenus();
    });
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

void TFrameForm::updateMenus()
{
    QMenuBar *bar = menuBar();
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
        QAction *entry = Window1->addAction(QStringLiteral("&%1 %2").arg(number++).arg(sub->windowTitle()));
        entry->setCheckable(true);
        entry->setChecked(sub == area->currentSubWindow());
        connect(entry, &QAction::triggered, sub, [this, sub] {
            area->setActiveSubWindow(sub);
            sub->widget()->setFocus();
        });
        windowEntries.append(entry);
    }
}

TEditForm *TFrameForm::addDocument()
{
    auto *document = new TEditForm;
    QMdiSubWindow *sub = area->addSubWindow(document);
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
        if (OpenDialog1->exec() != QDialog::Accepted || OpenDialog1->selectedFiles().isEmpty())
            return;
        TEditForm *document = addDocument();
        document->show();
        document->focusEditor();
        document->LoadFile(OpenDialog1->selectedFiles().constFirst());
    });
}

void TFrameForm::Exit1Click()
{
    close();
}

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
    if (asking || closeWaiting)
        return;
    if (QApplication::activeModalWidget()) {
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

void TFrameForm::Tile1Click()
{
    tileSubWindows();
}

void TFrameForm::Cascade1Click()
{
    area->cascadeSubWindows();
}

void TFrameForm::ArrangeIcons1Click()
{
    arrangeIcons();
}

void TFrameForm::tileSubWindows()
{
    QList<QMdiSubWindow *> windows;
    for (QMdiSubWindow *sub : area->subWindowList())
        if (!sub->isMinimized())
            windows.append(sub);
    if (windows.isEmpty())
        return;
    const QRect space = area->viewport()->rect();
    const int height = space.height() / windows.size();
    int top = 0;
    for (QMdiSubWindow *sub : windows) {
        if (sub->isMaximized())
            sub->showNormal();
        sub->setGeometry(0, top, space.width(), height);
        top += height;
    }
}

void TFrameForm::arrangeIcons()
{
    const QRect space = area->viewport()->rect();
    int left = 0;
    int row = 0;
    for (QMdiSubWindow *sub : area->subWindowList()) {
        if (!sub->isMinimized())
            continue;
        const QSize size = sub->size();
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
    Form2->Show();
}

void TFrameForm::SpeedButton6Click()
{
    Form3->Show();
}

void TFrameForm::About2Click()
{
    Form1->Show();
}
