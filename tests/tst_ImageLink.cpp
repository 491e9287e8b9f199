/*
 * Checks the image and link helper windows, and the file browser inside them, by driving real
 * widgets and comparing list contents, field texts and document bytes. The helpers at the top fill
 * a temporary folder, select a file by name, and read a list back either as texts or as drawn
 * pixels. Some tests build a FileBrowser directly on a bare widget; others start a TestProgram,
 * open a helper from a button of the main frame and follow the code it inserts into the document.
 * Widgets are found by object name, so those names are part of what is tested. Each test makes its
 * own folder and windows; only the process's current directory is shared, and the test that
 * changes it puts it back.
 */
#include "TestSupport.h"

#include "helpers/FileBrowser.h"
#include "core/Fragments.h"
#include "core/TextFile.h"
#include "helpers/ImageHelper.h"
#include "helpers/LinkHelper.h"

#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QListWidget>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

// Texts come back in row order, so comparing the result with a list checks the sorting as well as
// the contents.
QStringList entries(QListWidget *list)
{
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    return names;
}

// Five files and three folders, created out of order and in mixed case so that sorting shows in
// the lists. README has no dot, which tells whether the *.* mask takes names without an extension.
// The caller keeps the QTemporaryDir alive, since its destructor removes the folder.
void makeFixture(const QTemporaryDir &dir)
{
    QDir d(dir.path());
    for (const char *name : {"b.gif", "A.htm", "c.jpg", "page two.htm", "README"})
        writeBytes(d.filePath(QString::fromLatin1(name)), "x");
    for (const char *folder : {"sub", "Beta", "alpha"})
        d.mkdir(QString::fromLatin1(folder));
    // Lies inside sub, so that folder has to exist by now; it gives a list that differs from the
    // parent's once the browser moves there.
    writeBytes(d.filePath(QStringLiteral("sub/inner.htm")), "x");
}

// Makes the file both current and selected, two states a list widget holds separately. A QVERIFY
// that fails here marks the test as failed but returns only from this function, so the calling
// test goes on.
void selectFile(QListWidget *list, const QString &name)
{
    const QList<QListWidgetItem *> found = list->findItems(name, Qt::MatchExactly);
    QVERIFY(!found.isEmpty());
    list->setCurrentItem(found.first());
    found.first()->setSelected(true);
}

// Where the drawing of each row begins: the first pixel from the left that is not the list's ground.
QList<int> rowStarts(QListWidget *list)
{
    // The viewport is grabbed without the frame, so the image has the same origin as
    // visualItemRect. Rows have to lie inside the viewport for their pixels to be read, so callers
    // make the list tall enough first.
    const QImage image = list->viewport()->grab().toImage();
    const QRgb ground = list->palette().color(QPalette::Base).rgb();
    QList<int> starts;
    for (int row = 0; row < list->count(); ++row) {
        const QRect rect = list->visualItemRect(list->item(row));
        // Stays -1 for a row in which no pixel differs from the ground.
        int start = -1;
        // Columns are the outer loop, so the first hit is the leftmost drawn pixel at any height
        // of the row; a start of 0 or more then ends both loops.
        for (int x = 0; x < image.width() && start < 0; ++x)
            for (int y = rect.top(); y <= rect.bottom() && start < 0; ++y)
                if (image.pixel(x, y) != ground)
                    start = x;
        starts << start;
    }
    return starts;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot named with _data fills the table for the
// slot of the same name, which then runs once per row. Column names and types there have to match
// the QFETCH lines.
class ImageLinkTest : public QObject
{
    Q_OBJECT

private slots:
    void imageCode_data();
    void imageCode();
    void linkCode_data();
    void linkCode();
    void browserListsFilesByMask();
    void browserMovesIntoFoldersAndReportsUnreadableOnes();
    void foldersAreNamedBareAndDrawnIndented();
    void layoutsKeepTheOriginalSizes_data();
    void layoutsKeepTheOriginalSizes();
    void imageAddCode();
    void linkAddToUrlAndDoubleClick();
    void showingEmptiesFieldsButKeepsTheBrowser();
    void browserReadsItsFolderAtTheFirstShowing_data();
    void browserReadsItsFolderAtTheFirstShowing();
    void downWithNothingSelectedSelectsTheFirst_data();
    void downWithNothingSelectedSelectsTheFirst();
};

// The expected strings show that both values go into the tag as given: spaces are neither trimmed
// nor encoded, and empty fields still yield both attributes.
void ImageLinkTest::imageCode_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("alt");
    QTest::addColumn<QString>("code");
    QTest::newRow("file and ALT") << "logo.gif" << "Company logo" << "<IMG SRC=\"logo.gif\" ALT=\"Company logo\">";
    QTest::newRow("empty fields") << "" << "" << "<IMG SRC=\"\" ALT=\"\">";
    QTest::newRow("spaces kept") << "my logo.gif" << " a " << "<IMG SRC=\"my logo.gif\" ALT=\" a \">";
    QTest::newRow("a double quote in ALT kept") << "x.jpg" << "say \"hi\"" << "<IMG SRC=\"x.jpg\" ALT=\"say \"hi\"\">";
}

