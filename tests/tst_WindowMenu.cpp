#include "TestSupport.h"
#include "FrameMenus.h"

#include <QHash>
#include <QImage>
#include <QStyleOptionTitleBar>
#include <QVBoxLayout>

namespace {

// A window menu's items as a user meets them: text, whether shown, enabled and checked, shortcuts and
// picture; separators as "-".
QStringList windowMenuItems(QMenu *menu)
{
    QStringList items;
    for (QAction *action : menu->actions()) {
        if (action->isSeparator()) {
            items << QStringLiteral("-");
            continue;
        }
        const QImage picture = action->icon().pixmap(16).toImage();
        items << QStringLiteral("%1 shown %2 enabled %3 checkable %4 checked %5 keys %6 picture %7")
                     .arg(action->text())
                     .arg(action->isVisible())
                     .arg(action->isEnabled())
                     .arg(action->isCheckable())
                     .arg(action->isChecked())
                     .arg(QKeySequence::listToString(action->shortcuts()))
                     .arg(picture.isNull() ? 0 : qHashBits(picture.constBits(), picture.sizeInBytes()));
    }
    return items;
}

// Where a sub window shows its icon, which opens its window menu.
QPoint windowIconAt(QMdiSubWindow *sub)
{
    QStyleOptionTitleBar option;
    option.initFrom(sub);
    option.subControls = QStyle::SC_All;
    option.titleBarFlags = sub->windowFlags();
    option.titleBarState = sub->windowState();
    option.rect = QRect(0, 0, sub->width(), sub->contentsMargins().top());
    return sub->style()->subControlRect(QStyle::CC_TitleBar, &option, QStyle::SC_TitleBarSysMenu, sub).center();
}

QAction *windowMenuItem(QMdiSubWindow *sub, const QString &text)
{
    for (QAction *action : sub->systemMenu()->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

} // namespace

// The documents' windows: the Window menu, each window's own menu, Tile, Cascade and Arrange Icons,
// and how a document sizes in its window.
class WindowMenuTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void windowMenuListsAndActivates();
    void windowMenuOpensFromTheWindowIcon();
    void windowMenuIsAsQtMakesIt_data();
    void windowMenuIsAsQtMakesIt();
    void windowMenuMovesAndSizesWithTheKeys_data();
    void windowMenuMovesAndSizesWithTheKeys();
    void ctrlF4ClosesADocumentWhoseMenuNeverShowed();
    void documentSizesAsItsTextInALayout();
    void tileStacksFullWidth();
    void cascadeShowsEveryCaption();
};

void WindowMenuTest::initTestCase()
{
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
}

void WindowMenuTest::windowMenuListsAndActivates()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("one.htm"));
    writeBytes(path, "1");
    TestProgram program;
    DocumentWindow *first = program.open(path);
    DocumentWindow *second = program.newDocument();
    emit frameMenu(program.mainFrame(), "Window1")->aboutToShow();
    QStringList entries;
    QAction *firstEntry = nullptr;
    for (QAction *action : frameMenu(program.mainFrame(), "Window1")->actions()) {
        if (action->isSeparator() || !action->isCheckable())
            continue;
        entries << action->text() + (action->isChecked() ? " *" : "");
        if (action->text().endsWith(QStringLiteral("one.htm")))
            firstEntry = action;
    }
    QCOMPARE(entries, (QStringList{"&1 one.htm", "&2 Untitled *"}));
    QVERIFY(firstEntry);
    // A minimised document chosen here comes back to be typed in.
    first->subWindow()->showMinimized();
    firstEntry->trigger();
    QCOMPARE(program.mainFrame()->activeDocument(), first);
    QVERIFY(!first->subWindow()->isMinimized());
    QCOMPARE(shownItems(frameMenu(program.mainFrame(), "File1")), documentFileItems);
    // Filled afresh each time, never accumulating entries.
    emit frameMenu(program.mainFrame(), "Window1")->aboutToShow();
    QCOMPARE(frameMenu(program.mainFrame(), "Window1")->actions().size(), 3 + 1 + 2);
    Q_UNUSED(second);
}

