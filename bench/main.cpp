// The benchmarks: each figure beside its floor measured in the same run, as a ratio.
#include "Inputs.h"
#include "../tests/NaiveSearch.h"
#include "../tests/XDisplay.h"

#include "app/Program.h"
#include "app/UnsavedTextRecovery.h"
#include "common/Widgets.h"
#include "core/RecoveryWriter.h"
#include "editor/CopyKeeper.h"
#include "editor/Editor.h"
#include "core/FindReplace.h"
#include "editor/DocumentWindow.h"
#include "core/TextFile.h"
#include "shell/MainFrame.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTimer>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <Qsci/qsciscintilla.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include <malloc.h>
#include <chrono>
#include <thread>

namespace {

// Waits until the widget, or a widget in it, has painted once.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget *w)
    {
        w->installEventFilter(this);
        for (QWidget *inside : w->findChildren<QWidget *>())
            inside->installEventFilter(this);
    }
    void wait()
    {
        while (!painted)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    void reset() { painted = false; }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            painted = true;
        // A widget made later over the watched one (the view of long lines) paints for it.
        if (e->type() == QEvent::ChildAdded)
            if (auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(e)->child()))
                child->installEventFilter(this);
        return false;
    }

private:
    bool painted = false;
};

double seconds(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

// Heap in use, in bytes.
double heapBytes()
{
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd);
}

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The process's peak resident memory. Not getrusage's: it keeps the peak of the process that started
// this one, from before it started this program.
long statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').constFirst().toLong();
    return 0;
}

long peakKiB()
{
    return statusKiB("VmHWM:");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Gives the editor the focus in an active window, as the text a user types into has.
void focusAsTyped(QsciScintilla &editor)
{
    editor.window()->activateWindow();
    QElapsedTimer timer;
    timer.start();
    while (QApplication::activeWindow() != editor.window() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    editor.setFocus();
    QCoreApplication::processEvents();
    if (!editor.hasFocus())
        qFatal("the editor typed into did not get the focus");
}

// Milliseconds per character typed at the end (or the start) of the text, with the editor repainting
// each time.
double typingMs(QsciScintilla &editor, int keys, bool atEnd = true)
{
    PaintWatch watch(editor.viewport());
    editor.SendScintilla(atEnd ? QsciScintillaBase::SCI_DOCUMENTEND : QsciScintillaBase::SCI_DOCUMENTSTART);
    focusAsTyped(editor);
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

// Milliseconds per character an input method commits at the end of the text, with the editor
// repainting each time.
double commitMs(QsciScintilla &editor, int characters)
{
    PaintWatch watch(editor.viewport());
    editor.SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    focusAsTyped(editor);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < characters; ++i) {
        watch.reset();
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("\u4E2D"));
        QCoreApplication::sendEvent(&editor, &commit);
        watch.wait();
    }
    return seconds(timer) * 1000 / characters;
}

// Milliseconds from a key until the editor has painted again.
double keyMs(QsciScintilla &editor, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    PaintWatch watch(editor.viewport());
    QCoreApplication::processEvents();
    watch.reset();
    QElapsedTimer timer;
    timer.start();
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(&editor, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QCoreApplication::sendEvent(&editor, &release);
    watch.wait();
    return seconds(timer) * 1000;
}

// Milliseconds from a click at the point of the editor's viewport until it has painted again.
double clickMs(QsciScintilla &editor, QPoint at)
{
    PaintWatch watch(editor.viewport());
    QWidget *target = editor.viewport()->childAt(at);
    if (!target)
        target = editor.viewport();
    const QPoint local = target->mapFrom(editor.viewport(), at);
    QCoreApplication::processEvents();
    watch.reset();
    QElapsedTimer timer;
    timer.start();
    QMouseEvent press(QEvent::MouseButtonPress, local, target->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, target->mapToGlobal(local), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
    watch.wait();
    return seconds(timer) * 1000;
}

// Writes generated lines of the page's kind until the file holds the bytes, without holding them.
void writeLines(const QString &path, qint64 bytes, bool oneLine = false)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    const QByteArray piece = Inputs::page(16 << 20, oneLine);
    for (qint64 done = 0; done < bytes; done += piece.size())
        if (f.write(piece.first(std::min<qint64>(piece.size(), bytes - done))) < 0)
            qFatal("cannot write %s", qPrintable(path));
}

double readMs(const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.readAll().isEmpty())
        qFatal("cannot read %s", qPrintable(path));
    return seconds(timer) * 1000;
}

// The key-th key of typing lines of 40 characters: an x, and Enter after every 40.
void typeLineKey(QsciScintilla &editor, int key)
{
    const bool lineEnd = key % 41 == 40;
    const Qt::Key pressed = lineEnd ? Qt::Key_Return : Qt::Key_X;
    const QString text = lineEnd ? QStringLiteral("\r") : QStringLiteral("x");
    QKeyEvent press(QEvent::KeyPress, pressed, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&editor, &press);
    QKeyEvent release(QEvent::KeyRelease, pressed, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&editor, &release);
}

// Milliseconds per key typed at the end of the text for the given time, in lines of 40 characters,
// with the editor repainting each time; the slowest key's milliseconds (after the first ten) go to slowest.
double typingForMs(QsciScintilla &editor, int milliseconds, double *slowest)
{
    PaintWatch watch(editor.viewport());
    editor.SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    focusAsTyped(editor);
    QElapsedTimer timer;
    timer.start();
    *slowest = 0;
    int keys = 0;
    for (; timer.elapsed() < milliseconds; ++keys) {
        const qint64 start = timer.nsecsElapsed();
        watch.reset();
        typeLineKey(editor, keys);
        watch.wait();
        // The first keys style and lay out what the page shows: not typing's cost.
        if (keys >= 10)
            *slowest = std::max(*slowest, double(timer.nsecsElapsed() - start) / 1e6);
    }
    return seconds(timer) * 1000 / keys;
}

long rssKiB()
{
    return statusKiB("VmRSS:");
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

// The least an open can do: the file read into fresh memory, checked as UTF-8, and its bytes copied
// into a fresh buffer of their size, as they go into the editor's.
void openFloor(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    QByteArray bytes(f.size(), Qt::Uninitialized);
    if (f.read(bytes.data(), bytes.size()) != bytes.size())
        qFatal("cannot read %s", qPrintable(path));
    if (!QByteArrayView(bytes).isValidUtf8())
        std::printf("not UTF-8\n");
    QByteArray buffer(bytes.size(), Qt::Uninitialized);
    std::memcpy(buffer.data(), bytes.constData(), size_t(bytes.size()));
    // The copy is used, so that it is made.
    if (buffer.back() != bytes.back())
        qFatal("the copy differs");
}

// Answers the next Open dialog with the path, as a user types it into its name field.
void answerOpenDialog(const QString &path)
{
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, path] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!name)
            qFatal("the Open dialog has no name field");
        name->setFocus();
        name->setText(path);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        timer->deleteLater();
    });
    timer->start(0);
}