void ImageLinkTest::imageCode()
{
    QFETCH(QString, file);
    QFETCH(QString, alt);
    QFETCH(QString, code);
    QCOMPARE(Fragments::imageCode(file, alt), code);
}

// The URL goes into HREF and the text between the tags, both unchanged: the & in "a & b" stays a
// bare &. Empty values still give a complete pair of tags.
void ImageLinkTest::linkCode_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("code");
    QTest::newRow("page and text") << "page2.htm" << "Next page" << "<A HREF=\"page2.htm\">Next page</A>";
    QTest::newRow("both empty") << "" << "" << "<A HREF=\"\"></A>";
    QTest::newRow("spaces kept") << "page two.htm" << "a & b" << "<A HREF=\"page two.htm\">a & b</A>";
}

void ImageLinkTest::linkCode()
{
    QFETCH(QString, url);
    QFETCH(QString, text);
    QFETCH(QString, code);
    QCOMPARE(Fragments::linkCode(url, text), code);
}

// The filter string holds pairs of label and mask separated by bars, so six parts make three
// entries in the box, the first one chosen at the start.
void ImageLinkTest::browserListsFilesByMask()
{
    QTemporaryDir dir;
    makeFixture(dir);
    QWidget owner;
    FileBrowser browser(&owner, QStringLiteral("All files (*.*)|*.*|GIF (*.gif)|*.gif|JPG (*.jpg)|*.jpg"), dir.path());
    owner.show();
    // Order ignores case: A.htm comes before b.gif, and README after page two.htm.
    QCOMPARE(entries(browser.fileList()), (QStringList{"A.htm", "b.gif", "c.jpg", "page two.htm", "README"}));
    QCOMPARE(browser.filterBox()->count(), 3);
    QCOMPARE(browser.filterBox()->currentText(), QStringLiteral("All files (*.*)"));
    browser.filterBox()->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user, so the
    // test sends it by hand.
    emit browser.filterBox()->activated(1);
    QCOMPARE(entries(browser.fileList()), QStringList{"b.gif"});
    // The box was last set to index 1, yet the full list of five returns: the index carried by the
    // signal decides the mask.
    emit browser.filterBox()->activated(0);
    QCOMPARE(browser.fileList()->count(), 5);

    // With no file selected the path is empty, not the folder's path.
    QCOMPARE(browser.selectedPath(), QString());
    selectFile(browser.fileList(), QStringLiteral("page two.htm"));
    QCOMPARE(browser.selectedPath(), QDir(dir.path()).filePath(QStringLiteral("page two.htm")));
    // The drive holding the folder is the one shown.
    QVERIFY(dir.path().startsWith(browser.driveBox()->currentText()));
}

