/*
 * Tests Printing::print at three levels: against a recording canvas that turns the job into a list
 * of strings, against a real printer writing a PDF, and through the program's print dialog. The
 * recorded runs pin down page breaks, copy order, progress counts and the choice between end and
 * abort. The PDF runs read the result back with pdftotext or look at which files are left on disk.
 * The dialog runs set up their whenModal handlers before calling print() on the document, and the
 * handlers then answer the windows that come up.
 */
#include "TestSupport.h"

#include "common/KavelError.h"
#include "core/PageCanvas.h"
#include "editor/PrinterCanvas.h"
#include "core/Printing.h"

#include <QDir>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>

namespace {

// Writes down what the pagination does: "page" for every new page, "x,y text" for every line.
class Recording : public PageCanvas
{
public:
    Recording(int lineHeight, int pageHeight) : rowHeight(lineHeight), height(pageHeight) {}
    int lineHeight() override { return rowHeight; }
    int pageHeight() override { return height; }
    void begin(const QString &title) override { events << "begin " + title; }
    void newPage() override
    {
        // A countdown: 1 makes the first newPage() throw, 2 the second, and 0 switches the failure
        // off because the test stops before the decrement. The throw comes before the page is
        // recorded, so a failed page leaves no "page" event.
        if (failOnPage && --failOnPage == 0)
            throw KavelError(QStringLiteral("out of paper"));
        events << QStringLiteral("page");
    }
    void drawText(int x, int y, const QString &text) override { events << QStringLiteral("%1,%2 %3").arg(x).arg(y).arg(text); }
    bool pageDone(qsizetype done, qsizetype total) override
    {
        progress << QStringLiteral("%1/%2").arg(done).arg(total);
        // Returning false is how the canvas asks for the job to stop. With cancelAt at -1 no count
        // of finished pages matches, so the job runs through.
        return done != cancelAt;
    }
    void end() override { events << QStringLiteral("end"); }
    void abort() override { events << QStringLiteral("abort"); }

    // Drawing, page breaks and the closing call share one list, so a test can check their order
    // and that nothing follows "end" or "abort".
    QStringList events;
    QStringList progress;
    int failOnPage = 0;
    // The user cancels when this many pages are done.
    int cancelAt = -1;

private:
    int rowHeight;
    int height;
};

// Wraps a list as the pair of functions that Printing reads from: the number of lines, and the
// line at an index from 0. Both lambdas capture the list by value, so the result stays valid after
// a temporary argument is gone.
Printing::Lines linesOf(const QStringList &lines)
{
    return {[lines] { return lines.size(); }, [lines](qsizetype i) { return lines[i]; }};
}

// Gives "1" to "n", so that a line's text tells its place in the document. With n = 0 the list is
// empty, which stands for an empty document.
QStringList numbered(int n)
{
    QStringList lines;
    for (int i = 1; i <= n; ++i)
        lines << QString::number(i);
    return lines;
}

// "20,y n" for lines first..last at slots from the first slot on.
QStringList page(int first, int last, int firstSlot)
{
    QStringList events;
    for (int i = first; i <= last; ++i)
        events << QStringLiteral("20,%1 %2").arg(10 * (firstSlot + i - first)).arg(i);
    return events;
}

// The PDF's text as pdftotext reads it, or an empty string when it could not run.
QString pdfText(const QString &pdf, const QStringList &options = {})
{
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), options + QStringList{pdf, QStringLiteral("-")});
    // False also when the program could not be started, so a missing pdftotext ends here and not
    // in a crash.
    if (!pdftotext.waitForFinished())
        return QString();
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

// A printer that writes a PDF file, with its print target.
struct PdfJob
{
    explicit PdfJob(const QString &pdf) : printer(QPrinter::HighResolution), target(printer)
    {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
    }
    // Must stay declared before target: members are built in the order of declaration, and target
    // is constructed from this printer. They are destroyed in reverse, so the printer also
    // outlives the target.
    QPrinter printer;
    PrinterCanvas target;
};

