// The benchmarks: each figure beside its floor measured in the same run, as a ratio.
#include "Inputs.h"

#include "app/FormSet.h"
#include "editor/Editor.h"
#include "core/FindReplace.h"
#include "editor/DocumentWindow.h"
#include "core/TextFile.h"
#include "shell/MainFrame.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <Qsci/qsciscintilla.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>
#include <malloc.h>
#include <chrono>
#include <thread>

namespace {

// Waits until the widget has painted once.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget *w) : widget(w) { w->installEventFilter(this); }
    void wait()
    {
        while (!painted)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    void reset() { painted = false; }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (o == widget && e->type() == QEvent::Paint)
            painted = true;
        return false;
    }

private:
    QWidget *widget;
    bool painted = false;
};

double seconds(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

long peakKiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Milliseconds per character typed at the end (or the start) of the text, with the editor repainting
// each time.
double typingMs(QsciScintilla &editor, int keys, bool atEnd = true)
{
    PaintWatch watch(editor.viewport());
    editor.SendScintilla(atEnd ? QsciScintillaBase::SCI_DOCUMENTEND : QsciScintillaBase::SCI_DOCUMENTSTART);
    editor.setFocus();
    QCoreApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < keys; ++i) {
        watch.reset();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QCoreApplication::sendEvent(&editor, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QCoreApplication::sendEvent(&editor, &release);
        watch.wait();
    }
    return seconds(timer) * 1000 / keys;
}

long rssKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').constFirst().toLong();
    return 0;
}

// Ends the process once its memory passes the limit: prints "over seconds kib".
void watchMemory(long limitKiB)
{
    std::thread([limitKiB] {
        QElapsedTimer t;
        t.start();
        for (;;) {
            const long kib = rssKiB();
            if (kib > limitKiB) {
                std::printf("over %.6f %ld\n", seconds(t), kib);
                std::fflush(stdout);
                std::_Exit(0);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }).detach();
}

// Processor time the program spends in the second after the last key, waiting for events.
double busyAfterMs()
{
    auto cpuMs = [] {
        timespec t {};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
    };
    const double start = cpuMs();
    QElapsedTimer wall;
    wall.start();
    while (wall.elapsed() < 1000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return cpuMs() - start;
}

// One measurement in a process of its own, so that its peak memory is its own: prints "seconds kib".
int child(const QString &mode, const QString &path)
{
    // No run may take the machine's memory: 4 GB at most.
    watchMemory(4L << 20);
    QElapsedTimer timer;
    if (mode == QLatin1String("open-document")) {
        FormSet::setUpApplication();
        FormSet::create();
        mainFrame->show();
        mainFrame->newDocument();
        DocumentWindow *document = mainFrame->activeDocument();
        PaintWatch watch(document->editor()->viewport());
        QCoreApplication::processEvents();
        watch.reset();
        timer.start();
        document->loadFile(path);
        watch.wait();
    } else {
        QsciScintilla raw;
        raw.setUtf8(true);
        raw.resize(450, 246);
        raw.show();
        PaintWatch watch(raw.viewport());
        QCoreApplication::processEvents();
        watch.reset();
        timer.start();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return 1;
        const QByteArray bytes = f.readAll();
        raw.SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, static_cast<unsigned long>(bytes.size()), bytes.constData());
        watch.wait();
    }
    std::printf("%.6f %ld\n", seconds(timer), peakKiB());
    return 0;
}

struct Run
{
    double seconds;
    long kib;
    bool over = false; // stopped at the memory limit
};

Run runChild(const QString &mode, const QString &path)
{
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {mode, path});
    p.waitForFinished(-1);
    const QList<QByteArray> parts = p.readAllStandardOutput().trimmed().split(' ');
    if (parts.size() == 3 && parts[0] == "over")
        return {parts[1].toDouble(), parts[2].toLong(), true};
    if (parts.size() != 2)
        qFatal("child %s failed", qPrintable(mode));
    return {parts[0].toDouble(), parts[1].toLong()};
}

double best(int times, const std::function<double()> &once)
{
    double b = 1e30;
    for (int i = 0; i < times; ++i)
        b = std::min(b, once());
    return b;
}

// A row whose target is a figure of its own rather than a ratio.
void rowWithin(const char *what, double figure, double floor, const char *unit, const char *floorName,
               double limit, const char *limitText)
{
    std::printf("| %-40s | %10.3f %-3s | %10.3f %-3s %-28s | %5.2f x | %s: %s |\n", what, figure, unit, floor, unit,
                floorName, figure / floor, limitText, figure <= limit ? "met" : "MISSED");
}

bool wanted(const char *section)
{
    const QByteArray only = qgetenv("KAVEL_BENCH");
    return only.isEmpty() || only.split(',').contains(section);
}

// Heap in use, in bytes.
double heapBytes()
{
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd);
}