void ImageLinkTest::browserMovesIntoFoldersAndReportsUnreadableOnes()
{
    QTemporaryDir dir;
    makeFixture(dir);
    QWidget owner;
    FileBrowser browser(&owner, QStringLiteral("HTML files (*.htm)|*.htm|All files (*.*)|*.*"), dir.path());
    owner.show();
    QCOMPARE(entries(browser.fileList()), (QStringList{"A.htm", "page two.htm"}));
    // value(0) gives a null pointer when nothing is found, which the next check reports, where
    // first() on an empty list would be invalid.
    QListWidgetItem *sub = browser.folderList()->findItems(QStringLiteral("sub"), Qt::MatchExactly).value(0);
    QVERIFY(sub);
    // Sent by hand in place of the user's Enter or double-click on the folder.
    emit browser.folderList()->itemActivated(sub);
    QCOMPARE(browser.folder(), QDir(dir.path()).filePath(QStringLiteral("sub")));
    QCOMPARE(entries(browser.fileList()), QStringList{"inner.htm"});
    // The path down to the folder: its last entry is the folder itself.
    QVERIFY(browser.folderList()->item(0)->text() == QStringLiteral("/"));
    QCOMPARE(browser.folderList()->currentItem()->text(), QStringLiteral("sub"));

    // A folder that went away meanwhile (unreadable even for root): the error box, and the browser
    // stays where it was.
    QVERIFY(QDir().mkpath(dir.path() + "/gone"));
    // Goes back up from sub and reads the folder again, so that the newly made folder gets an
    // entry that can then be removed behind the browser's back.
    browser.setFolder(dir.path());
    QListWidgetItem *gone = browser.folderList()->findItems(QStringLiteral("gone"), Qt::MatchExactly).value(0);
    QVERIFY(gone);
    QVERIFY(QDir(dir.path() + "/gone").removeRecursively());
    QString message;
    // Set up before the signal is sent, because the box appears while that emit is still running;
    // its text is left in message.
    answerBox(QStringLiteral("ErrorBox"), QMessageBox::Ok, &message);
    emit browser.folderList()->itemActivated(gone);
    QCOMPARE(message, QStringLiteral("Cannot read folder %1.").arg(dir.path() + "/gone"));
    QCOMPARE(browser.folder(), QDir::cleanPath(dir.path()));
    QCOMPARE(entries(browser.fileList()), (QStringList{"A.htm", "page two.htm"}));
}

// Compares the folder list with the path split at its slashes, then measures the indentation from
// the pixels drawn, since the item texts carry none.
void ImageLinkTest::foldersAreNamedBareAndDrawnIndented()
{
    QTemporaryDir dir;
    makeFixture(dir);
    QWidget owner;
    FileBrowser browser(&owner, QStringLiteral("All files (*.*)|*.*"), dir.path());
    owner.show();
    QListWidget *folders = browser.folderList();
    // The path down to the folder, then its subfolders: each entry the folder's name alone.
    const QStringList path = QDir::cleanPath(dir.path()).split(u'/', Qt::SkipEmptyParts);
    // For a folder /tmp/x the rows are "/", "tmp", "x", "alpha", "Beta", "sub": the path from the
    // root down, then the subfolders sorted without regard to case.
    const QStringList names = QStringList{"/"} + path + QStringList{"alpha", "Beta", "sub"};
    QCOMPARE(entries(folders), names);

    // Each step of the path drawn one further in, the subfolders one further than the folder (a glyph's
    // own side bearing moves a row's start by a pixel or two, a step of indentation by far more).
    folders->setGeometry(0, 0, 300, 400);
    owner.resize(300, 400);
    // Layout and drawing have to be settled before the rows are measured.
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    const QList<int> starts = rowStarts(folders);
    // Row 0 is the root, so the number of path parts is also the row of the folder itself: 2 for
    // /tmp/x.
    const int current = int(path.size());
    QStringList shown;
    for (int start : starts)
        shown << QString::number(start);
    // All the starts go into the failure message, so a wrong step can be seen against its
    // neighbours.
    const QByteArray drawn = "rows start at " + shown.join(u' ').toLatin1();
    // Runs one row past the folder, to the first subfolder. For /tmp/x, rows 1 to 3 must each
    // begin at least 5 pixels right of the row above.
    for (int row = 1; row <= current + 1; ++row)
        QVERIFY2(starts[row] >= starts[row - 1] + 5, drawn);
    // The remaining subfolders, rows 4 and 5 in that example, must line up with the first one to
    // within 2 pixels.
    for (int row = current + 2; row < starts.size(); ++row)
        QVERIFY2(qAbs(starts[row] - starts[current + 1]) <= 2, drawn);

    // Type-ahead goes to the folder of that letter, whatever its case, and Enter opens it.
    QTest::keyClick(folders, Qt::Key_B);
    QCOMPARE(folders->currentItem()->text(), QStringLiteral("Beta"));
    QTest::keyClick(folders, Qt::Key_Return);
    QCOMPARE(browser.folder(), QDir(dir.path()).filePath(QStringLiteral("Beta")));
}