// Finds a button by its label without the '&' that marks the keyboard shortcut. Only the copy
// returned by text() is changed, not the button. Gives nullptr when no button matches.
QPushButton *buttonOf(QWidget *window, const QString &text)
{
    for (QPushButton *button : window->findChildren<QPushButton *>())
        if (button->text().remove(u'&') == text)
            return button;
    return nullptr;
}

// Whether the window shows a control with this text once every part of it is open.
bool offers(QWidget *window, const QString &text)
{
    for (QAbstractButton *control : window->findChildren<QAbstractButton *>())
        if (control->text().remove(u'&') == text && control->isVisibleTo(window))
            return true;
    return false;
}

// Files larger than the limit cannot be written while the guard lives, for root too.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &before);
        // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
        // write fail with an error that the printing code can meet, as on a full disk. It is set
        // before the limit takes effect.
        oldHandler = signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = before;
        // Only the soft limit is lowered. The hard limit stays as it was, so the destructor may
        // raise the soft one again without special rights.
        small.rlim_cur = bytes;
        active = setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit()
    {
        // The limit goes back before the signal handler, so there is no moment when the small
        // limit applies and the signal could end the process.
        setrlimit(RLIMIT_FSIZE, &before);
        signal(SIGXFSZ, oldHandler);
    }
    bool active = false;

private:
    struct rlimit before {};
    sighandler_t oldHandler;
};

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data fills the
// table for the slot of the same name, which then runs once per row.
class PrintingTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt's own dialogs are made of widgets, which the tests can search for buttons and click.
    // Native ones could not be driven that way.
    void initTestCase() { QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs); }
    void pagination_data();
    void pagination();
    void failureMidwayAbortsTheJob();
    void progressAndCancel_data();
    void progressAndCancel();
    void realJobIntoPdf();
    void charactersPrintedAsTheyAre();
    void failedJobIntoFileLeavesNoFile();
    void printCommandThroughTheDialog();
    void cancelledJobLeavesNoFile();
};

void PrintingTest::pagination_data()
{
    QTest::addColumn<int>("pageHeight");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("copies");
    QTest::addColumn<bool>("collate");
    QTest::addColumn<QStringList>("events");

    // Lines of 10 pixels on pages of 50: four lines a page (50 / 10 - 1).
    const QStringList begin{"begin Title"}, end{"end"}, next{"page"};
    // begin() already opens the first page, so "page" appears only between pages. The first page
    // starts at slot 1 and fills slots 1 to 4, y 10 to 40.
    QTest::newRow("exactly L lines: one page") << 50 << numbered(4) << 1 << false << begin + page(1, 4, 1) + end;
    QTest::newRow("L + 1 lines: the last alone at the top") << 50 << numbered(5) << 1 << false
                                                           << begin + page(1, 4, 1) + next + page(5, 5, 0) + end;
    // Only the first page of the whole job starts one slot down. The second copy's first page
    // starts at slot 0 like the other later pages, hence page(1, 4, 0).
    QTest::newRow("2 copies collated: 1 2 1 2") << 50 << numbered(8) << 2 << true
                                               << begin + page(1, 4, 1) + next + page(5, 8, 0) + next + page(1, 4, 0) +
                                                      next + page(5, 8, 0) + end;
    QTest::newRow("2 copies not collated: 1 1 2 2") << 50 << numbered(8) << 2 << false
                                                   << begin + page(1, 4, 1) + next + page(1, 4, 0) + next +
                                                          page(5, 8, 0) + next + page(5, 8, 0) + end;
    // Two copies of one blank page need a single "page" event, since begin() supplies the first.
    QTest::newRow("empty document: a blank page per copy") << 50 << QStringList() << 2 << true << begin + next + end;
    // 15 / 10 - 1 is 0, which would never get past the first line, so at least one line goes on a
    // page.
    QTest::newRow("L below 1: a line a page") << 15 << numbered(2) << 1 << false
                                             << begin + page(1, 1, 1) + next + page(2, 2, 0) + end;
    // An empty line takes up its slot but draws nothing: "c" lands at y 30 and there is no event
    // for y 20.
    QTest::newRow("tabs and empty lines as they are") << 50 << QStringList{"a\tb", "", "c"} << 1 << false
                                                     << QStringList{"begin Title", "20,10 a\tb", "20,30 c", "end"};
}