void WindowMenuTest::windowMenuOpensFromTheWindowIcon()
{
    TestProgram program;
    QMdiSubWindow *sub = program.newDocument()->subWindow();
    const QPoint icon = windowIconAt(sub);
    QTest::mouseMove(sub, icon);
    QTest::mousePress(sub, Qt::LeftButton, {}, icon);
    QTRY_VERIFY(sub->systemMenu() && sub->systemMenu()->isVisible());
    QStringList texts;
    for (QAction *action : sub->systemMenu()->actions())
        if (action->isVisible())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(texts, (QStringList{"&Restore", "&Move", "&Size", "Mi&nimize", "Ma&ximize", "Stay on &Top", "-", "&Close"}));
    QCOMPARE(windowMenuItem(sub, "&Restore")->isEnabled(), false);
    sub->systemMenu()->hide();
    QTest::mouseRelease(sub, Qt::LeftButton, {}, icon);
}

void WindowMenuTest::windowMenuIsAsQtMakesIt_data()
{
    // Steps taken on a document and on a window with the menu Qt makes: m minimise, x maximise,
    // n normal, s shade, t the menu's Stay on Top.
    QTest::addColumn<QString>("steps");
    QTest::newRow("as made") << "";
    QTest::newRow("minimised, back") << "mn";
    QTest::newRow("maximised, back") << "xn";
    QTest::newRow("maximised, minimised") << "xm";
    QTest::newRow("minimised, maximised, back") << "mxn";
    QTest::newRow("shaded, back") << "sn";
    QTest::newRow("stays on top, then not") << "tt";
}

void WindowMenuTest::windowMenuIsAsQtMakesIt()
{
    QFETCH(QString, steps);
    TestProgram program;
    QMdiSubWindow *sub = program.newDocument()->subWindow();
    QMdiArea plainArea;
    plainArea.resize(program.mainFrame()->mdiArea()->size());
    plainArea.show();
    QMdiSubWindow *plain = plainArea.addSubWindow(new QWidget);
    plain->show();
    // A press on the frame makes the menu, as one on the window's icon would.
    QTest::mousePress(sub, Qt::LeftButton, {}, QPoint(sub->width() / 2, 2));
    QTest::mouseRelease(sub, Qt::LeftButton, {}, QPoint(sub->width() / 2, 2));
    QVERIFY(sub->systemMenu());
    const auto compare = [&](const QString &after) {
        emit sub->systemMenu()->aboutToShow();
        if (windowMenuItems(sub->systemMenu()) != windowMenuItems(plain->systemMenu()))
            qWarning() << "after" << after << windowMenuItems(sub->systemMenu()) << windowMenuItems(plain->systemMenu());
        return windowMenuItems(sub->systemMenu()) == windowMenuItems(plain->systemMenu());
    };
    QVERIFY(compare({}));
    for (qsizetype i = 0; i < steps.size(); ++i) {
        for (QMdiSubWindow *window : {sub, plain}) {
            switch (steps[i].toLatin1()) {
            case 'm': window->showMinimized(); break;
            case 'x': window->showMaximized(); break;
            case 'n': window->showNormal(); break;
            case 's': window->showShaded(); break;
            case 't': windowMenuItem(window, "Stay on &Top")->trigger(); break;
            }
        }
        QVERIFY(compare(steps.left(i + 1)));
        QCOMPARE(sub->windowFlags() & Qt::WindowStaysOnTopHint, plain->windowFlags() & Qt::WindowStaysOnTopHint);
    }
}

void WindowMenuTest::windowMenuMovesAndSizesWithTheKeys_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QRect>("change");
    QTest::newRow("move") << "&Move" << QRect(5, 5, 0, 0);
    QTest::newRow("size") << "&Size" << QRect(0, 0, 5, 5);
}

void WindowMenuTest::windowMenuMovesAndSizesWithTheKeys()
{
    QFETCH(QString, item);
    QFETCH(QRect, change);
    TestProgram program;
    QMdiSubWindow *sub = program.newDocument()->subWindow();
    sub->showMaximized();
    sub->showNormal();
    QVERIFY(sub->systemMenu());
    const QRect before = sub->geometry();
    windowMenuItem(sub, item)->trigger();
    QTest::keyClick(sub, Qt::Key_Right);
    QTest::keyClick(sub, Qt::Key_Down);
    QTest::keyClick(sub, Qt::Key_Return);
    const QRect after = sub->geometry();
    QCOMPARE(QRect(after.x() - before.x(), after.y() - before.y(), after.width() - before.width(),
                   after.height() - before.height()),
             change);
}