// Each row names a window, a control in it by object name, and the reference size that control is
// measured against.
void ImageLinkTest::layoutsKeepTheOriginalSizes_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QSize>("original"); // in units of 1/120 inch
    QTest::newRow("Image Helper, folders") << "ImageForm" << "DirectoryListBox1" << QSize(244, 168);
    QTest::newRow("Image Helper, files") << "ImageForm" << "FileListBox1" << QSize(213, 290);
    QTest::newRow("Image Helper, group") << "ImageForm" << "GroupBox1" << QSize(232, 114);
    QTest::newRow("Image Helper, Add Code") << "ImageForm" << "Button1" << QSize(200, 24);
    QTest::newRow("Link Helper, folders") << "LinkForm" << "DirectoryListBox1" << QSize(244, 168);
    QTest::newRow("Link Helper, files") << "LinkForm" << "FileListBox1" << QSize(213, 171);
    QTest::newRow("Link Helper, group") << "LinkForm" << "GroupBox1" << QSize(450, 153);
    QTest::newRow("Link Helper, Add Code") << "LinkForm" << "Button1" << QSize(200, 24);
    QTest::newRow("Link Helper, Add to URL") << "LinkForm" << "BitBtn1" << QSize(105, 24);
}

// Sizes are lower bounds only: a control may grow beyond its reference size with the style or
// font, but not fall below it.
void ImageLinkTest::layoutsKeepTheOriginalSizes()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(QSize, original);
    TestProgram program;
    program.newDocument();
    // The two helpers have different types, so one branch is cast to their common base to give the
    // conditional a single type.
    HelperWindow *helper = window == QLatin1String("ImageForm") ? static_cast<HelperWindow *>(program.imageHelper())
                                                                 : program.linkHelper();
    helper->bringUp();
    QVERIFY(QTest::qWaitForWindowExposed(helper));
    auto *widget = helper->findChild<QWidget *>(control);
    QVERIFY(widget);
    // Units of 1/120 inch times 0.8 are pixels at 96 to the inch: 244 by 168 becomes at least 195
    // by 134.
    const QSize least(qRound(original.width() * 0.8), qRound(original.height() * 0.8));
    QVERIFY2(widget->width() >= least.width() && widget->height() >= least.height(),
             qPrintable(QStringLiteral("%1x%2").arg(widget->width()).arg(widget->height())));
    // The two lists share the width, folders 244 to files 213.
    const double share = double(child<QListWidget>(helper, "FileListBox1")->width()) /
                         child<QListWidget>(helper, "DirectoryListBox1")->width();
    // 213 / 244 is about 0.873, so a share between roughly 0.773 and 0.973 passes.
    QVERIFY2(qAbs(share - 213.0 / 244) < 0.1, qPrintable(QString::number(share)));
}

