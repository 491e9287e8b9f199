#include "TestSupport.h"

#include "helpers/FileBrowser.h"
#include "helpers/Fragments.h"
#include "helpers/ImageHelper.h"
#include "helpers/LinkHelper.h"

#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

QStringList entries(QListWidget *list)
{
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    return names;
}

void makeFixture(const QTemporaryDir &dir)
{
    QDir d(dir.path());
    for (const char *name : {"b.gif", "A.htm", "c.jpg", "page two.htm", "README"})
        writeBytes(d.filePath(QString::fromLatin1(name)), "x");
    d.mkdir(QStringLiteral("sub"));
    writeBytes(d.filePath(QStringLiteral("sub/inner.htm")), "x");
}

void selectFile(QListWidget *list, const QString &name)
{
    const QList<QListWidgetItem *> found = list->findItems(name, Qt::MatchExactly);
    QVERIFY(!found.isEmpty());
    list->setCurrentItem(found.first());
    found.first()->setSelected(true);
}

} // namespace

class ImageLinkTest : public QObject
{
    Q_OBJECT

private slots:
    void selectedFileName_data();
    void selectedFileName();
    void imageCode_data();
    void imageCode();
    void linkCode_data();
    void linkCode();
    void browserListsFilesByMask();
    void browserMovesIntoFoldersAndReportsUnreadableOnes();
    void imageAddCode();
    void linkAddToUrlAndDoubleClick();
    void showingEmptiesFieldsButKeepsTheBrowser();
};

void ImageLinkTest::selectedFileName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("full path") << "/srv/site/logo.gif" << "logo.gif";
    QTest::newRow("no separator") << "logo.gif" << "logo.gif";
    QTest::newRow("ends in the separator") << "/srv/site/" << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("spaces kept") << "/srv/my site/page two.htm" << "page two.htm";
}

void ImageLinkTest::selectedFileName()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(Fragments::SelectedFileName(path), name);
}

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
    QCOMPARE(Fragments::BuildImageCode(file, alt), code);
}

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
    QCOMPARE(Fragments::BuildLinkCode(url, text), code);
}

void ImageLinkTest::browserListsFilesByMask()
{
    QTemporaryDir dir;
    makeFixture(dir);
    QWidget owner;
    FileBrowser browser(&owner, QStringLiteral("All files (*.*)|*.*|GIF (*.gif)|*.gif|JPG (*.jpg)|*.jpg"), dir.path());
    QCOMPARE(entries(browser.FileListBox1), (QStringList{"A.htm", "b.gif", "c.jpg", "page two.htm", "README"}));
    QCOMPARE(browser.FilterComboBox1->count(), 3);
    QCOMPARE(browser.FilterComboBox1->currentText(), QStringLiteral("All files (*.*)"));
    browser.FilterComboBox1->setCurrentIndex(1);
    emit browser.FilterComboBox1->activated(1);
    QCOMPARE(entries(browser.FileListBox1), QStringList{"b.gif"});
    emit browser.FilterComboBox1->activated(0);
    QCOMPARE(browser.FileListBox1->count(), 5);

    QCOMPARE(browser.FileName(), QString());
    selectFile(browser.FileListBox1, QStringLiteral("page two.htm"));
    QCOMPARE(browser.FileName(), QDir(dir.path()).filePath(QStringLiteral("page two.htm")));
    // The drive holding the folder is the one shown.
    QVERIFY(dir.path().startsWith(browser.DriveComboBox1->currentText()));
}

void ImageLinkTest::browserMovesIntoFoldersAndReportsUnreadableOnes()
{
    QTemporaryDir dir;
    makeFixture(dir);
    QWidget owner;
    FileBrowser browser(&owner, QStringLiteral("HTML files (*.htm)|*.htm|All files (*.*)|*.*"), dir.path());
    QCOMPARE(entries(browser.FileListBox1), (QStringList{"A.htm", "page two.htm"}));
    QListWidgetItem *sub = browser.DirectoryListBox1->findItems(QStringLiteral("sub"), Qt::MatchEndsWith).value(0);
    QVERIFY(sub);
    emit browser.DirectoryListBox1->itemActivated(sub);
    QCOMPARE(browser.folder(), QDir(dir.path()).filePath(QStringLiteral("sub")));
    QCOMPARE(entries(browser.FileListBox1), QStringList{"inner.htm"});
    // The path down to the folder: its last entry is the folder itself.
    QVERIFY(browser.DirectoryListBox1->item(0)->text() == QStringLiteral("/"));
    QCOMPARE(browser.DirectoryListBox1->currentItem()->text().trimmed(), QStringLiteral("sub"));

    // A folder that went away meanwhile (unreadable even for root): the error box, and the browser
    // stays where it was.
    QVERIFY(QDir().mkpath(dir.path() + "/gone"));
    browser.setFolder(dir.path());
    QListWidgetItem *gone = browser.DirectoryListBox1->findItems(QStringLiteral("gone"), Qt::MatchEndsWith).value(0);
    QVERIFY(gone);
    QVERIFY(QDir(dir.path() + "/gone").removeRecursively());
    QString message;
    answerBox(QStringLiteral("ErrorBox"), QMessageBox::Ok, &message);
    emit browser.DirectoryListBox1->itemActivated(gone);
    QCOMPARE(message, QStringLiteral("Cannot read folder %1.").arg(dir.path() + "/gone"));
    QCOMPARE(browser.folder(), QDir::cleanPath(dir.path()));
    QCOMPARE(entries(browser.FileListBox1), (QStringList{"A.htm", "page two.htm"}));
}