void PrintingTest::pagination()
{
    QFETCH(int, pageHeight);
    QFETCH(QStringList, lines);
    QFETCH(int, copies);
    QFETCH(bool, collate);
    QFETCH(QStringList, events);
    Recording target(10, pageHeight);
    Printing::print(target, linesOf(lines), copies, collate, QStringLiteral("Title"));
    QCOMPARE(target.events, events);
}

void PrintingTest::failureMidwayAbortsTheJob()
{
    Recording target(10, 50);
    // Six lines at four a page need one page break, so the job fails there, with the first page
    // already drawn.
    target.failOnPage = 1;
    QVERIFY_THROWS_EXCEPTION(KavelError, Printing::print(target, linesOf(numbered(6)), 1, false, "T"));
    QCOMPARE(target.events.last(), QStringLiteral("abort"));
    QVERIFY(!target.events.contains(QStringLiteral("end")));
}

void PrintingTest::progressAndCancel_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("copies");
    QTest::addColumn<int>("cancelAt");
    QTest::addColumn<QStringList>("progress");

    // Four lines a page, as above.
    QTest::newRow("every page of every copy counts") << 8 << 2 << -1 << QStringList{"0/4", "1/4", "2/4", "3/4", "4/4"};
    QTest::newRow("a part page counts whole") << 5 << 1 << -1 << QStringList{"0/2", "1/2", "2/2"};
    QTest::newRow("empty document: its one blank page") << 0 << 1 << -1 << QStringList{"0/1", "1/1"};
    QTest::newRow("cancelled before the first page") << 8 << 1 << 0 << QStringList{"0/2"};
    QTest::newRow("cancelled midway") << 8 << 2 << 2 << QStringList{"0/4", "1/4", "2/4"};
    // Cancelling still counts when the last page is already done: the job is aborted although
    // nothing was left to draw.
    QTest::newRow("cancelled on the last page") << 8 << 1 << 2 << QStringList{"0/2", "1/2", "2/2"};
}

void PrintingTest::progressAndCancel()
{
    QFETCH(int, lines);
    QFETCH(int, copies);
    QFETCH(int, cancelAt);
    QFETCH(QStringList, progress);
    Recording target(10, 50);
    target.cancelAt = cancelAt;
    const bool completed = Printing::print(target, linesOf(numbered(lines)), copies, true, QStringLiteral("T"));
    QCOMPARE(target.progress, progress);
    QCOMPARE(completed, cancelAt < 0);
    // A cancelled job stops at once and is aborted, not ended.
    QCOMPARE(target.events.last(), completed ? QStringLiteral("end") : QStringLiteral("abort"));
    QCOMPARE(target.events.count(QStringLiteral("end")), completed ? 1 : 0);
    // "2/4" gives 2 finished pages and so one "page" event, as begin() opened the first. This also
    // shows that no new page is started after the cancel. With "0/2" the subtraction gives -1,
    // which std::max lifts to 0.
    const int pagesDone = progress.last().section(u'/', 0, 0).toInt();
    QCOMPARE(target.events.count(QStringLiteral("page")), std::max(0, pagesDone - 1));
}