// Opens the page through the Open dialog and closes it again, as a user does, 500 times; prints the
// heap in use and the resident memory, in KiB, after the 20th and the last.
int openCloseCycles(const QString &path)
{
    const Program program;
    MainFrame *frame = program.mainFrame();
    frame->show();
    frame->activateWindow();
    QCoreApplication::processEvents();
    double heap20 = 0, rss20 = 0;
    for (int cycle = 1; cycle <= 500; ++cycle) {
        answerOpenDialog(path);
        frame->openDocument();
        DocumentWindow *document = frame->activeDocument();
        if (!document || document->filePath() != path)
            qFatal("the page did not open");
        QCoreApplication::processEvents();
        document->closeDocument();
        // The sub window goes with the events that follow its close.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (cycle == 20) {
            heap20 = heapBytes() / 1024;
            rss20 = rssKiB();
        }
    }
    if (!frame->mdiArea()->subWindowList().isEmpty())
        qFatal("a document stayed open");
    std::printf("%.1f %.1f %.1f %.1f\n", heap20, heapBytes() / 1024, rss20, double(rssKiB()));
    return 0;
}

// A window of Qt's own: a plain widget of a document's size under a document's caption.
class BareWindow : public QWidget
{
public:
    explicit BareWindow(QSize size) : size(size) { setWindowTitle(QStringLiteral("Untitled")); }
    QSize sizeHint() const override { return size; }

private:
    QSize size;
};

// Milliseconds a new document takes to its first paint: the median of 10 with one document open,
// then of 10 with 190 open. And the same for a bare window of Qt's own in the same area, closed
// again after each: what the area itself spends on the windows open. Prints the four.
int newDocuments()
{
    const Program program;
    MainFrame *frame = program.mainFrame();
    frame->show();
    frame->activateWindow();
    QCoreApplication::processEvents();
    const auto newOne = [frame] {
        QElapsedTimer t;
        t.start();
        frame->newDocument();
        PaintWatch watch(frame->activeDocument()->editor()->viewport());
        watch.wait();
        return seconds(t) * 1000;
    };
    QSize documentSize;
    const auto bareOne = [frame, &documentSize] {
        QElapsedTimer t;
        t.start();
        auto *inside = new BareWindow(documentSize);
        QMdiSubWindow *sub = frame->mdiArea()->addSubWindow(inside);
        PaintWatch watch(inside);
        sub->show();
        inside->setFocus();
        watch.wait();
        const double ms = seconds(t) * 1000;
        delete sub;
        QCoreApplication::processEvents();
        return ms;
    };
    const auto median = [](const auto &one) {
        std::vector<double> times;
        for (int i = 0; i < 10; ++i)
            times.push_back(one());
        return medianOf(times);
    };
    newOne();
    documentSize = frame->activeDocument()->size();
    const double firstBare = median(bareOne);
    const double first = median(newOne);
    while (frame->mdiArea()->subWindowList().size() < 190)
        newOne();
    const double manyBare = median(bareOne);
    std::printf("%.6f %.6f %.6f %.6f\n", first, median(newOne), firstBare, manyBare);
    return 0;
}

// The bytes this process has had written to the disk so far.
qint64 writtenBytes()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        qFatal("cannot read /proc/self/io");
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith("write_bytes:"))
            return line.mid(12).trimmed().toLongLong();
    return 0;
}

double threadCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Lets the event loop run until the clock reads ms.
void idleUntil(const QElapsedTimer &clock, qint64 ms)
{
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void idleFor(qint64 ms)
{
    QElapsedTimer clock;
    clock.start();
    idleUntil(clock, ms);
}

// A frame with one document holding the page, its caret at the end, with copies of its unsaved text
// kept in stateFolder or not: the set-up of the runs that type or edit in a process of their own.
// The folder is emptied first. It lies beside the page in the bench's own folder, so that what a run
// that ends early leaves goes with that folder.
struct PageAtItsEnd
{
    PageAtItsEnd(const QString &path, const QString &folder, bool kept)
        : stateFolder((QDir(folder).removeRecursively(), folder)), recovery(stateFolder)
    {
        if (kept && !recovery.writer())
            qFatal("cannot keep copies in %s", qPrintable(stateFolder));
        MainFrame *frame = program.mainFrame();
        frame->setCopyWriter(kept ? recovery.writer() : nullptr);
        frame->show();
        frame->newDocument();
        document = frame->activeDocument();
        document->loadFile(path);
        document->editor()->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    }
    bool keptJournal() const { return !QDir(stateFolder).entryList({QStringLiteral("*.journal")}, QDir::Files).isEmpty(); }

    // Its copies, once the run needs them no more.
    void removeCopies() { QDir(stateFolder).removeRecursively(); }

    const QString stateFolder;
    UnsavedTextRecovery recovery;
    const Program program;
    DocumentWindow *document = nullptr;
};

// Typing 5 keys a second at the end of a page, with or without copies of its unsaved text kept, in a
// process of its own: prints its peak memory (KiB), the bytes it had written to the disk while typing,
// those of the copies' bases among them, the slowest key (ms, from the key to its paint), the thread
// of the windows' processor time a key (ms) and the seconds typed.
int typeSteadily(const QString &path, bool kept)
{
    watchMemory(6L << 20);
    PageAtItsEnd page(path, path + QStringLiteral(".typing"), kept);
    UnsavedTextRecovery &recovery = page.recovery;
    QsciScintilla &editor = *page.document->editor();
    focusAsTyped(editor);
    PaintWatch watch(editor.viewport());
    QElapsedTimer clock;
    clock.start();
    idleUntil(clock, 500);
    const qint64 writtenBefore = writtenBytes();
    const double cpuBefore = threadCpuMs();
    const int typingMs = qEnvironmentVariableIntValue("KAVEL_BENCH_TYPING_MS") > 0 ? qEnvironmentVariableIntValue("KAVEL_BENCH_TYPING_MS") : 12000;
    double slowest = 0;
    int keys = 0;
    clock.restart();
    for (; clock.elapsed() < typingMs; ++keys) {
        idleUntil(clock, keys * 200);
        const qint64 start = clock.nsecsElapsed();
        watch.reset();
        typeLineKey(editor, keys);
        watch.wait();
        if (keys >= 3)
            slowest = std::max(slowest, double(clock.nsecsElapsed() - start) / 1e6);
    }
    const double typed = seconds(clock);
    // The last keys' hand-over, and the writer done with it.
    idleUntil(clock, clock.elapsed() + 1500);
    const double cpuMs = threadCpuMs() - cpuBefore;
    if (kept)
        recovery.writer()->waitUntilDone();
    const qint64 written = writtenBytes() - writtenBefore;
    qint64 bases = 0;
    for (const QFileInfo &base : QDir(page.stateFolder).entryInfoList({QStringLiteral("*.base-*")}, QDir::Files))
        bases += base.size();
    if (kept && !page.keptJournal())
        qFatal("no journal was kept");
    std::printf("%ld %lld %lld %.3f %.4f %.3f\n", peakKiB(), qint64(written), qint64(bases), slowest, cpuMs / keys, typed);
    std::fflush(stdout);
    // The run ends without tearing down: its copies go first.
    page.removeCopies();
    // A gigabyte's windows take long to tear down, and nothing is left to measure.
    std::_Exit(0);
}

// One big edit of a page (mode "paste": 20 MB pasted into its middle; "replace": Replace All of a
// link that every 97th line holds with another), with or without copies kept, in a process of its own, after a key
// whose journal and base were written: prints the peak memory from just before the edit (KiB), the
// bytes written to the disk from the edit until the writer is done with it, those of new bases among
// them, the thread of the windows' processor time from the edit until its hand-over is done (ms), and
// about the bytes the edit inserted.
int editBig(const QString &path, const QString &edit, bool kept)
{
    watchMemory(8L << 20);
    PageAtItsEnd page(path, path + QStringLiteral(".edited"), kept);
    UnsavedTextRecovery &recovery = page.recovery;
    const QString &stateFolder = page.stateFolder;
    Editor &editor = *page.document->editor();
    focusAsTyped(editor);
    typeLineKey(editor, 0);
    idleFor(CopyKeeper::delayMs + 500);
    if (kept)
        recovery.writer()->waitUntilDone();
    const auto basesNow = [&stateFolder] {
        QSet<QString> names;
        for (const QString &name : QDir(stateFolder).entryList({QStringLiteral("*.base-*")}, QDir::Files))
            names.insert(name);
        return names;
    };
    const QSet<QString> basesBefore = basesNow();
    const QByteArray pasted = Inputs::page(20'000'000, false);
    if (edit == QLatin1String("paste")) {
        QGuiApplication::clipboard()->setText(QString::fromLatin1(pasted));
        editor.SendScintilla(QsciScintillaBase::SCI_GOTOPOS, static_cast<unsigned long>(editor.length() / 2));
    }
    idleFor(200);
    // The peak from here on, as often as it can be read.
    std::atomic<long> peak = rssKiB();
    std::atomic<bool> watching = true;
    std::thread watcher([&] {
        while (watching) {
            peak = std::max(peak.load(), rssKiB());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const qint64 writtenBefore = writtenBytes();
    const double cpuBefore = threadCpuMs();
    qint64 inserted = 0;
    if (edit == QLatin1String("paste")) {
        editor.paste();
        inserted = pasted.size();
    } else {
        // Its matches run from the page's start to its end: it inserts about the page.
        if (editor.replaceAll("page17.htm\"", "page7.htm\"", {}) == 0)
            qFatal("nothing was replaced");
        inserted = editor.length();
    }
    idleFor(CopyKeeper::delayMs + 500);
    if (kept)
        recovery.writer()->waitUntilDone();
    const double cpuMs = threadCpuMs() - cpuBefore;
    const qint64 written = writtenBytes() - writtenBefore;
    watching = false;
    watcher.join();
    qint64 bases = 0;
    for (const QString &name : basesNow() - basesBefore)
        bases += QFileInfo(QDir(stateFolder).filePath(name)).size();
    if (kept && !page.keptJournal())
        qFatal("no journal was kept");
    std::printf("%ld %lld %lld %.3f %lld\n", peak.load(), qint64(written), qint64(bases), cpuMs, qint64(inserted));
    std::fflush(stdout);
    page.removeCopies();
    std::_Exit(0);
}

// The state folder that a page's journal is left in.
QString stateBeside(const QString &path)
{
    return path + QStringLiteral(".state");
}

// Opens the page with copies kept, types at its end and ends as a kill would, once the journal holds
// the typing: the journal is left in the state folder beside the page.
int leaveJournal(const QString &path)
{
    PageAtItsEnd page(path, stateBeside(path), true);
    DocumentWindow *document = page.document;
    QCoreApplication::processEvents();
    for (int key = 0; key < 300; ++key) {
        document->insertText(key % 41 == 40 ? QStringLiteral("\n") : QStringLiteral("x"));
        if (key % 50 == 0)
            document->copyKeeper()->update();
    }
    document->copyKeeper()->update();
    page.recovery.writer()->waitUntilDone();
    if (!page.keptJournal())
        qFatal("no journal was kept");
    std::printf("%lld\n", document->editor()->length());
    std::_Exit(0);
}

// Starts as after the kill and answers Yes to the question about the journal left beside the page:
// prints the seconds from the answer until the recovered text is painted, and the peak memory. The
// journal stays for the next run.
int recoverJournal(const QString &path)
{
    // Yes as soon as the question shows; the time from then until the recovered text's first paint.
    class Answer : public QObject
    {
    public:
        QElapsedTimer sinceYes;
        double painted = -1;

    protected:
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            auto *box = qobject_cast<QMessageBox *>(watched);
            if (event->type() == QEvent::Show && box && box->objectName() == QLatin1String("RecoverPrompt"))
                QTimer::singleShot(0, box, [this, box] {
                    sinceYes.start();
                    box->button(QMessageBox::Yes)->click();
                });
            const auto *editor = watched->parent() ? qobject_cast<const Editor *>(watched->parent()) : nullptr;
            if (event->type() == QEvent::Paint && sinceYes.isValid() && painted < 0 && editor &&
                watched == editor->viewport() && editor->length() > 0)
                painted = seconds(sinceYes);
            return false;
        }
    } answer;
    qApp->installEventFilter(&answer);
    UnsavedTextRecovery recovery(stateBeside(path));
    const Program program;
    MainFrame *frame = program.mainFrame();
    frame->show();
    recovery.start(*frame);
    QElapsedTimer waiting;
    waiting.start();
    while (answer.painted < 0 && waiting.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const DocumentWindow *document = frame->activeDocument();
    if (answer.painted < 0 || !document || document->editor()->length() <= QFileInfo(path).size() ||
        !document->editor()->content().endsWith("xxxx"))
        qFatal("the typed text was not recovered");
    std::printf("%.6f %ld\n", answer.painted, peakKiB());
    std::fflush(stdout);
    std::_Exit(0);
}

// One measurement in a process of its own, so that its peak memory is its own: prints "seconds kib".
int child(const QString &mode, const QString &path)
{
    if (mode == QLatin1String("type-kept") || mode == QLatin1String("type-bare"))
        return typeSteadily(path, mode == QLatin1String("type-kept"));
    if (mode.startsWith(QLatin1String("paste-")) || mode.startsWith(QLatin1String("replace-")))
        return editBig(path, mode.section(u'-', 0, 0), mode.endsWith(QLatin1String("-kept")));
    if (mode == QLatin1String("leave-journal"))
        return leaveJournal(path);
    if (mode == QLatin1String("recover-journal")) {
        watchMemory(4L << 20);
        return recoverJournal(path);
    }
    // No run may take the machine's memory: 4 GB at most.
    watchMemory(4L << 20);
    QElapsedTimer timer;
    if (mode == QLatin1String("menu-window")) {
        // The least a program with a menu can show: a main window of the frame's size and place, with
        // one menu bar of one menu.
        QMainWindow window;
        window.menuBar()->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("E&xit"));
        window.resize(Widgets::scaled(680), Widgets::scaled(498) + window.menuBar()->sizeHint().height());
        if (QScreen *screen = QGuiApplication::primaryScreen())
            window.move(screen->availableGeometry().center() - window.rect().center());
        window.show();
        return QApplication::exec();
    }
    if (mode == QLatin1String("cycles"))
        return openCloseCycles(path);
    if (mode == QLatin1String("new-documents"))
        return newDocuments();
    if (mode == QLatin1String("open-document") || mode == QLatin1String("open-kept")) {
        // Kept, as the program runs: with the copies of unsaved text kept in a folder of its own.
        QTemporaryDir state;
        std::optional<UnsavedTextRecovery> recovery;
        if (mode == QLatin1String("open-kept"))
            recovery.emplace(state.filePath(QStringLiteral("kavelpad")));
        const Program program;
        MainFrame *frame = program.mainFrame();
        if (recovery)
            frame->setCopyWriter(recovery->writer());
        frame->show();
        frame->newDocument();
        DocumentWindow *document = frame->activeDocument();
        PaintWatch watch(document->editor()->viewport());
        QCoreApplication::processEvents();
        watch.reset();
        timer.start();
        document->loadFile(path);
        watch.wait();
    } else if (mode == QLatin1String("open-floor")) {
        timer.start();
        openFloor(path);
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

// The median of so many runs: one run that the shared machine slows or speeds does not move it.
double median(int times, const std::function<double()> &once)
{
    std::vector<double> all;
    for (int i = 0; i < times; ++i)
        all.push_back(once());
    return medianOf(all);
}

// The least a save that survives a power cut can do: the bytes written into a new file beside the
// old one, the file synced, renamed over the old one, and the folder synced.
void durableWrite(const QString &path, const QByteArray &bytes)
{
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temporary = target + ".new";
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || ::fsync(fd) != 0 ||
        ::close(fd) != 0 || ::rename(temporary.constData(), target.constData()) != 0)
        qFatal("cannot write %s", temporary.constData());
    const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (folder < 0 || ::fsync(folder) != 0 || ::close(folder) != 0)
        qFatal("cannot sync the folder of %s", target.constData());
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

void row(const char *what, double figure, double floor, const char *unit, const char *floorName, double target)
{
    const double ratio = figure / floor;
    std::printf("| %-40s | %10.3f %-3s | %10.3f %-3s %-28s | %5.2f x | %s |\n", what, figure, unit, floor, unit,
                floorName, ratio, target > 0 ? (ratio <= target ? qPrintable(QStringLiteral("<= %1 x: met").arg(target))
                                                                 : qPrintable(QStringLiteral("<= %1 x: MISSED").arg(target)))
                                                     : "");
}

// The generated pages most sections open.
struct Pages
{
    QTemporaryDir dir;
    QString page = dir.filePath(QStringLiteral("page.htm"));
    QString line = dir.filePath(QStringLiteral("line.htm"));
    QByteArray pageBytes = Inputs::page(20'000'000, false);
    QByteArray lineBytes = Inputs::page(2'000'000, true);

    QString filePath(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
};

// Milliseconds from starting a program until its first window has painted, seen from outside: the
// first rows of the window (its menu bar) show something else than the empty screen beneath it,
// which is all a window shows before it paints.
class FirstPaint
{
public:
    explicit FirstPaint(const QString &display)
    {
        connection = xcb_connect(display.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(connection))
            qFatal("cannot connect to %s", qPrintable(display));
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        root = screen->root;
        screenWidth = screen->width_in_pixels;
        screenHeight = screen->height_in_pixels;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
        // The empty screen, while no window is there.
        empty = pixels(root, 0, 0, screenWidth, screenHeight);
    }
    ~FirstPaint() { xcb_disconnect(connection); }

    double startAndWait(const QString &program, const QStringList &arguments, const QProcessEnvironment &env)
    {
        QProcess process;
        process.setProcessEnvironment(env);
        QElapsedTimer timer;
        timer.start();
        process.start(program, arguments);
        const xcb_window_t window = mapped(process);
        xcb_translate_coordinates_reply_t *at = xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, window, root, 0, 0), nullptr);
        if (!at)
            qFatal("cannot find the window of %s", qPrintable(program));
        const QByteArray before = emptyUnder(at->dst_x, at->dst_y);
        std::free(at);
        while (pixels(window, 0, 0, width, height) == before)
            if (timer.elapsed() > 10000)
                qFatal("%s never painted", qPrintable(program));
        const double ms = seconds(timer) * 1000;
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished();
        }
        return ms;
    }

private:
    static constexpr int width = 300, height = 24;

    xcb_window_t mapped(QProcess &process)
    {
        for (;;) {
            xcb_generic_event_t *event = xcb_poll_for_event(connection);
            if (!event) {
                if (process.state() == QProcess::NotRunning)
                    qFatal("the program ended before its window showed");
                std::this_thread::sleep_for(std::chrono::microseconds(100));
                continue;
            }
            const bool map = (event->response_type & 0x7F) == XCB_MAP_NOTIFY;
            const auto *notice = reinterpret_cast<xcb_map_notify_event_t *>(event);
            const xcb_window_t window = map && !notice->override_redirect ? notice->window : 0;
            std::free(event);
            if (window)
                return window;
        }
    }

    QByteArray pixels(xcb_drawable_t drawable, int x, int y, int w, int h)
    {
        xcb_get_image_reply_t *reply = xcb_get_image_reply(
            connection, xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, x, y, w, h, ~0u), nullptr);
        if (!reply)
            return {};
        const QByteArray bytes(reinterpret_cast<const char *>(xcb_get_image_data(reply)), xcb_get_image_data_length(reply));
        std::free(reply);
        return bytes;
    }

    // The empty screen's pixels where the window's first rows lie, as the window gives its own.
    QByteArray emptyUnder(int x, int y) const
    {
        const qsizetype pixel = empty.size() / (qsizetype(screenWidth) * screenHeight);
        QByteArray rows;
        for (int row = 0; row < height; ++row)
            rows += empty.mid((qsizetype(y + row) * screenWidth + x) * pixel, qsizetype(width) * pixel);
        return rows;
    }

    xcb_connection_t *connection;
    xcb_window_t root;
    int screenWidth, screenHeight;
    QByteArray empty;
};

// Start-up of the program against a window with one menu bar, each started by turns on a display of
// their own with a fresh home, the medians of eleven.
void benchStartup()
{
    const XDisplay display;
    if (!display.isRunning()) {
        std::printf("| start-up | (no Xvfb: not measured) | | | |\n");
        return;
    }
    QTemporaryDir home;
    QProcessEnvironment env = display.environment();
    for (const char *name : {"HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        env.insert(QString::fromLatin1(name), home.path());
    env.insert(QStringLiteral("KAVEL_BENCH_PLATFORM"), QStringLiteral("xcb"));
    FirstPaint watch(env.value(QStringLiteral("DISPLAY")));
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/kavelpad");
    std::vector<double> ours, floor;
    // The first start of each fills the system's caches.
    watch.startAndWait(program, {}, env);
    watch.startAndWait(QCoreApplication::applicationFilePath(), {QStringLiteral("menu-window"), {}}, env);
    for (int i = 0; i < 11; ++i) {
        ours.push_back(watch.startAndWait(program, {}, env));
        floor.push_back(watch.startAndWait(QCoreApplication::applicationFilePath(), {QStringLiteral("menu-window"), {}}, env));
    }
    row("start-up to the first paint", medianOf(ours), medianOf(floor), "ms", "(a window with a menu bar)", 1.1);
}

// The numbers a child printed.
std::vector<double> childFigures(const QString &mode, const QString &argument)
{
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {mode, argument});
    p.waitForFinished(-1);
    std::vector<double> figures;
    for (const QByteArray &part : p.readAllStandardOutput().trimmed().split(' '))
        figures.push_back(part.toDouble());
    if (p.exitCode() != 0 || figures.size() < 2)
        qFatal("child %s failed: %s", qPrintable(mode), p.readAllStandardError().constData());
    return figures;
}

// Memory over opening and closing a 1 MB page 500 times, and a new document with many open.
void benchCycles(const Pages &pages)
{
    const QString path = pages.filePath("cycled.htm");
    writeFile(path, Inputs::page(1'000'000, false));
    const std::vector<double> m = childFigures(QStringLiteral("cycles"), path);
    rowWithin("heap growth a cycle, 21st to 500th open", (m[1] - m[0]) / 480, 1, "KiB", "(1 KiB)", 1, "<= 1 KiB");
    rowWithin("resident growth a cycle, 21st to 500th", (m[3] - m[2]) / 480, 1, "KiB", "(1 KiB)", 1, "<= 1 KiB");
    std::vector<double> first, many, extra, bareExtra;
    for (int i = 0; i < 3; ++i) {
        const std::vector<double> t = childFigures(QStringLiteral("new-documents"), {});
        first.push_back(t[0]);
        many.push_back(t[1]);
        extra.push_back(t[1] - t[0]);
        bareExtra.push_back(t[3] - t[2]);
    }
    row("new document with 190 open", medianOf(many), medianOf(first), "ms", "(ours, with one open)", 1.2);
    // The area deactivates and redraws every window at each activation: a bare window pays that too.
    row("  its extra over one open", medianOf(extra), medianOf(bareExtra), "ms", "(a bare Qt window's extra)", 1.2);
}

// What opening a file costs against the least an open can do (openFloor), each measured three times
// in processes of their own, taking the median; and its peak memory above the program's with a file
// of a few bytes, against the file's size.
struct OpenCosts
{
    Run document, floor;
    long emptyKiB;
    bool over;
};

OpenCosts openCosts(const Pages &pages, const QString &path)
{
    const QString tiny = pages.filePath("tiny.htm");
    writeFile(tiny, "<P>x</P>\n");
    std::vector<double> document, floor, empty, documentKiB;
    for (int i = 0; i < 3; ++i) {
        const Run d = runChild(QStringLiteral("open-document"), path);
        if (d.over)
            return {d, {}, 0, true};
        document.push_back(d.seconds);
        documentKiB.push_back(double(d.kib));
        floor.push_back(runChild(QStringLiteral("open-floor"), path).seconds);
        empty.push_back(double(runChild(QStringLiteral("open-document"), tiny).kib));
    }
    return {{medianOf(document), long(medianOf(documentKiB))}, {medianOf(floor), 0}, long(medianOf(empty)), false};
}

// The open of the page again with blanks in place of its line breaks, the same bytes otherwise: what
// the editing control's index of line starts costs, which no open of the page can skip.
void lineIndexRow(const QString &oneLine, const OpenCosts &withLines, const QByteArray &what)
{
    std::vector<double> times;
    for (int i = 0; i < 3; ++i)
        times.push_back(runChild(QStringLiteral("open-document"), oneLine).seconds);
    row(("open " + what + " to first paint").constData(), withLines.document.seconds * 1000, medianOf(times) * 1000,
        "ms", "(same bytes on one line)", 0);
}

OpenCosts openRows(const Pages &pages, const QString &path, const QByteArray &what)
{
    const OpenCosts c = openCosts(pages, path);
    const double fileMiB = double(QFileInfo(path).size()) / 1048576;
    if (c.over) {
        std::printf("| open %-35s | stopped at %.0f MiB after %.1f s | %10.3f MiB (the file) | > %.2f x | MISSED |\n",
                    what.constData(), c.document.kib / 1024.0, c.document.seconds, fileMiB,
                    c.document.kib / 1024.0 / fileMiB);
        return c;
    }
    row(("open " + what + " to first paint").constData(), c.document.seconds * 1000, c.floor.seconds * 1000, "ms",
        "(read, UTF-8 check, copy)", 1.3);
    row("  peak memory above the empty program", (c.document.kib - c.emptyKiB) / 1024.0, fileMiB,
        "MiB", "(the file)", 1.15);
    return c;
}

void benchOpen(const Pages &pages)
{
    const OpenCosts c = openRows(pages, pages.page, "20 MB page");
    const QString oneLine = pages.filePath("page-one-line.htm");
    writeFile(oneLine, QByteArray(pages.pageBytes).replace('\n', ' '));
    if (!c.over)
        lineIndexRow(oneLine, c, "20 MB page");
    QFile::remove(oneLine);
}

// Heap taken by one more empty document, against one more bare control of the same size.
void benchEmpty(MainFrame &frame)
{
    const int count = 40;
    // As New makes them in the active frame: each shown and given the focus, which it loses to the next.
    const auto newDocument = [&frame] {
        frame.newDocument();
        QCoreApplication::processEvents();
    };
    frame.activateWindow();
    // One of each is made before counting: what only the first one costs (caches, what the program
    // shares between its documents) is no single document's.
    newDocument();
    if (!frame.activeDocument()->editor()->hasFocus())
        qFatal("the new document did not get the focus");
    const double before = heapBytes();
    for (int i = 0; i < count; ++i)
        newDocument();
    const double documents = (heapBytes() - before) / count;
    // The bare controls share one window, as the documents share the frame.
    auto holder = std::make_unique<QWidget>();
    holder->resize(frame.size());
    holder->show();
    const auto makeBare = [&] {
        auto *bare = new QsciScintilla(holder.get());
        bare->resize(450, 246);
        bare->show();
    };
    makeBare();
    QCoreApplication::processEvents();
    const double beforeBare = heapBytes();
    for (int i = 0; i < count; ++i)
        makeBare();
    QCoreApplication::processEvents();
    const double controls = (heapBytes() - beforeBare) / count;
    holder.reset();
    for (QMdiSubWindow *sub : frame.mdiArea()->subWindowList())
        delete sub;
    rowWithin("memory of one more empty document", documents / 1048576, controls / 1048576, "MiB",
              "(raw control)", 0.1, "<= 0.1 MiB");
}

void benchSave(DocumentWindow *document, const Pages &pages)
{
    document->loadFile(pages.page);
    const QString rawCopy = pages.filePath("raw.htm");
    const QString durableCopy = pages.filePath("durable.htm");
    const QString safeCopy = pages.filePath("safe.htm");
    writeFile(durableCopy, pages.pageBytes);
    writeFile(safeCopy, pages.pageBytes);
    // By turns, so that the disk's moods fall on all of them alike.
    std::vector<double> save, durable, write, safeWrite;
    for (int i = 0; i < 7; ++i) {
        QElapsedTimer t;
        t.start();
        document->save();
        save.push_back(seconds(t));
        t.start();
        durableWrite(durableCopy, pages.pageBytes);
        durable.push_back(seconds(t));
        t.start();
        writeFile(rawCopy, pages.pageBytes);
        write.push_back(seconds(t));
        t.start();
        QSaveFile f(safeCopy);
        if (!f.open(QIODevice::WriteOnly) || f.write(pages.pageBytes) != pages.pageBytes.size() || !f.commit())
            qFatal("cannot save %s", qPrintable(safeCopy));
        safeWrite.push_back(seconds(t));
    }
    row("save 20 MB page", medianOf(save) * 1000, medianOf(durable) * 1000, "ms", "(write, sync, rename, sync)", 1.5);
    row("save 20 MB page", medianOf(save) * 1000, medianOf(write) * 1000, "ms", "(raw write, no sync)", 0);
    row("save 20 MB page", medianOf(save) * 1000, medianOf(safeWrite) * 1000, "ms", "(QSaveFile of the bytes)", 0);
    const double saveSeconds = medianOf(save);
    // A file of two names is overwritten in place, its old bytes kept in a copy meanwhile: two
    // writes and two syncs of the page's size (one where the file system clones) against the
    // rename's one of each.
    const QString secondName = pages.filePath("second-name.htm");
    if (::link(QFile::encodeName(document->filePath()).constData(), QFile::encodeName(secondName).constData()) != 0)
        qFatal("cannot link %s", qPrintable(secondName));
    const double inPlace = median(5, [&] {
        QElapsedTimer t;
        t.start();
        document->save();
        return seconds(t);
    });
    QFile::remove(secondName);
    row("save 20 MB page in place (second name)", inPlace * 1000, saveSeconds * 1000, "ms", "(the save by a rename)", 2.5);
}

void benchTyping(DocumentWindow *document, const Pages &pages)
{
    document->loadFile(pages.line);
    QsciScintilla plain;
    plain.setUtf8(true);
    plain.resize(document->editor()->size());
    plain.show();
    plain.SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, static_cast<unsigned long>(pages.lineBytes.size()),
                        pages.lineBytes.constData());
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
    document->loadFile(pages.page);
    plain.SendScintilla(QsciScintillaBase::SCI_SETTEXT, 0ul, pages.pageBytes.constData());
    QCoreApplication::processEvents();
    const double atEnd = best(3, [&] { return typingMs(*document->editor(), 200, true); });
    const double atStart = best(3, [&] { return typingMs(*document->editor(), 200, false); });
    const double rawEnd = best(2, [&] { return typingMs(plain, 5, true); });
    row("type at the end of a 20 MB page", atEnd, atStart, "ms", "(ours, at its start)", 1.5);
    row("type at the end of a 20 MB page", atEnd, rawEnd, "ms", "(raw control, at the end)", 0);
}

// A line too long for the control to lay out, against a short line in the same run; each figure
// until the editor has painted again.
void benchLong(DocumentWindow *document, const Pages &pages)
{
    Editor *editor = document->editor();
    const QString shortPath = pages.filePath("short.htm");
    // Its last line is wider than the window, as the long ones are: typing at its end scrolls as theirs does.
    writeFile(shortPath, Inputs::page(200'000, false) + Inputs::page(300, true) + "needle");
    struct Costs
    {
        double type, after, commit, end, click, find;
    };
    const auto measure = [&](const QString &path) {
        document->loadFile(path);
        QCoreApplication::processEvents();
        Costs c {};
        c.type = median(7, [&] { return typingMs(*editor, 20); });
        c.after = busyAfterMs();
        c.commit = median(7, [&] { return commitMs(*editor, 20); });
        c.end = median(5, [&] {
            keyMs(*editor, Qt::Key_Home);
            return keyMs(*editor, Qt::Key_End);
        });
        // On the caret's row, which on both pages shows text across the window (the short page's
        // rows above it are scrolled past their ends), back and forth between two points.
        const long caretLine = editor->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS));
        const int caretRow = int((caretLine - editor->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE)) *
                                 editor->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT));
        int n = 0;
        c.click = median(31, [&] { return clickMs(*editor, QPoint(++n % 2 ? 100 : 200, caretRow + 5)); });
        c.find = median(5, [&] {
            editor->select(0, 0);
            PaintWatch watch(editor->viewport());
            QCoreApplication::processEvents();
            watch.reset();
            QElapsedTimer t;
            t.start();
            if (!editor->findNext("needle", {}))
                qFatal("Find Next missed");
            watch.wait();
            return seconds(t) * 1000;
        });
        return c;
    };
    const Costs shortLine = measure(shortPath);
    for (const qint64 size : {2'000'000, 8'000'000}) {
        const QString longPath = pages.filePath("long-line.htm");
        const QString linesPath = pages.filePath("long-lines.htm");
        writeFile(longPath, Inputs::page(size, true) + "needle");
        writeFile(linesPath, Inputs::page(size, false) + "needle");
        const Costs longLine = measure(longPath);
        const Costs lines = measure(linesPath);
        const QByteArray mb = QByteArray::number(size / 1'000'000) + " MB line";
        row(("type at the end of a " + mb).constData(), longLine.type, shortLine.type, "ms", "(ours, a short line)", 1.5);
        rowWithin("  busy in the second after the last key", longLine.after, shortLine.after, "ms",
                  "(ours, a short line)", 100, "<= 100 ms");
        row(("input method commit at the end of a " + mb).constData(), longLine.commit, shortLine.type, "ms",
            "(ours, a key, short line)", 1.5);
        row(("End on a " + mb).constData(), longLine.end, shortLine.end, "ms", "(ours, a short line)", 1.5);
        row(("click on a " + mb).constData(), longLine.click, shortLine.click, "ms", "(ours, a short line)", 1.5);
        row(("Find Next to the end of a " + mb).constData(), longLine.find, lines.find, "ms",
            "(ours, same bytes in lines)", 1.5);
    }

    // The first keys after opening, when the control's buffer has no room yet.
    document->loadFile(pages.page);
    QCoreApplication::processEvents();
    const double firstAtEnd = typingMs(*editor, 20, true);
    document->loadFile(pages.page);
    QCoreApplication::processEvents();
    const double firstAtStart = typingMs(*editor, 20, false);
    row("first 20 keys at the end of a 20 MB page", firstAtEnd, firstAtStart, "ms", "(ours, at its start)", 1.5);
}