void WindowMenuTest::ctrlF4ClosesADocumentWhoseMenuNeverShowed()
{
    TestProgram program;
    DocumentWindow *document = program.newDocument();
    QVERIFY(!document->subWindow()->systemMenu());
    QTest::keyClick(document->editor(), Qt::Key_F4, Qt::ControlModifier);
    QTRY_VERIFY(program.mainFrame()->mdiArea()->subWindowList().isEmpty());
}

void WindowMenuTest::documentSizesAsItsTextInALayout()
{
    TestProgram program;
    DocumentWindow *document = program.newDocument();
    QMdiSubWindow *sub = document->subWindow();
    // The same text in a layout of its own, in a window of its own.
    QMdiArea plainArea;
    plainArea.resize(program.mainFrame()->mdiArea()->size());
    plainArea.show();
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    auto *text = new Editor(holder);
    column->addWidget(text);
    holder->resize(document->size());
    QMdiSubWindow *plain = plainArea.addSubWindow(holder);
    plain->show();
    QCoreApplication::processEvents();
    const auto sizes = [](QMdiSubWindow *window, QWidget *inside, QWidget *text) {
        return QList<QVariant>{window->sizeHint(), window->minimumSizeHint(), window->size(), inside->size(),
                               text->geometry()};
    };
    QCOMPARE(sizes(sub, document, document->editor()), sizes(plain, holder, text));
    for (const QSize &size : {QSize(1, 1), QSize(600, 300), QSize(333, 222)}) {
        sub->resize(size);
        plain->resize(size);
        QCoreApplication::processEvents();
        QCOMPARE(sizes(sub, document, document->editor()), sizes(plain, holder, text));
    }
}

void WindowMenuTest::tileStacksFullWidth()
{
    TestProgram program;
    program.mainFrame()->tileSubWindows(); // nothing to arrange: nothing happens
    for (int i = 0; i < 3; ++i)
        program.newDocument();
    program.mainFrame()->tileSubWindows();
    const QRect space = program.mainFrame()->mdiArea()->viewport()->rect();
    const int height = space.height() / 3;
    QList<QRect> geometries;
    for (QMdiSubWindow *sub : program.mainFrame()->mdiArea()->subWindowList())
        geometries << sub->geometry();
    QCOMPARE(geometries, (QList<QRect>{QRect(0, 0, space.width(), height), QRect(0, height, space.width(), height),
                                       QRect(0, 2 * height, space.width(), height)}));

    QList<QMdiSubWindow *> subs = program.mainFrame()->mdiArea()->subWindowList();
    subs[0]->showMinimized();
    subs[2]->showMinimized();
    program.mainFrame()->arrangeIcons();
    QCOMPARE(subs[0]->y() + subs[0]->height(), space.height());
    QCOMPARE(subs[2]->y(), subs[0]->y());
    QCOMPARE(subs[0]->x(), 0);
    QCOMPARE(subs[2]->x(), subs[0]->width());
}

void WindowMenuTest::cascadeShowsEveryCaption()
{
    TestProgram program;
    program.mainFrame()->cascadeSubWindows(); // nothing to arrange: nothing happens
    for (int i = 0; i < 4; ++i)
        program.newDocument();
    QMdiArea *area = program.mainFrame()->mdiArea();
    QList<QMdiSubWindow *> subs = area->subWindowList();
    subs[3]->showMinimized();
    subs[2]->showMaximized();
    area->setActiveSubWindow(subs[1]);
    program.mainFrame()->cascadeSubWindows();
    QCOMPARE(area->currentSubWindow(), subs[1]);
    QVERIFY(subs[3]->isMinimized());
    const QList<QMdiSubWindow *> stacked = area->subWindowList(QMdiArea::StackingOrder);
    QCOMPARE(stacked.last(), subs[1]);
    // Each window's caption lies above every window in front of it.
    for (qsizetype below = 0; below < stacked.size(); ++below) {
        if (stacked[below]->isMinimized())
            continue;
        QVERIFY(!stacked[below]->isMaximized());
        const QRect caption(stacked[below]->geometry().topLeft(),
                            QSize(stacked[below]->width(), stacked[below]->widget()->geometry().top()));
        QVERIFY(caption.height() > 0);
        for (qsizetype above = below + 1; above < stacked.size(); ++above)
            if (!stacked[above]->isMinimized())
                QVERIFY2(!stacked[above]->geometry().intersects(caption),
                         qPrintable(QStringLiteral("window %1 covers the caption of %2").arg(above).arg(below)));
    }
}

QTEST_MAIN(WindowMenuTest)
#include "tst_WindowMenu.moc"