void PrintingTest::realJobIntoPdf()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("job.pdf"));
    PdfJob job(pdf);
    PrinterCanvas &target = job.target;
    const int perPage = Printing::linesPerPage(target);
    QVERIFY(perPage > 10);
    QStringList lines;
    // Three lines more than a page holds, so the second page gets exactly three.
    for (int i = 0; i < perPage + 3; ++i)
        lines << QStringLiteral("line%1").arg(i);
    // pdftotext splits this line into two words, so the first page reads line0, tab, here, line2,
    // and word indexes run one ahead of line numbers from there on.
    lines[1] = QStringLiteral("tab\there");
    Printing::print(target, linesOf(lines), 1, false, QStringLiteral("Untitled"));

    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    QVERIFY(pdftotext.waitForFinished());
    const QString html = QString::fromUtf8(pdftotext.readAllStandardOutput());
    QCOMPARE(html.count(QStringLiteral("<page ")), 2);
    // Every word with its page and its top.
    static const QRegularExpression word(QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>"));
    QList<QList<QPair<double, QString>>> pages;
    // mid(1) drops what comes before the first page element, so that pages[0] is the first page.
    for (const QString &pageText : html.split(QStringLiteral("<page ")).mid(1)) {
        pages.append(QList<QPair<double, QString>>());
        for (const QRegularExpressionMatch &m : word.globalMatch(pageText))
            pages.last().append({m.captured(2).toDouble(), m.captured(3)});
    }
    QCOMPARE(pages.size(), 2);
    QCOMPARE(pages[0].first().second, QStringLiteral("line0"));
    QCOMPARE(pages[0][1].second, QStringLiteral("tab"));
    QCOMPARE(pages[0].last().second, QStringLiteral("line%1").arg(perPage - 1));
    QCOMPARE(pages[1].first().second, QStringLiteral("line%1").arg(perPage));
    QCOMPARE(pages[1].size(), 3);
    // One line height apart; the job's first line one slot down, the second page's at the top.
    const double step = pages[0][3].first - pages[0][2].first;
    QVERIFY(step > 0);
    // Starts at 3 because words 1 and 2 share a line and would give a distance of 0. From word 3
    // on there is one word per line.
    for (int i = 3; i + 1 < pages[0].size(); ++i)
        QVERIFY(qAbs(pages[0][i + 1].first - pages[0][i].first - step) < 0.2);
    QVERIFY(qAbs(pages[0].first().first - pages[1].first().first - step) < 0.2);
}

void PrintingTest::charactersPrintedAsTheyAre()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("job.pdf"));
    PdfJob job(pdf);
    PrinterCanvas &target = job.target;
    // Letters that fonts like to join: fi, ffi, fl, ff, ffl.
    const QString line = QStringLiteral("first office flow stuff baffle");
    QVERIFY(Printing::print(target, linesOf({line}), 1, false, QStringLiteral("T")));
    // If letters were joined into one glyph, the text could come back with other characters than
    // went in. trimmed() takes off the line end and form feed that pdftotext adds.
    QCOMPARE(pdfText(pdf).trimmed(), line);
}

void PrintingTest::failedJobIntoFileLeavesNoFile()
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("job.pdf"));
    PdfJob job(pdf);
    PrinterCanvas &target = job.target;
    QStringList lines;
    for (int i = 0; i < 20000; ++i)
        lines << QStringLiteral("line %1 of a job that does not fit on the disk").arg(i);
    QString message;
    {
        // As on a full disk: the pages written so far fit, the rest does not.
        FileSizeLimit limit(64 * 1024);
        // A failed check returns from the test at once; the guard's destructor still lifts the
        // limit.
        QVERIFY(limit.active);
        try {
            Printing::print(target, linesOf(lines), 1, false, QStringLiteral("T"));
        } catch (const KavelError &e) {
            message = e.message();
        }
    }
    // Compared after the guard's scope has closed, so the limit is off again. If print() did not
    // throw, message is still empty and this fails.
    QCOMPARE(message, QStringLiteral("Printing failed midway and was cancelled"));
    QVERIFY(!QFile::exists(pdf));
    // Looks at the whole directory, so a leftover under another name would be noticed too.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());

    // The printer is not spoilt for the next job.
    QVERIFY(Printing::print(target, linesOf({QStringLiteral("fits")}), 1, false, QStringLiteral("T")));
    QVERIFY(QFile::exists(pdf));
}