// Follows the image helper from the toolbar button to the inserted tag, once with both fields
// filled and once with both empty.
void ImageLinkTest::imageAddCode()
{
    QTemporaryDir dir;
    makeFixture(dir);
    TestProgram program;
    DocumentWindow *document = program.newDocument();
    document->editor()->setSelText(QStringLiteral("a SEL b"));
    // Start and length: three characters from position 2 cover "SEL", which the tag then replaces.
    document->editor()->select(2, 3);
    child<QToolButton>(program.mainFrame(), "SpeedButton3")->click();
    QVERIFY(program.imageHelper()->isVisible());
    auto *files = child<QListWidget>(program.imageHelper(), "FileListBox1");
    auto *add = child<QPushButton>(program.imageHelper(), "Button1");
    child<FileBrowser>(program.imageHelper(), "fileBrowser")->setFolder(dir.path());
    selectFile(files, QStringLiteral("b.gif"));
    child<QLineEdit>(program.imageHelper(), "Edit1")->setText(QStringLiteral("Company logo"));
    add->click();
    // SRC holds the bare file name, without the folder it was picked from.
    QCOMPARE(documentText(document), QByteArray("a <IMG SRC=\"b.gif\" ALT=\"Company logo\"> b"));
    // The caret ends just behind the tag, at 2 + 36 = 38, and that is where the second tag goes in
    // below.
    QCOMPARE(document->editor()->selStart(), 2 + qsizetype(strlen("<IMG SRC=\"b.gif\" ALT=\"Company logo\">")));
    QVERIFY(!program.imageHelper()->isVisible());
    // Focus moves through window events, so the check is repeated for a while instead of being
    // made once.
    QTRY_VERIFY(document->editor()->hasFocus());

    child<QToolButton>(program.mainFrame(), "SpeedButton3")->click();
    // The list keeps its selection from one showing to the next, so b.gif would be inserted again
    // without this. The ALT field needs no clearing, as showing the window empties it.
    files->clearSelection();
    add->click();
    QCOMPARE(documentText(document), QByteArray("a <IMG SRC=\"b.gif\" ALT=\"Company logo\"><IMG SRC=\"\" ALT=\"\"> b"));
}

// Covers the two ways a file name reaches the URL field, the button and a double-click, and then
// the insertion of the finished link.
void ImageLinkTest::linkAddToUrlAndDoubleClick()
{
    QTemporaryDir dir;
    makeFixture(dir);
    TestProgram program;
    DocumentWindow *document = program.newDocument();
    document->editor()->setSelText(QStringLiteral("selected"));
    document->editor()->select(0, 8);
    child<QToolButton>(program.mainFrame(), "SpeedButton4")->click();
    auto *files = child<QListWidget>(program.linkHelper(), "FileListBox1");
    auto *url = child<QLineEdit>(program.linkHelper(), "Edit2");
    auto *addToUrl = child<QPushButton>(program.linkHelper(), "BitBtn1");
    child<FileBrowser>(program.linkHelper(), "fileBrowser")->setFolder(dir.path());
    // No mask has been chosen yet, so this is the link helper's starting filter, which shows only
    // the .htm files.
    QCOMPARE(entries(files), (QStringList{"A.htm", "page two.htm"}));
    url->setText(QStringLiteral("typed.htm"));
    addToUrl->click(); // nothing selected: the URL is emptied
    QCOMPARE(url->text(), QString());
    url->setText(QStringLiteral("typed.htm"));
    selectFile(files, QStringLiteral("A.htm"));
    addToUrl->click();
    QCOMPARE(url->text(), QStringLiteral("A.htm"));
    QListWidgetItem *two = files->findItems(QStringLiteral("page two.htm"), Qt::MatchExactly).first();
    // Emitting the double-click signal does not select anything by itself, so the file is selected
    // first, as the first press of a real double-click would do.
    selectFile(files, two->text());
    emit files->itemDoubleClicked(two);
    QCOMPARE(url->text(), QStringLiteral("page two.htm"));
    // A double-click only fills the URL; the window stays open for the link text.
    QVERIFY(program.linkHelper()->isVisible());
    child<QLineEdit>(program.linkHelper(), "Edit1")->setText(QStringLiteral("Next page"));
    child<QPushButton>(program.linkHelper(), "Button1")->click();
    QCOMPARE(documentText(document), QByteArray("<A HREF=\"page two.htm\">Next page</A>"));
    QVERIFY(!program.linkHelper()->isVisible());
    QTRY_VERIFY(document->editor()->hasFocus());
}