// Copies of the unsaved text kept in the background: what the thread of the windows spends on one, and
// typing while they are written, against the same without copies.
void benchCopies(MainFrame &frame, DocumentWindow *document, const Pages &pages)
{
    UnsavedTextRecovery recovery(pages.filePath("state"));
    if (!recovery.writer())
        qFatal("cannot keep copies in %s", qPrintable(pages.dir.path()));
    frame.setCopyWriter(recovery.writer());
    frame.newDocument();
    DocumentWindow *kept = frame.activeDocument();
    frame.setCopyWriter(nullptr);
    kept->loadFile(pages.page);
    // By turns, each some time after the writer has done the last hand-over, as edits come seconds
    // apart: the writer's disk work falls on neither. The first edit's hand-over asks for the
    // journal's base too: a copy of the file that the kernel makes.
    const auto writerIdle = [&] {
        recovery.writer()->waitUntilDone();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    };
    std::vector<double> handOvers, copies;
    for (int i = 0; i < 9; ++i) {
        kept->insertText(QStringLiteral("x"));
        writerIdle();
        QElapsedTimer t;
        t.start();
        kept->copyKeeper()->update();
        handOvers.push_back(seconds(t));
        writerIdle();
        t.start();
        const QByteArray bytes = kept->editor()->content().toByteArray();
        copies.push_back(seconds(t));
        if (bytes.size() != kept->editor()->length())
            qFatal("the copy is short");
    }
    const double handOver = medianOf(handOvers), copy = medianOf(copies);
    row("hand an edit of a 20 MB page to the writer", handOver * 1000, copy * 1000, "ms", "(a copy of its bytes)", 1.5);

    // Long enough for several copies to be handed over and written.
    const int typingFor = 4 * CopyKeeper::delayMs;
    recovery.writer()->waitUntilDone();
    double slowest = 0, slowestBare = 0;
    const double withCopies = typingForMs(*kept->editor(), typingFor, &slowest);
    document->loadFile(pages.page);
    const double bare = typingForMs(*document->editor(), typingFor, &slowestBare);
    const double atStart = best(3, [&] { return typingMs(*document->editor(), 200, false); });
    row("type at the end of a 20 MB page, copies kept", withCopies, atStart, "ms", "(ours, at its start)", 1.5);
    row("type at the end of a 20 MB page, copies kept", withCopies, bare, "ms", "(ours, no copies)", 0);
    row("  slowest key meanwhile", slowest, slowestBare, "ms", "(ours, no copies)", 0);
    recovery.writer()->waitUntilDone();
    if (QDir(recovery.writer()->store().folder()).entryList({QStringLiteral("*.journal")}, QDir::Files).isEmpty())
        qFatal("no journal was kept");
    delete kept->subWindow();
}