void PrintingTest::printCommandThroughTheDialog()
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("print.pdf"));
    TestProgram program;
    DocumentWindow *document = program.newDocument();
    document->editor()->setSelText(QStringLiteral("first\nsecond\n"));
    QPrinter &printer = program.mainFrame()->printer();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);

    // The dialog offers copies and collation, but no page range or reverse order: the job prints
    // every page from the first on.
    QStringList offered;
    whenModal([&](QWidget *w) {
        auto *dialog = qobject_cast<QPrintDialog *>(w);
        if (!dialog)
            return false;
        // The options are folded away at first, and offers() passes over controls in a folded
        // part. They are opened here so that an absent control is really absent and not just
        // hidden.
        if (QPushButton *more = buttonOf(dialog, QStringLiteral("Options >>")))
            more->click();
        for (const char *control : {"Collate", "Print all", "Pages from", "Pages", "Reverse"})
            if (offers(dialog, QString::fromLatin1(control)))
                offered << QString::fromLatin1(control);
        // The first round only inspects the dialog. Rejecting it must leave no file, which also
        // makes the file found after the second round proof of that print.
        dialog->reject();
        return true;
    });
    document->print();
    QVERIFY(!QFile::exists(pdf));
    QCOMPARE(offered, QStringList{QStringLiteral("Collate")});

    whenModal([](QWidget *w) {
        auto *dialog = qobject_cast<QPrintDialog *>(w);
        if (dialog)
            dialog->accept();
        return dialog != nullptr;
    });
    document->print();
    QVERIFY(QFile::exists(pdf));
    QCOMPARE(printer.docName(), QStringLiteral("Untitled"));
    // The line end in the pattern keeps "/Type /Pages", the PDF's page tree, out of the count.
    // Either kind of line end is accepted.
    QCOMPARE(readBytes(pdf).count("/Type /Page\n") + readBytes(pdf).count("/Type /Page\r"), 1);
}

void PrintingTest::cancelledJobLeavesNoFile()
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("long.pdf"));
    TestProgram program;
    DocumentWindow *document = program.newDocument();
    // Some thousand pages: seconds of work, so that the progress shows.
    document->editor()->setSelText(QStringLiteral("a line of a long page\n").repeated(100000));
    QPrinter &printer = program.mainFrame()->printer();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);

    // Two handlers are set up for one print() call: this one accepts the print dialog, the next
    // cancels the progress window. Each returns false for a window that is not its own.
    whenModal([](QWidget *w) {
        auto *dialog = qobject_cast<QPrintDialog *>(w);
        if (dialog)
            dialog->accept();
        return dialog != nullptr;
    });
    QString shown;
    bool wasWriting = false;
    whenModal([&](QWidget *w) {
        auto *progress = qobject_cast<QProgressDialog *>(w);
        if (!progress || progress->objectName() != QStringLiteral("PrintProgress"))
            return false;
        auto *bar = progress->findChild<QProgressBar *>();
        // Joins label and bar text so that one pattern can check both, for example "Printing
        // Untitled|Page 3 of 2000". Without a bar the second half is empty and the pattern fails.
        shown = progress->labelText() + u'|' + (bar ? bar->text() : QString());
        // Has to be read before the click on Cancel. It shows that the file was there during the
        // job, so its absence afterwards means it was removed and not that it was never written.
        wasWriting = QFile::exists(pdf);
        buttonOf(progress, QStringLiteral("Cancel"))->click();
        return true;
    });
    document->print();
    QVERIFY(wasWriting);
    static const QRegularExpression pages(QStringLiteral("^Printing Untitled\\|Page [0-9]+ of ([0-9]+)$"));
    const QRegularExpressionMatch match = pages.match(shown);
    QVERIFY2(match.hasMatch(), qPrintable(shown));
    QVERIFY(match.captured(1).toInt() > 1000);
    QVERIFY(!QFile::exists(pdf));
    QVERIFY(!QApplication::activeModalWidget());

    // The program's printer takes the next job as usual.
    document->editor()->selectAll();
    document->editor()->setSelText(QStringLiteral("short"));
    whenModal([](QWidget *w) {
        auto *dialog = qobject_cast<QPrintDialog *>(w);
        if (dialog)
            dialog->accept();
        return dialog != nullptr;
    });
    document->print();
    QVERIFY(QFile::exists(pdf));
}

QTEST_MAIN(PrintingTest)
#include "tst_Printing.moc"