// Separates what a new showing resets, the two text fields, from what it keeps: folder, mask and
// selected file.
void ImageLinkTest::showingEmptiesFieldsButKeepsTheBrowser()
{
    QTemporaryDir dir;
    makeFixture(dir);
    TestProgram program;
    program.newDocument();
    child<QToolButton>(program.mainFrame(), "SpeedButton4")->click();
    auto *browser = child<FileBrowser>(program.linkHelper(), "fileBrowser");
    auto *filter = child<QComboBox>(program.linkHelper(), "FilterComboBox1");
    auto *text = child<QLineEdit>(program.linkHelper(), "Edit1");
    auto *url = child<QLineEdit>(program.linkHelper(), "Edit2");
    browser->setFolder(dir.path());
    // The signal applies the mask and the next line makes the box agree with it. This has to come
    // before the selection, because c.jpg is not listed under the starting mask.
    emit filter->activated(1);
    filter->setCurrentIndex(1);
    selectFile(child<QListWidget>(program.linkHelper(), "FileListBox1"), QStringLiteral("c.jpg"));
    text->setText(QStringLiteral("text"));
    url->setText(QStringLiteral("url"));
    child<QToolButton>(program.mainFrame(), "SpeedButton4")->click(); // open already: kept
    QCOMPARE(text->text(), QStringLiteral("text"));
    child<QPushButton>(program.linkHelper(), "Button2")->click();
    QVERIFY(!program.linkHelper()->isVisible());
    // Now the window was hidden, so the same button counts as a new showing and empties the
    // fields.
    child<QToolButton>(program.mainFrame(), "SpeedButton4")->click();
    QCOMPARE(text->text(), QString());
    QCOMPARE(url->text(), QString());
    QCOMPARE(browser->folder(), QDir::cleanPath(dir.path()));
    QCOMPARE(filter->currentIndex(), 1);
    QCOMPARE(TextFile::fileNamePart(browser->selectedPath()), QStringLiteral("c.jpg"));
    // The Image Helper keeps a browser of its own.
    QVERIFY(child<FileBrowser>(program.imageHelper(), "fileBrowser")->folder() != browser->folder());
}

void ImageLinkTest::browserReadsItsFolderAtTheFirstShowing_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("window");
    QTest::newRow("Image Helper") << "SpeedButton3" << "ImageForm";
    QTest::newRow("Link Helper") << "SpeedButton4" << "LinkForm";
}

// Opens each helper by its button and checks that the lists are read when it is first shown, not
// when the program starts, and not again at a later showing.
void ImageLinkTest::browserReadsItsFolderAtTheFirstShowing()
{
    QFETCH(QString, button);
    QFETCH(QString, window);
    QTemporaryDir dir;
    makeFixture(dir);
    const QString started = QDir::currentPath();
    // Declared after dir and therefore run before dir is destroyed, so the process has left the
    // temporary folder by the time it is removed. It also runs when a check fails and returns
    // early.
    const auto restore = qScopeGuard([&] { QDir::setCurrent(started); });
    // The program starts in the folder; a file and a folder are made there after the start.
    QVERIFY(QDir::setCurrent(dir.path()));
    TestProgram program;
    program.newDocument();
    HelperWindow *helper = window == QLatin1String("ImageForm") ? static_cast<HelperWindow *>(program.imageHelper())
                                                                 : program.linkHelper();
    // Made after the helper exists but before it is shown: a list read at construction would lack
    // both the file and the folder.
    writeBytes(dir.filePath(QStringLiteral("made later.htm")), "x");
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("later")));
    child<QToolButton>(program.mainFrame(), qPrintable(button))->click();
    QVERIFY(helper->isVisible());
    auto *files = child<QListWidget>(helper, "FileListBox1");
    auto *folders = child<QListWidget>(helper, "DirectoryListBox1");
    QVERIFY2(entries(files).contains(QStringLiteral("made later.htm")), qPrintable(entries(files).join(u',')));
    QVERIFY2(entries(folders).contains(QStringLiteral("later")), qPrintable(entries(folders).join(u',')));
    QVERIFY(dir.path().startsWith(child<QComboBox>(helper, "DriveComboBox1")->currentText()));

    // A later showing keeps what the lists hold.
    selectFile(files, QStringLiteral("made later.htm"));
    writeBytes(dir.filePath(QStringLiteral("made after showing.htm")), "x");
    helper->close();
    child<QToolButton>(program.mainFrame(), qPrintable(button))->click();
    // The new file is absent because reopening does not read the folder again, which is also why
    // the selection survives.
    QVERIFY(!entries(files).contains(QStringLiteral("made after showing.htm")));
    QCOMPARE(TextFile::fileNamePart(child<FileBrowser>(helper, "fileBrowser")->selectedPath()),
             QStringLiteral("made later.htm"));
}

