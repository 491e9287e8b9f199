/*
 * Builds the program anew for each test, opens documents in it and drives their sub windows
 * through menu actions, mouse presses and keys, then compares what results with an outside
 * measure. That measure is either a plain QMdiArea holding an ordinary sub window put through the
 * same steps, or geometry worked out from the area's viewport. Tests with a _data slot run once
 * for each row it adds. The helpers at the top turn a window menu into comparable strings, find
 * the icon that opens it and look up one of its items. Focus and menu changes that may arrive
 * through the event loop are waited for with the QTRY macros.
 */
#include "TestSupport.h"
#include "FrameMenus.h"

#include <QHash>
#include <QImage>
#include <QToolButton>
#include <QStyleOptionTitleBar>
#include <QVBoxLayout>

namespace {

// A window menu's items as a user meets them: text, whether shown, enabled and checked, shortcuts and
// picture; separators as "-".
QStringList windowMenuItems(QMenu *menu)
{
    // One string for each action, in menu order and with hidden actions included, so that
    // comparing two lists compares two whole menus and a mismatch can be printed as text.
    QStringList items;
    for (QAction *action : menu->actions()) {
        if (action->isSeparator()) {
            items << QStringLiteral("-");
            continue;
        }
        // The picture enters as a hash of its pixels, so two separately made icons that look alike
        // count as equal. An action without an icon gives a null image, which is written as 0.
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
    // The style is asked where it draws the icon, so the point holds for whatever style the tests
    // run under. It depends on the window's flags and state, so both are copied into the option
    // first.
    QStyleOptionTitleBar option;
    option.initFrom(sub);
    option.subControls = QStyle::SC_All;
    option.titleBarFlags = sub->windowFlags();
    option.titleBarState = sub->windowState();
    // The title bar is taken to be as high as the window's top contents margin. The rectangle
    // starts at 0, 0, so the centre returned is in the sub window's own coordinates, ready for
    // mouse events sent to it.
    option.rect = QRect(0, 0, sub->width(), sub->contentsMargins().top());
    return sub->style()->subControlRect(QStyle::CC_TitleBar, &option, QStyle::SC_TitleBarSysMenu, sub).center();
}

QAction *windowMenuItem(QMdiSubWindow *sub, const QString &text)
{
    // The text must match exactly, with its ampersand, as in "&Move". The menu must exist already,
    // because a null systemMenu() would be dereferenced here.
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
    // Qt Test pairs a test with its data by name: the slot ending in _data runs first and fills
    // the table that QFETCH reads. Rename both together.
    void windowMenuIsAsQtMakesIt_data();
    void windowMenuIsAsQtMakesIt();
    void windowMenuMovesAndSizesWithTheKeys_data();
    void windowMenuMovesAndSizesWithTheKeys();
    void ctrlF4ClosesADocumentWhoseMenuNeverShowed();
    void documentSizesAsItsTextInALayout();
    void tileStacksFullWidth();
    void cascadeShowsEveryCaption();
    void minimisingTheActiveDocumentActivatesTheNext_data();
    void minimisingTheActiveDocumentActivatesTheNext();
    void arrangingKeepsIconsInSightAndADocumentTyping_data();
    void arrangingKeepsIconsInSightAndADocumentTyping();
};

void WindowMenuTest::initTestCase()
{
    // Dialogs are then Qt widgets inside the process. The attribute applies to the whole
    // application, and initTestCase runs before the other tests, so it holds for all of them.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
}

void WindowMenuTest::windowMenuListsAndActivates()
{
    // Declared before the program, so the directory and the file in it are removed only after the
    // program that has the file open is gone.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("one.htm"));
    writeBytes(path, "1");
    TestProgram program;
    DocumentWindow *first = program.open(path);
    DocumentWindow *second = program.newDocument();
    // The menu is never popped up here. Emitting the signal by hand is what makes it list the
    // documents.
    emit frameMenu(program.mainFrame(), "Window1")->aboutToShow();
    QStringList entries;
    QAction *firstEntry = nullptr;
    for (QAction *action : frameMenu(program.mainFrame(), "Window1")->actions()) {
        // Only the entries for documents are checkable, so this leaves out the separator and the
        // arranging commands.
        if (action->isSeparator() || !action->isCheckable())
            continue;
        entries << action->text() + (action->isChecked() ? " *" : "");
        if (action->text().endsWith(QStringLiteral("one.htm")))
            firstEntry = action;
    }
    // Documents are numbered from 1 in the order they were opened, and the star stands for the
    // check mark, which is on the newest because opening it made it active.
    QCOMPARE(entries, (QStringList{"&1 one.htm", "&2 Untitled *"}));
    QVERIFY(firstEntry);
    // A minimised document chosen here comes back to be typed in.
    first->subWindow()->showMinimized();
    // The pointer is used before the menu is filled again, since a refill may replace the actions
    // it was taken from.
    firstEntry->trigger();
    QCOMPARE(program.mainFrame()->activeDocument(), first);
    QVERIFY(!first->subWindow()->isMinimized());
    QCOMPARE(shownItems(frameMenu(program.mainFrame(), "File1")), documentFileItems);
    // Filled afresh each time, never accumulating entries.
    emit frameMenu(program.mainFrame(), "Window1")->aboutToShow();
    // Three commands, one separator and two documents make 6. Had the entries of the first filling
    // stayed, there would be at least 8.
    QCOMPARE(frameMenu(program.mainFrame(), "Window1")->actions().size(), 3 + 1 + 2);
    Q_UNUSED(second);
}

void WindowMenuTest::windowMenuOpensFromTheWindowIcon()
{
    TestProgram program;
    QMdiSubWindow *sub = program.newDocument()->subWindow();
    const QPoint icon = windowIconAt(sub);
    // A sub window learns from mouse moves which part of its frame lies under the pointer, and a
    // press acts on that part. Without the move, the press would not count as one on the icon.
    QTest::mouseMove(sub, icon);
    QTest::mousePress(sub, Qt::LeftButton, {}, icon);
    // The menu may not have been made yet, so the pointer is tested before its visibility on each
    // try.
    QTRY_VERIFY(sub->systemMenu() && sub->systemMenu()->isVisible());
    QStringList texts;
    for (QAction *action : sub->systemMenu()->actions())
        if (action->isVisible())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(texts, (QStringList{"&Restore", "&Move", "&Size", "Mi&nimize", "Ma&ximize", "Stay on &Top", "-", "&Close"}));
    // The window is neither minimised nor maximised, so there is nothing to restore.
    QCOMPARE(windowMenuItem(sub, "&Restore")->isEnabled(), false);
    // The menu opened on the press, with the button still down. Hiding it and then releasing ends
    // both before the program is destroyed.
    sub->systemMenu()->hide();
    QTest::mouseRelease(sub, Qt::LeftButton, {}, icon);
}

void WindowMenuTest::windowMenuIsAsQtMakesIt_data()
{
    // Steps taken on a document and on a window with the menu Qt makes: m minimise, x maximise,
    // n normal, s shade, t the menu's Stay on Top.
    QTest::addColumn<QString>("steps");
    // With no steps the loop below does not run, so this row checks only the comparison made
    // before it.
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
    // Both areas have the same size, so that maximising and minimising start from like conditions
    // in each.
    plainArea.resize(program.mainFrame()->mdiArea()->size());
    plainArea.show();
    QMdiSubWindow *plain = plainArea.addSubWindow(new QWidget);
    plain->show();
    // A press on the frame makes the menu, as one on the window's icon would.
    QTest::mousePress(sub, Qt::LeftButton, {}, QPoint(sub->width() / 2, 2));
    QTest::mouseRelease(sub, Qt::LeftButton, {}, QPoint(sub->width() / 2, 2));
    QVERIFY(sub->systemMenu());
    const auto compare = [&](const QString &after) {
        // The document's menu is read as it would be on opening, so whatever is brought up to date
        // at that moment is included. Qt's own menu is read as it stands.
        emit sub->systemMenu()->aboutToShow();
        if (windowMenuItems(sub->systemMenu()) != windowMenuItems(plain->systemMenu()))
            qWarning() << "after" << after << windowMenuItems(sub->systemMenu()) << windowMenuItems(plain->systemMenu());
        return windowMenuItems(sub->systemMenu()) == windowMenuItems(plain->systemMenu());
    };
    QVERIFY(compare({}));
    for (qsizetype i = 0; i < steps.size(); ++i) {
        // Both windows take the same step before they are compared. For "mxn" the menus are
        // compared after "m", "mx" and "mxn", so a difference shows at the step that caused it.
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
        // The menus could agree on the check mark while the window itself did not follow, so the
        // flag is compared too: set on both after the first "t", clear on both after the second.
        QCOMPARE(sub->windowFlags() & Qt::WindowStaysOnTopHint, plain->windowFlags() & Qt::WindowStaysOnTopHint);
    }
}

void WindowMenuTest::windowMenuMovesAndSizesWithTheKeys_data()
{
    QTest::addColumn<QString>("item");
    // Not a place but a difference: how far x, y, width and height change. One press of Right and
    // one of Down move or grow the window by 5 pixels each.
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
    // A new document's window has no menu yet. Maximising and restoring brings it into being
    // without the mouse, and the check below guards the lookup that needs it.
    sub->showMaximized();
    sub->showNormal();
    QVERIFY(sub->systemMenu());
    // Taken after the window is back to normal, so that only the keys account for the difference.
    const QRect before = sub->geometry();
    // The item starts a mode in which the window itself takes the arrow keys, and Return ends it.
    // That is why the keys go to the sub window and not to the editor.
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
    // Establishes the case under test: with no menu made, the shortcut cannot come from the menu's
    // Close action.
    QVERIFY(!document->subWindow()->systemMenu());
    QTest::keyClick(document->editor(), Qt::Key_F4, Qt::ControlModifier);
    // Closing may finish only once events are processed, so the empty list is waited for.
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
    // Without margins the holder adds nothing around the editor, so its size hints are those of
    // the text alone.
    column->setContentsMargins(0, 0, 0, 0);
    auto *text = new Editor(holder);
    column->addWidget(text);
    // Sized before it is added, so that both windows start from the same contents.
    holder->resize(document->size());
    QMdiSubWindow *plain = plainArea.addSubWindow(holder);
    plain->show();
    QCoreApplication::processEvents();
    // The hints, the window's size, the size of what it holds and the editor's place within that.
    // QVariant lets sizes and a rectangle share one list, so a single comparison covers them.
    const auto sizes = [](QMdiSubWindow *window, QWidget *inside, QWidget *text) {
        return QList<QVariant>{window->sizeHint(), window->minimumSizeHint(), window->size(), inside->size(),
                               text->geometry()};
    };
    QCOMPARE(sizes(sub, document, document->editor()), sizes(plain, holder, text));
    // 1 by 1 is smaller than a window can usefully be, so it shows that both stop at the same
    // least size. The other two are ordinary sizes.
    for (const QSize &size : {QSize(1, 1), QSize(600, 300), QSize(333, 222)}) {
        sub->resize(size);
        plain->resize(size);
        // Layouts are applied when events are processed. Measured earlier, the inner sizes could
        // still be those from before the resize.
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
    // Whole-number division: a space 500 high gives three windows of 166, at 0, 166 and 332, with
    // 2 pixels left over below the last.
    const int height = space.height() / 3;
    QList<QRect> geometries;
    for (QMdiSubWindow *sub : program.mainFrame()->mdiArea()->subWindowList())
        geometries << sub->geometry();
    QCOMPARE(geometries, (QList<QRect>{QRect(0, 0, space.width(), height), QRect(0, height, space.width(), height),
                                       QRect(0, 2 * height, space.width(), height)}));

    // The list is in the order the windows were made. Minimising the first and third shows that
    // the icons close up from the left although the window between them stays open.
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
    // One window of each kind: the icon must stay an icon, the maximised one must become normal,
    // and the active one is not the newest, so keeping it in front is not a matter of creation
    // order.
    subs[3]->showMinimized();
    subs[2]->showMaximized();
    area->setActiveSubWindow(subs[1]);
    program.mainFrame()->cascadeSubWindows();
    QCOMPARE(area->currentSubWindow(), subs[1]);
    QVERIFY(subs[3]->isMinimized());
    // Stacking order runs from the back to the front, so the last is the topmost and only windows
    // later in the list can cover an earlier one.
    const QList<QMdiSubWindow *> stacked = area->subWindowList(QMdiArea::StackingOrder);
    QCOMPARE(stacked.last(), subs[1]);
    // Each window's caption lies above every window in front of it.
    for (qsizetype below = 0; below < stacked.size(); ++below) {
        if (stacked[below]->isMinimized())
            continue;
        QVERIFY(!stacked[below]->isMaximized());
        // The caption reaches from the window's top edge down to where its inner widget begins,
        // and is in the same coordinates as the other windows' geometry.
        const QRect caption(stacked[below]->geometry().topLeft(),
                            QSize(stacked[below]->width(), stacked[below]->widget()->geometry().top()));
        // An empty rectangle intersects nothing, so without this the checks below would pass
        // whatever the layout.
        QVERIFY(caption.height() > 0);
        for (qsizetype above = below + 1; above < stacked.size(); ++above)
            if (!stacked[above]->isMinimized())
                QVERIFY2(!stacked[above]->geometry().intersects(caption),
                         qPrintable(QStringLiteral("window %1 covers the caption of %2").arg(above).arg(below)));
    }
}

void WindowMenuTest::minimisingTheActiveDocumentActivatesTheNext_data()
{
    // Three documents, activated in the order given (the last is active); then the active one is
    // minimised, and again as many times as given. Typed text goes to the document that is active.
    QTest::addColumn<QList<int>>("activated");
    QTest::addColumn<int>("minimised");
    QTest::addColumn<int>("typedInto");
    QTest::newRow("the one made before it") << QList<int>{0, 1, 2} << 1 << 1;
    // With 1 minimised, the one active before it is 0, while the next made would be 2. This row
    // tells the two rules apart.
    QTest::newRow("the one last active, not the next made") << QList<int>{2, 0, 1} << 1 << 0;
    QTest::newRow("two minimised: the one left") << QList<int>{0, 1, 2} << 2 << 0;
    // -1 equals no document's index, so every document is expected to stay empty.
    QTest::newRow("all minimised: none") << QList<int>{0, 1, 2} << 3 << -1;
}

void WindowMenuTest::minimisingTheActiveDocumentActivatesTheNext()
{
    QFETCH(QList<int>, activated);
    QFETCH(int, minimised);
    QFETCH(int, typedInto);
    TestProgram program;
    MainFrame *frame = program.mainFrame();
    QList<DocumentWindow *> documents;
    for (int i = 0; i < 3; ++i)
        documents << program.newDocument();
    for (int i : activated)
        documents[i]->focusEditor();
    // Focusing an editor must also activate its document. The rows rely on that, since the order
    // of activation decides which document comes next.
    QCOMPARE(frame->activeDocument(), documents[activated.last()]);
    for (int i = 0; i < minimised; ++i) {
        // Read again each time round: the next window to minimise is whichever one became current
        // when the last was minimised.
        QMdiSubWindow *active = frame->mdiArea()->currentSubWindow();
        QVERIFY(active);
        active->showMinimized();
        QVERIFY(active->isMinimized());
    }
    // As a user types: into whatever has the keys.
    QTRY_VERIFY(QApplication::focusWidget());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("typed"));
    // All three are compared, so the test catches text that went to the wrong document as well as
    // text that was lost.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(documentText(documents[i]), i == typedInto ? QByteArray("typed") : QByteArray());
    if (typedInto >= 0) {
        QCOMPARE(frame->activeDocument(), documents[typedInto]);
        QVERIFY(documents[typedInto]->editor()->hasFocus());
        QCOMPARE(menuBarTitles(frame), documentMenus());
        return;
    }
    // Only icons: no document is active, the frame keeps the keys, its own menus show, and the W
    // button inserts nowhere.
    QCOMPARE(frame->activeDocument(), nullptr);
    QVERIFY(frame->isActiveWindow());
    QVERIFY(frame->isAncestorOf(QApplication::focusWidget()));
    // Waited for, because the frame may put its own menus back only after the last document has
    // lost its activation.
    QTRY_COMPARE(menuBarTitles(frame), frameMenus);
    child<QToolButton>(frame, "SpeedButton1")->click();
    for (DocumentWindow *document : std::as_const(documents))
        QCOMPARE(documentText(document), QByteArray());
    // A document brought back from its icon takes the keys again.
    documents[1]->subWindow()->showNormal();
    QTRY_COMPARE(frame->activeDocument(), documents[1]);
}

void WindowMenuTest::arrangingKeepsIconsInSightAndADocumentTyping_data()
{
    QTest::addColumn<QString>("arrangement");
    QTest::addColumn<int>("minimised");
    // Three arrangements with three counts give nine rows. The arrangement's name in each row's
    // title keeps the titles distinct.
    for (const char *arrangement : {"Tile1", "Cascade1", "ArrangeIcons1"}) {
        QTest::addRow("%s, one minimised", arrangement) << QString::fromLatin1(arrangement) << 1;
        QTest::addRow("%s, two minimised", arrangement) << QString::fromLatin1(arrangement) << 2;
        QTest::addRow("%s, all minimised", arrangement) << QString::fromLatin1(arrangement) << 3;
    }
}

// Each arrangement from the Window menu, after the active document was minimised: the icons lie in
// rows along the area's bottom, uncovered, and a document that is not minimised has the keys.
void WindowMenuTest::arrangingKeepsIconsInSightAndADocumentTyping()
{
    QFETCH(QString, arrangement);
    QFETCH(int, minimised);
    TestProgram program;
    MainFrame *frame = program.mainFrame();
    QMdiArea *area = frame->mdiArea();
    for (int i = 0; i < 3; ++i)
        program.newDocument();
    // Relies on activation passing on: each round minimises a different window because the current
    // one has changed.
    for (int i = 0; i < minimised; ++i)
        area->currentSubWindow()->showMinimized();
    // The focus where minimising the last active one left it, as a click on a minimise box does.
    if (minimised == 3)
        area->subWindowList().constFirst()->setFocus();
    child<QAction>(frame, arrangement.toLatin1().constData())->trigger();

    const QRect space = area->viewport()->rect();
    QList<QMdiSubWindow *> icons, normal;
    for (QMdiSubWindow *sub : area->subWindowList())
        (sub->isMinimized() ? icons : normal) << sub;
    // Arranging must neither bring an icon back nor minimise an open document.
    QCOMPARE(icons.size(), minimised);
    for (QMdiSubWindow *icon : std::as_const(icons)) {
        QVERIFY2(space.contains(icon->geometry()), qPrintable(arrangement));
        // In the bottom row, or in one that stands on it.
        bool onARow = icon->geometry().bottom() == space.bottom();
        for (QMdiSubWindow *other : std::as_const(icons)) {
            // QRect's bottom() is the last row inside, one less than top plus height. In an area
            // 500 high with icons 30 high, the bottom row spans 470 to 499, and an icon above it
            // ends at 469, just before another's top at 470.
            onARow |= other->geometry().top() == icon->geometry().bottom() + 1;
            // An icon intersects itself, so it is left out of its own comparison.
            QVERIFY(other == icon || !other->geometry().intersects(icon->geometry()));
        }
        QVERIFY2(onARow, qPrintable(arrangement));
        for (QMdiSubWindow *sub : std::as_const(normal))
            QVERIFY2(!sub->geometry().intersects(icon->geometry()), qPrintable(arrangement));
    }
    if (arrangement == QLatin1String("Tile1")) {
        // The documents share what the icons leave, full width.
        int bottom = 0;
        // The variable holds the first free row. Each document must start exactly there, so
        // neither a gap nor an overlap gets through.
        for (QMdiSubWindow *sub : std::as_const(normal)) {
            QCOMPARE(sub->geometry().top(), bottom);
            QCOMPARE(sub->width(), space.width());
            bottom = sub->geometry().bottom() + 1;
        }
        // Sharing the height in whole pixels may leave fewer pixels over than there are documents.
        // With 471 free for two, each gets 235 and 1 is left, which is under 2. A single document
        // must reach the icons exactly.
        if (!normal.isEmpty())
            QVERIFY(icons.constFirst()->geometry().top() - bottom < int(normal.size()));
    }
    if (normal.isEmpty()) {
        QCOMPARE(frame->activeDocument(), nullptr);
        QVERIFY(frame->isAncestorOf(QApplication::focusWidget()));
        return;
    }
    DocumentWindow *active = frame->activeDocument();
    QVERIFY(active);
    QVERIFY(!active->subWindow()->isMinimized());
    QTRY_VERIFY(active->editor()->hasFocus());
    // Sent to whatever has the focus, not to the editor by name, so that the text arrives only
    // where a user's typing would.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("typed"));
    QCOMPARE(documentText(active), QByteArray("typed"));
}

// Supplies a main with a QApplication, which the widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(WindowMenuTest)
#include "tst_WindowMenu.moc"