void ImageLinkTest::imageAddCode()
{
    QTemporaryDir dir;
    makeFixture(dir);
    Program program;
    TEditForm *document = program.newDocument();
    document->Editor->setSelText(QStringLiteral("a SEL b"));
    document->Editor->select(2, 3);
    FrameForm->SpeedButton3->click();
    QVERIFY(ImageForm->isVisible());
    ImageForm->browser->setFolder(dir.path());
    selectFile(ImageForm->FileListBox1, QStringLiteral("b.gif"));
    ImageForm->Edit1->setText(QStringLiteral("Company logo"));
    ImageForm->Button1->click();
    QCOMPARE(documentText(document), QByteArray("a <IMG SRC=\"b.gif\" ALT=\"Company logo\"> b"));
    QCOMPARE(document->Editor->selStart(), 2 + qsizetype(strlen("<IMG SRC=\"b.gif\" ALT=\"Company logo\">")));
    QVERIFY(!ImageForm->isVisible());
    QTRY_VERIFY(document->Editor->hasFocus());

    FrameForm->SpeedButton3->click();
    ImageForm->FileListBox1->clearSelection();
    ImageForm->Button1->click();
    QCOMPARE(documentText(document), QByteArray("a <IMG SRC=\"b.gif\" ALT=\"Company logo\"><IMG SRC=\"\" ALT=\"\"> b"));
}

void ImageLinkTest::linkAddToUrlAndDoubleClick()
{
    QTemporaryDir dir;
    makeFixture(dir);
    Program program;
    TEditForm *document = program.newDocument();
    document->Editor->setSelText(QStringLiteral("selected"));
    document->Editor->select(0, 8);
    FrameForm->SpeedButton4->click();
    LinkForm->browser->setFolder(dir.path());
    QCOMPARE(entries(LinkForm->FileListBox1), (QStringList{"A.htm", "page two.htm"}));
    LinkForm->Edit2->setText(QStringLiteral("typed.htm"));
    LinkForm->BitBtn1->click(); // nothing selected: the URL is emptied
    QCOMPARE(LinkForm->Edit2->text(), QString());
    LinkForm->Edit2->setText(QStringLiteral("typed.htm"));
    selectFile(LinkForm->FileListBox1, QStringLiteral("A.htm"));
    LinkForm->BitBtn1->click();
    QCOMPARE(LinkForm->Edit2->text(), QStringLiteral("A.htm"));
    QListWidgetItem *two = LinkForm->FileListBox1->findItems(QStringLiteral("page two.htm"), Qt::MatchExactly).first();
    selectFile(LinkForm->FileListBox1, two->text());
    emit LinkForm->FileListBox1->itemDoubleClicked(two);
    QCOMPARE(LinkForm->Edit2->text(), QStringLiteral("page two.htm"));
    QVERIFY(LinkForm->isVisible());
    LinkForm->Edit1->setText(QStringLiteral("Next page"));
    LinkForm->Button1->click();
    QCOMPARE(documentText(document), QByteArray("<A HREF=\"page two.htm\">Next page</A>"));
    QVERIFY(!LinkForm->isVisible());
    QTRY_VERIFY(document->Editor->hasFocus());
}

void ImageLinkTest::showingEmptiesFieldsButKeepsTheBrowser()
{
    QTemporaryDir dir;
    makeFixture(dir);
    Program program;
    program.newDocument();
    FrameForm->SpeedButton4->click();
    LinkForm->browser->setFolder(dir.path());
    emit LinkForm->FilterComboBox1->activated(1);
    LinkForm->FilterComboBox1->setCurrentIndex(1);
    selectFile(LinkForm->FileListBox1, QStringLiteral("c.jpg"));
    LinkForm->Edit1->setText(QStringLiteral("text"));
    LinkForm->Edit2->setText(QStringLiteral("url"));
    FrameForm->SpeedButton4->click(); // open already: kept
    QCOMPARE(LinkForm->Edit1->text(), QStringLiteral("text"));
    LinkForm->Button2->click();
    QVERIFY(!LinkForm->isVisible());
    FrameForm->SpeedButton4->click();
    QCOMPARE(LinkForm->Edit1->text(), QString());
    QCOMPARE(LinkForm->Edit2->text(), QString());
    QCOMPARE(LinkForm->browser->folder(), QDir::cleanPath(dir.path()));
    QCOMPARE(LinkForm->FilterComboBox1->currentIndex(), 1);
    QCOMPARE(Fragments::SelectedFileName(LinkForm->browser->FileName()), QStringLiteral("c.jpg"));
    // The Image Helper keeps a browser of its own.
    QVERIFY(ImageForm->browser->folder() != LinkForm->browser->folder());
}

QTEST_MAIN(ImageLinkTest)
#include "tst_ImageLink.moc"