// Yes after a kill that left a 256 MB page's journal of typing at its end, against opening the page
// with copies kept (as the program does) and without, each in a process of its own: the time until the text is painted, scrolled where it was, and the
// peak memory.
void benchRecovery(const Pages &pages)
{
    const QString path = pages.filePath("recovered.htm");
    writeLines(path, qint64(256) << 20);
    QProcess leave;
    leave.start(QCoreApplication::applicationFilePath(), {QStringLiteral("leave-journal"), path});
    leave.waitForFinished(-1);
    if (leave.exitCode() != 0 || leave.readAllStandardOutput().trimmed().toLongLong() <= QFileInfo(path).size())
        qFatal("no journal was left for the recovery");
    // The best of two runs of each, taken in turn.
    const auto best = [](Run &so, const Run &run) {
        so = {std::min(so.seconds, run.seconds), so.kib ? std::min(so.kib, run.kib) : run.kib};
    };
    Run recovered {1e30, 0}, opened {1e30, 0}, openedKept {1e30, 0};
    for (int i = 0; i < 2; ++i) {
        best(recovered, runChild(QStringLiteral("recover-journal"), path));
        best(opened, runChild(QStringLiteral("open-document"), path));
        best(openedKept, runChild(QStringLiteral("open-kept"), path));
    }
    QDir(stateBeside(path)).removeRecursively();
    QFile::remove(path);
    // The program keeps copies: what a text read in costs it beside the same open without them.
    row("open a 256 MB page, copies kept", openedKept.seconds, opened.seconds, "s", "(opening it, no copies)", 1.1);
    row("  peak memory opening it", openedKept.kib / 1024.0, opened.kib / 1024.0, "MiB", "(opening it, no copies)", 1.05);
    row("recover a 256 MB page typed at its end", recovered.seconds, opened.seconds, "s", "(opening its file)", 1.2);
    row("recover a 256 MB page typed at its end", recovered.seconds, openedKept.seconds, "s", "(opening it, copies kept)", 0);
    // Beside a program that keeps copies, as the one recovering does: its writer and its folder.
    row("  peak memory recovering it", recovered.kib / 1024.0, openedKept.kib / 1024.0, "MiB", "(opening it, copies kept)", 1.0);
    row("  peak memory recovering it", recovered.kib / 1024.0, opened.kib / 1024.0, "MiB", "(opening its file)", 0);
}