// The number of entries in the last column is the number of key presses. Three files get four
// presses, so the last one shows that Down stays on the final row; an empty string stands for no
// item at all.
void ImageLinkTest::downWithNothingSelectedSelectsTheFirst_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QStringList>("files"); // of the folder shown
    QTest::addColumn<QStringList>("selected"); // after each Down
    // QTemporaryDir makes its folder under the temporary path by default, so the first part here,
    // "tmp" for /tmp, is also the second row of the folder list.
    const QStringList path = QDir::cleanPath(QDir::tempPath()).split(u'/', Qt::SkipEmptyParts);
    QTest::newRow("files") << "FileListBox1" << QStringList{"a.htm", "b.htm", "c.htm"}
                           << QStringList{"a.htm", "b.htm", "c.htm", "c.htm"};
    QTest::newRow("one file") << "FileListBox1" << QStringList{"only.htm"} << QStringList{"only.htm", "only.htm"};
    QTest::newRow("no file") << "FileListBox1" << QStringList{} << QStringList{"", ""};
    QTest::newRow("folders") << "DirectoryListBox1" << QStringList{} << QStringList{"/", path.value(0)};
}

void ImageLinkTest::downWithNothingSelectedSelectsTheFirst()
{
    QFETCH(QString, list);
    QFETCH(QStringList, files);
    QFETCH(QStringList, selected);
    QTemporaryDir dir;
    for (const QString &name : files)
        writeBytes(dir.filePath(name), "x");
    QWidget owner;
    FileBrowser browser(&owner, QStringLiteral("All files (*.*)|*.*"), dir.path());
    // The lists are found through owner, the widget handed to the browser, by object name.
    auto *widget = owner.findChild<QListWidget *>(list);
    QVERIFY(widget);
    owner.resize(400, 300);
    widget->setGeometry(0, 0, 400, 300);
    owner.show();
    owner.activateWindow();
    // Keyboard focus is only given within an active window, so the focus check below depends on
    // this wait.
    QVERIFY(QTest::qWaitForWindowActive(&owner));
    // Nothing selected, as a list stands when it is first tabbed into (the folders' current one is
    // let go, as a Ctrl+click does).
    widget->clearSelection();
    widget->setFocus(Qt::TabFocusReason);
    QVERIFY(widget->hasFocus());
    QVERIFY(widget->selectedItems().isEmpty());
    for (const QString &expected : selected) {
        QTest::keyClick(widget, Qt::Key_Down);
        const QList<QListWidgetItem *> now = widget->selectedItems();
        // Selected and current item are both checked after each press, since one could move
        // without the other.
        QCOMPARE(now.isEmpty() ? QString() : now.first()->text(), expected);
        QCOMPARE(widget->currentItem() ? widget->currentItem()->text() : QString(), expected);
    }
}

// Supplies main with a QApplication, which the widgets need. The moc output is included below
// because a class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(ImageLinkTest)
#include "tst_ImageLink.moc"