void row(const char *what, double figure, double floor, const char *unit, const char *floorName, double target)
{
    const double ratio = figure / floor;
    std::printf("| %-40s | %10.3f %-3s | %10.3f %-3s %-28s | %5.2f x | %s |\n", what, figure, unit, floor, unit,
                floorName, ratio, target > 0 ? (ratio <= target ? qPrintable(QStringLiteral("<= %1 x: met").arg(target))
                                                                 : qPrintable(QStringLiteral("<= %1 x: MISSED").arg(target)))
                                                     : "");
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsSet("KAVEL_BENCH_PLATFORM")
                                   ? qgetenv("KAVEL_BENCH_PLATFORM") : QByteArray("offscreen"));
    QApplication app(argc, argv);
    // Each row shows as soon as it is measured, also into a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 3)
        return child(args[1], args[2]);

    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("page.htm"));
    const QString line = dir.filePath(QStringLiteral("line.htm"));
    const QByteArray pageBytes = Inputs::page(20'000'000, false);
    const QByteArray lineBytes = Inputs::page(2'000'000, true);
    writeFile(page, pageBytes);
    writeFile(line, lineBytes);

    std::printf("| figure | ours | floor | ratio | target |\n|---|---|---|---|---|\n");

    if (wanted("open")) {
        Run doc {1e30, 0}, raw {1e30, 0};
        for (int i = 0; i < 3; ++i) {
            const Run d = runChild(QStringLiteral("open-document"), page);
            const Run r = runChild(QStringLiteral("open-raw"), page);
            doc = {std::min(doc.seconds, d.seconds), std::max(doc.kib, d.kib)};
            raw = {std::min(raw.seconds, r.seconds), std::max(raw.kib, r.kib)};
        }
        row("open 20 MB page to first paint", doc.seconds * 1000, raw.seconds * 1000, "ms", "(raw control, same bytes)", 1.3);
        row("peak memory opening it", doc.kib / 1024.0, raw.kib / 1024.0, "MiB", "(raw control, same bytes)", 1.5);
    }

    FormSet::setUpApplication();
    FormSet::create();
    mainFrame->show();

    if (wanted("empty")) {
        // Heap taken by one more empty document, against one more bare control of the same size.
        const int count = 20;
        QCoreApplication::processEvents();
        const double before = heapBytes();
        for (int i = 0; i < count; ++i)
            mainFrame->newDocument();
        QCoreApplication::processEvents();
        const double documents = (heapBytes() - before) / count;
        // The bare controls share one window, as the documents share the frame.
        auto holder = std::make_unique<QWidget>();
        holder->resize(mainFrame->size());
        holder->show();
        QCoreApplication::processEvents();
        const double beforeBare = heapBytes();
        for (int i = 0; i < count; ++i) {
            auto *bare = new QsciScintilla(holder.get());
            bare->resize(450, 246);
            bare->show();
        }
        QCoreApplication::processEvents();
        const double controls = (heapBytes() - beforeBare) / count;
        holder.reset();
        for (QMdiSubWindow *sub : mainFrame->mdiArea()->subWindowList())
            delete sub;
        rowWithin("memory of one more empty document", documents / 1048576, controls / 1048576, "MiB",
                  "(raw control)", 0.75, "<= 0.75 MiB");
    }

    mainFrame->newDocument();
    DocumentWindow *document = mainFrame->activeDocument();
    if (wanted("save")) {
        document->loadFile(page);
        const QString rawCopy = dir.filePath(QStringLiteral("raw.htm"));
        const double save = best(5, [&] {
            QElapsedTimer t;
            t.start();
            document->save();
            return seconds(t);
        });
        const double write = best(5, [&] {
            QElapsedTimer t;
            t.start();
            writeFile(rawCopy, pageBytes);
            return seconds(t);
        });
        const QString safeCopy = dir.filePath(QStringLiteral("safe.htm"));
        writeFile(safeCopy, pageBytes);
        const double safeWrite = best(5, [&] {
            QElapsedTimer t;
            t.start();
            QSaveFile f(safeCopy);
            if (!f.open(QIODevice::WriteOnly) || f.write(pageBytes) != pageBytes.size() || !f.commit())
                qFatal("cannot save %s", qPrintable(safeCopy));
            return seconds(t);
        });
        row("save 20 MB page", save * 1000, write * 1000, "ms", "(raw write of the bytes)", 1.5);
        row("save 20 MB page", save * 1000, safeWrite * 1000, "ms", "(QSaveFile of the bytes)", 0);
        // A file of two names is overwritten in place, its old bytes kept in a copy meanwhile: two
        // writes and two syncs of the page's size (one where the file system clones) against the
        // rename's one of each.
        const QString secondName = dir.filePath(QStringLiteral("second-name.htm"));
        if (::link(QFile::encodeName(document->filePath()).constData(), QFile::encodeName(secondName).constData()) != 0)
            qFatal("cannot link %s", qPrintable(secondName));
        const double inPlace = best(5, [&] {
            QElapsedTimer t;
            t.start();
            document->save();
            return seconds(t);
        });
        QFile::remove(secondName);
        row("save 20 MB page in place (second name)", inPlace * 1000, save * 1000, "ms", "(the save by a rename)", 2.5);
    }

    if (wanted("typing")) {
        document->loadFile(line);
        QsciScintilla plain;
        plain.setUtf8(true);
        plain.resize(document->editor()->size());
        plain.show();
        plain.SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, static_cast<unsigned long>(lineBytes.size()),
                            lineBytes.constData());
        QCoreApplication::processEvents();
        const double ours = best(3, [&] { return typingMs(*document->editor(), 10); });
        const double oursAfter = busyAfterMs();
        const double floor = best(2, [&] { return typingMs(plain, 3); });
        const double floorAfter = busyAfterMs();
        rowWithin("type a character at the end of a 2 MB line", ours, floor, "ms", "(raw control, defaults)", 16,
                  "<= 16 ms");
        rowWithin("  busy in the second after the last key", oursAfter, floorAfter, "ms", "(raw control, defaults)",
                  100, "<= 100 ms");

        // Typing at the end of a big page of ordinary lines, against typing at its start.
        document->loadFile(page);
        plain.SendScintilla(QsciScintillaBase::SCI_SETTEXT, 0ul, pageBytes.constData());
        QCoreApplication::processEvents();
        const double atEnd = best(3, [&] { return typingMs(*document->editor(), 200, true); });
        const double atStart = best(3, [&] { return typingMs(*document->editor(), 200, false); });
        const double rawEnd = best(2, [&] { return typingMs(plain, 5, true); });
        row("type at the end of a 20 MB page", atEnd, atStart, "ms", "(ours, at its start)", 1.5);
        row("type at the end of a 20 MB page", atEnd, rawEnd, "ms", "(raw control, at the end)", 0);
    }

    if (wanted("replace")) {
        // Replace All of 200,000 occurrences in a 20 MB page.
        const QByteArray many = Inputs::occurrences(200'000);
        const QString manyPath = dir.filePath(QStringLiteral("many.htm"));
        writeFile(manyPath, many);
        QByteArray expected = many;
        expected.replace("bold", "strong");
        const double replaceAll = best(3, [&] {
            document->loadFile(manyPath);
            QElapsedTimer t;
            t.start();
            const qint64 n = document->editor()->replaceAll("bold", "strong", {});
            const double s = seconds(t);
            if (n != 200'000 || document->editor()->content() != QByteArrayView(expected))
                qFatal("Replace All gave a wrong result");
            return s;
        });
        const double sed = best(3, [&] {
            QElapsedTimer t;
            t.start();
            QProcess p;
            p.setStandardOutputFile(dir.filePath(QStringLiteral("sed.out")));
            p.start(QStringLiteral("sed"), {QStringLiteral("s/bold/strong/g"), manyPath});
            p.waitForFinished(-1);
            return seconds(t);
        });
        const double bytesReplace = best(3, [&] {
            QByteArray copy = many;
            QElapsedTimer t;
            t.start();
            copy.replace("bold", "strong");
            return seconds(t);
        });
        row("Replace All, 200,000 in 20 MB", replaceAll * 1000, sed * 1000, "ms", "(sed, same replacement)", 2);
        row("Replace All, 200,000 in 20 MB", replaceAll * 1000, bytesReplace * 1000, "ms", "(one pass over the bytes)", 0);
    }

    if (wanted("table")) {
        // Replace All whose result is one long line, until it has been painted, against the raw
        // control given the result.
        const QByteArray table = Inputs::table(66'000);
        const QString tablePath = dir.filePath(QStringLiteral("table.htm"));
        writeFile(tablePath, table);
        // 240 characters of the kind a generated table repeats in every cell.
        QByteArray cell = "<td class=\"cell\" style=\"border: 1px solid #999999; padding: 2px 4px; "
                          "font-family: Arial, sans-serif; font-size: 10pt; color: #333333; "
                          "background-color: #f4f4f4; text-align: left; vertical-align: top;";
        cell += QByteArray(240 - 2 - cell.size(), ' ') + "\">";
        QByteArray result = table;
        result.replace("<td>", cell);
        PaintWatch watch(document->editor()->viewport());
        const double ours = best(2, [&] {
            document->loadFile(tablePath);
            QCoreApplication::processEvents();
            watch.reset();
            QElapsedTimer t;
            t.start();
            const qint64 n = document->editor()->replaceAll("<td>", cell, {});
            watch.wait();
            const double s = seconds(t);
            if (n != 66'000 || document->editor()->content() != QByteArrayView(result))
                qFatal("Replace All gave a wrong result");
            return s;
        });
        QsciScintilla raw;
        raw.setUtf8(true);
        raw.resize(document->editor()->size());
        raw.show();
        PaintWatch rawWatch(raw.viewport());
        const double floor = best(2, [&] {
            raw.SendScintilla(QsciScintillaBase::SCI_CLEARALL);
            QCoreApplication::processEvents();
            rawWatch.reset();
            QElapsedTimer t;
            t.start();
            raw.SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, static_cast<unsigned long>(result.size()),
                              result.constData());
            rawWatch.wait();
            return seconds(t);
        });
        rowWithin("Replace All giving a 16 MB line, painted", ours * 1000, floor * 1000, "ms",
                  "(raw control given the result)", 1000, "<= 1 s");
    }

    if (wanted("longline")) {
        const QString longLine = dir.filePath(QStringLiteral("long.htm"));
        writeFile(longLine, Inputs::page(50'000'000, true));
        const Run d = runChild(QStringLiteral("open-document"), longLine);
        const Run r = runChild(QStringLiteral("open-raw"), longLine);
        rowWithin("open a 50 MB line to first paint", d.seconds * 1000, r.seconds * 1000, "ms",
                  "(raw control, same bytes)", 3000, "<= 3 s");
    }

    if (wanted("huge")) {
        // A sparse file of a gigabyte of NUL bytes: no disk and no memory until it is read.
        const QString huge = dir.filePath(QStringLiteral("huge.htm"));
        QFile f(huge);
        if (!f.open(QIODevice::WriteOnly) || !f.resize(TextFile::maxSize))
            qFatal("cannot make %s", qPrintable(huge));
        f.close();
        const Run d = runChild(QStringLiteral("open-document"), huge);
        const double fileMiB = TextFile::maxSize / 1048576.0;
        if (d.over)
            std::printf("| open a 1 GiB line                        | stopped at %.0f MiB after %.1f s | %10.3f MiB (the file) | > %.2f x | <= 3 x: MISSED |\n",
                        d.kib / 1024.0, d.seconds, fileMiB, d.kib / 1024.0 / fileMiB);
        else
            row("peak memory opening a 1 GiB line", d.kib / 1024.0, fileMiB, "MiB", "(the file)", 3);
    }

    if (wanted("find")) {
        // Find Next upward from the end, the only occurrence at the start.
        document->loadFile(page);
        document->editor()->select(0, 0);
        document->editor()->setSelText(QStringLiteral("needle "));
        const qint64 end = document->editor()->length();
        const double upward = best(5, [&] {
            document->editor()->select(end, 0);
            QElapsedTimer t;
            t.start();
            const FindReplace::Match m = FindReplace::findNext(document->editor()->content(), end, 0, "needle",
                                                               {false, false, false});
            const double s = seconds(t);
            if (m.start != 0)
                qFatal("upward search missed");
            return s;
        });
        const double forward = best(5, [&] {
            QElapsedTimer t;
            t.start();
            const qint64 pos = document->editor()->find("needle", 1, end, false, false).start;
            const double s = seconds(t);
            if (pos != -1)
                qFatal("forward search found a second needle");
            return s;
        });
        row("Find Next up, 20 MB, occurrence at start", upward * 1000, forward * 1000, "ms", "(one forward search)", 2);
    }

    FormSet::destroy();
    return 0;
}