// Typing 5 keys a second at the end of pages of ordinary lines, with the journal of unsaved text kept
// and without: the disk written a minute, the peak memory, the slowest key, the thread of the windows'
// time a key. Each run in a process of its own.
void benchJournal(const Pages &pages)
{
    const struct
    {
        const char *name;
        qint64 bytes;
        double memory;
    } sizes[] = {{"1 MB", 1'000'000, 1.05}, {"256 MB", qint64(256) << 20, 1.1}, {"1 GiB", TextFile::maxSize, 1.1}};
    for (const auto &size : sizes) {
        const QString path = pages.filePath("typed.htm");
        writeLines(path, size.bytes);
        const auto run = [&path](const char *mode) {
            QProcess p;
            p.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(mode), path});
            p.waitForFinished(-1);
            const QList<QByteArray> parts = p.readAllStandardOutput().trimmed().split(' ');
            if (parts.size() != 6)
                qFatal("typing %s failed: %s", mode, parts.join(' ').constData());
            std::vector<double> figures;
            for (const QByteArray &part : parts)
                figures.push_back(part.toDouble());
            return figures;
        };
        // The better of two runs of each, taken in turn, for each figure: the machine's other work
        // weighs on single keys.
        std::vector<double> kept = run("type-kept"), bare = run("type-bare");
        const std::vector<double> keptAgain = run("type-kept"), bareAgain = run("type-bare");
        for (size_t i = 0; i < kept.size(); ++i) {
            kept[i] = std::min(kept[i], keptAgain[i]);
            bare[i] = std::min(bare[i], bareAgain[i]);
        }
        QFile::remove(path);
        // What a run that ended early left of its copies.
        QDir(path + QStringLiteral(".typing")).removeRecursively();
        const QByteArray page = QByteArray("a ") + size.name + " page";
        const double mib = 1048576.0, minute = 60 / kept[5];
        rowWithin(("MiB written a minute, " + page).constData(), (kept[1] - kept[2]) / mib * minute, kept[2] / mib, "MiB",
                  "(its base, once)", 1, "<= 1 MiB");
        row(("  peak memory, copies kept, " + page).constData(), kept[0] / 1024, bare[0] / 1024, "MiB", "(no copies)", size.memory);
        row(("  slowest key, copies kept, " + page).constData(), kept[3], bare[3], "ms", "(no copies)", 1.1);
        row(("  time a key, copies kept, " + page).constData(), kept[4], bare[4], "ms", "(no copies)", 1.1);
        if (size.bytes == TextFile::maxSize)
            rowWithin(("  slowest key, copies kept, " + page).constData(), kept[3], bare[3], "ms", "(no copies)", 16, "<= 16 ms");
    }

    // A big edit of a 1 GiB page costs what the edit weighs: its records, and where the journal then
    // outgrows half the text, a new base that the writer makes in the kernel.
    const QString path = pages.filePath("edited.htm");
    writeLines(path, TextFile::maxSize);
    for (const char *edit : {"paste", "replace"}) {
        const auto run = [&](const char *how) {
            QProcess p;
            p.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(edit) + u'-' + QString::fromLatin1(how), path});
            p.waitForFinished(-1);
            const QList<QByteArray> parts = p.readAllStandardOutput().trimmed().split(' ');
            if (parts.size() != 5)
                qFatal("the %s edit failed: %s", edit, parts.join(' ').constData());
            std::vector<double> figures;
            for (const QByteArray &part : parts)
                figures.push_back(part.toDouble());
            return figures;
        };
        const std::vector<double> kept = run("kept"), bare = run("bare");
        const bool paste = edit == std::string_view("paste");
        const char *name = paste ? "paste 20 MB into a 1 GiB page" : "Replace All over a 1 GiB page";
        const double mib = 1048576.0;
        // Replace All reads back what it inserted, about the page: that copy is the edit's own.
        row((std::string(name) + ", copies kept").c_str(), kept[3], bare[3], "ms", "(no copies)", paste ? 1.1 : 1.3);
        row("  peak memory from the edit on", kept[0] / 1024, bare[0] / 1024, "MiB", "(no copies)", 1.1);
        rowWithin("  MiB written for it", kept[1] / mib, kept[4] / mib, "MiB", paste ? "(the paste)" : "(the page)", paste ? 1.1 * kept[4] / mib : 2.1 * kept[4] / mib,
                  paste ? "<= 1.1 x the paste" : "<= 2.1 x the page");
        rowWithin("  MiB of new bases among them", kept[2] / mib, kept[4] / mib, "MiB", paste ? "(the paste)" : "(the page)",
                  paste ? 0 : 1.1 * kept[4] / mib, paste ? "none" : "<= 1.1 x the page");
    }
    QFile::remove(path);
    QDir(path + QStringLiteral(".edited")).removeRecursively();
}

// Replace All of 200,000 occurrences in a 20 MB page.
void benchReplace(DocumentWindow *document, const Pages &pages)
{
    const QByteArray many = Inputs::occurrences(200'000);
    const QString manyPath = pages.filePath("many.htm");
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
        p.setStandardOutputFile(pages.filePath("sed.out"));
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

// Replace All whose result is one long line, until it has been painted, against the raw control given
// the result.
void benchTable(DocumentWindow *document, const Pages &pages)
{
    const QByteArray table = Inputs::table(66'000);
    const QString tablePath = pages.filePath("table.htm");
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

void benchLongLine(const Pages &pages)
{
    const QString longLine = pages.filePath("long.htm");
    writeFile(longLine, Inputs::page(50'000'000, true));
    const Run d = runChild(QStringLiteral("open-document"), longLine);
    const Run r = runChild(QStringLiteral("open-raw"), longLine);
    rowWithin("open a 50 MB line to first paint", d.seconds * 1000, r.seconds * 1000, "ms",
              "(raw control, same bytes)", 3000, "<= 3 s");
}

// A sparse file of a gigabyte of NUL bytes: no disk and no memory until it is read.
void benchHuge(const Pages &pages)
{
    const QString huge = pages.filePath("huge.htm");
    QFile f(huge);
    if (!f.open(QIODevice::WriteOnly) || !f.resize(TextFile::maxSize))
        qFatal("cannot make %s", qPrintable(huge));
    f.close();
    // Read once before: the first read of a sparse file fills a gigabyte of the system's cache with
    // zeros, which no file with real content costs; every figure then reads from the cache.
    readMs(huge);
    openRows(pages, huge, "a 1 GiB line");
    QFile::remove(huge);
}

// A gigabyte of ordinary lines.
void benchHugeLines(const Pages &pages)
{
    const QString huge = pages.filePath("huge-lines.htm");
    writeLines(huge, TextFile::maxSize);
    readMs(huge);
    const OpenCosts c = openRows(pages, huge, "1 GiB of lines");
    QFile::remove(huge);
    if (c.over)
        return;
    writeLines(huge, TextFile::maxSize, true);
    readMs(huge);
    lineIndexRow(huge, c, "1 GiB of lines");
    QFile::remove(huge);
}

// Find Next upward from the end, the only occurrence at the start.
void benchFind(DocumentWindow *document, const Pages &pages)
{
    document->loadFile(pages.page);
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
        const qint64 pos = NaiveSearch::controlFind(*document->editor(), "needle", 1, end, false, false).start;
        const double s = seconds(t);
        if (pos != -1)
            qFatal("forward search found a second needle");
        return s;
    });
    row("Find Next up, 20 MB, occurrence at start", upward * 1000, forward * 1000, "ms", "(one forward search)", 2);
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

    const Pages pages;
    writeFile(pages.page, pages.pageBytes);
    writeFile(pages.line, pages.lineBytes);

    std::printf("| figure | ours | floor | ratio | target |\n|---|---|---|---|---|\n");
    if (wanted("startup"))
        benchStartup();
    if (wanted("open"))
        benchOpen(pages);

    const Program program;
    MainFrame *frame = program.mainFrame();
    frame->show();
    if (wanted("empty"))
        benchEmpty(*frame);
    if (wanted("cycles"))
        benchCycles(pages);

    frame->newDocument();
    DocumentWindow *document = frame->activeDocument();
    if (wanted("save"))
        benchSave(document, pages);
    if (wanted("typing"))
        benchTyping(document, pages);
    if (wanted("long"))
        benchLong(document, pages);
    if (wanted("copies")) {
        benchCopies(*frame, document, pages);
        benchRecovery(pages);
    }
    if (wanted("journal"))
        benchJournal(pages);
    if (wanted("replace"))
        benchReplace(document, pages);
    if (wanted("table"))
        benchTable(document, pages);
    if (wanted("longline"))
        benchLongLine(pages);
    if (wanted("huge"))
        benchHuge(pages);
    if (wanted("hugelines"))
        benchHugeLines(pages);
    if (wanted("find"))
        benchFind(document, pages);

    return 0;
}
