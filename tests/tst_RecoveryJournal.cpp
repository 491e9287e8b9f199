// The journal of unsaved text gives back the text as it was after the last record that reached the
// disk: over a base of the text, of a copy of the document's file, or of that file itself before its
// copy is taken, after any mix of edits, cut off anywhere, with the file changed since, and with a
// switch to a new base stopped at any step. A base that is not the one named is refused, never
// replayed onto.
#include "common/KavelError.h"
#include "core/Descriptor.h"
#include "core/FastHash.h"
#include "core/JournalFile.h"
#include "core/StateFolder.h"
#include "core/RecoveryJournal.h"
#include "core/TextFile.h"
#include "core/TextSink.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <utility>

using Edit = RecoveryJournal::Edit;

class RecoveryJournalTest : public QObject
{
    Q_OBJECT

private slots:
    void hashIsTheSameInPieces();
    void replayGivesTheText_data();
    void replayGivesTheText();
    void replayInPlaceOrInPieces_data();
    void replayInPlaceOrInPieces();
    void cutOrDamagedAtEveryByte();
    void fileChangedByAnotherProgram_data();
    void fileChangedByAnotherProgram();
    void baseNotTheOneNamed_data();
    void baseNotTheOneNamed();
    void switchStoppedAtEveryStep_data();
    void switchStoppedAtEveryStep();
    void olderFormatStillRecovers();
};

namespace {

const QString name = QStringLiteral("doc");

// A page of a few lines, with characters of two and three bytes.
QByteArray page()
{
    QByteArray text;
    for (int i = 0; i < 40; ++i)
        text += "<P>Line " + QByteArray::number(i) + " caf\xc3\xa9 \xe2\x82\xac a b a</P>\n";
    return text;
}

// A document's text with the edits the control tells of, folded into the one before where they touch
// and handed over in batches, as the keeper of its copy does.
struct Session
{
    QByteArray text;
    QList<Edit> pending;

    void edit(Edit e)
    {
        text.replace(e.position, e.removed, e.inserted);
        if (pending.isEmpty() || !pending.last().absorb(e))
            pending.append(std::move(e));
    }
    // The program replaces a range as the control does: the old text goes, then the new one comes.
    // It is one record, not a delete and an insert.
    void replace(qint64 start, qint64 end, const QByteArray &with)
    {
        const qsizetype records = pending.size();
        edit({start, end - start, {}});
        edit({start, 0, with});
        QVERIFY(pending.size() <= records + 1);
    }
    QList<Edit> take() { return std::exchange(pending, {}); }
};

DocumentCopy describe(const QString &path = {})
{
    DocumentCopy d;
    d.filePath = path;
    return d;
}

QByteArray someText(QRandomGenerator &random, int most)
{
    static const QByteArray pieces[] = {"a", "b", " ", "\n", "\r\n", "<B>", "\xc3\xa9", "\xe2\x82\xac"};
    QByteArray out;
    for (int n = random.bounded(most + 1); n > 0; --n)
        out += pieces[random.bounded(int(std::size(pieces)))];
    return out;
}

// Undo and redo come to the journal as ordinary edits: the inverse of an edit, and the edit again.
struct History
{
    struct Done
    {
        Edit edit;
        QByteArray removedText;
    };
    QList<Done> undone, done;
};

using Step = std::function<void(Session &, QRandomGenerator &, History &)>;

void typeAtTheEnd(Session &s, QRandomGenerator &random, History &)
{
    if (random.bounded(5) == 0 && !s.text.isEmpty())
        s.edit({s.text.size() - 1, 1, {}});
    else
        s.edit({s.text.size(), 0, QByteArray(1, char('a' + random.bounded(26)))});
}

void editAnywhere(Session &s, QRandomGenerator &random, History &)
{
    const qint64 at = random.bounded(int(s.text.size()) + 1);
    const qint64 removed = random.bounded(int(std::min<qint64>(8, s.text.size() - at)) + 1);
    s.edit({at, removed, someText(random, 6)});
}

void replaceAll(Session &s, QRandomGenerator &random, History &)
{
    // The whole span from the first match to the last, as one replacement.
    const QByteArray with = random.bounded(2) ? "xyz" : "";
    const qsizetype first = s.text.indexOf(" a "), last = s.text.lastIndexOf(" a ");
    if (first < 0) {
        s.edit({0, 0, " a b a "});
        return;
    }
    QByteArray span = s.text.mid(first, last + 3 - first);
    span.replace(" a ", " " + with + " ");
    s.replace(first, last + 3, span);
}

void paste(Session &s, QRandomGenerator &random, History &)
{
    const qint64 at = random.bounded(int(s.text.size()) + 1);
    const qint64 selected = random.bounded(int(std::min<qint64>(30, s.text.size() - at)) + 1);
    s.replace(at, at + selected, page().left(random.bounded(200)));
}

void undoAndRedo(Session &s, QRandomGenerator &random, History &history)
{
    const int what = random.bounded(3);
    if (what == 0 && !history.done.isEmpty()) {
        const History::Done last = history.done.takeLast();
        s.edit({last.edit.position, last.edit.inserted.size(), last.removedText});
        history.undone.append(last);
    } else if (what == 1 && !history.undone.isEmpty()) {
        const History::Done again = history.undone.takeLast();
        s.edit(again.edit);
        history.done.append(again);
    } else {
        const qint64 at = random.bounded(int(s.text.size()) + 1);
        const qint64 removed = random.bounded(int(std::min<qint64>(5, s.text.size() - at)) + 1);
        const Edit e {at, removed, someText(random, 4)};
        history.done.append({e, s.text.mid(at, removed)});
        history.undone.clear();
        s.edit(e);
    }
}

void changeLineBreaks(Session &s, QRandomGenerator &random, History &history)
{
    // Each line's break in turn, from the top, as converting them does; now and then typing between.
    if (random.bounded(4) == 0) {
        typeAtTheEnd(s, random, history);
        return;
    }
    const bool toWindows = !s.text.contains("\r\n");
    for (qsizetype at = 0; (at = s.text.indexOf(toWindows ? "\n" : "\r\n", at)) >= 0;) {
        s.edit({at, toWindows ? 1 : 2, toWindows ? "\r\n" : "\n"});
        at += toWindows ? 2 : 1;
    }
}

// The journal's records as the file grows: where each ends, and the text and the place of the user
// after it.
struct Written
{
    qint64 headerEnd = 0;
    QList<qint64> ends;
    QList<QByteArray> texts;
    QList<RecoveryJournal::Where> wheres;
};

Written journalOneRecordEach(JournalFile &journal, Session &s, int edits)
{
    Written w;
    w.headerEnd = QFileInfo(journal.journalPath()).size();
    w.texts.append(s.text);
    w.wheres.append(RecoveryJournal::Where());
    QRandomGenerator random(7);
    History history;
    for (int i = 0; i < edits; ++i) {
        editAnywhere(s, random, history);
        journal.append(s.take());
        w.ends.append(QFileInfo(journal.journalPath()).size());
        w.texts.append(s.text);
        w.wheres.append(w.wheres.last());
        if (i % 3 == 0) {
            const RecoveryJournal::Where where {{i, i + 1, i + 2, i + 3}, 1000 + i};
            journal.append({}, where);
            w.ends.append(QFileInfo(journal.journalPath()).size());
            w.texts.append(s.text);
            w.wheres.append(where);
        }
    }
    return w;
}

// The stamp of the file as the program saves it, none when it could not be saved.
std::optional<FileStamp> savedStamp(const QString &path, QByteArrayView text, const TextFormat &format)
{
    const auto saved = TextFile::save(path, text, format);
    return saved && !saved->error ? saved->written : std::nullopt;
}

void writeFile(const QString &path, QByteArrayView bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes.data(), bytes.size()), bytes.size());
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString failureOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const KavelError &e) {
        return e.message();
    }
    return {};
}

// Takes a text piece by piece, as the editing control does.
struct Collected : TextSink
{
    QByteArray text;
    int clears = 0;
    void append(QByteArrayView utf8) override { text += utf8; }
    void clear() override
    {
        text.clear();
        ++clears;
    }
};

// The journal's text as a recovered document takes it: into a sink as the base is read.
QByteArray streamed(const StateFolder &folder, Collected *into = nullptr)
{
    Collected own;
    Collected &sink = into ? *into : own;
    JournalFile::replay(JournalFile::open(folder, name), sink);
    return sink.text;
}

// The journal's text, read back whole and into a sink; both the same.
QByteArray recovered(const StateFolder &folder)
{
    const QByteArray whole = JournalFile::recover(folder, name).copy.utf8;
    if (streamed(folder) != whole)
        return "the text that went into a sink is not the text read back whole";
    return whole;
}

} // namespace

void RecoveryJournalTest::hashIsTheSameInPieces()
{
    QCOMPARE(FastHash::of({}), 0xEF46DB3751D8E999ULL);
    QCOMPARE(FastHash::of("abc"), 0x44BC2CF5AD770999ULL);
    const QByteArray text = page();
    for (int piece : {1, 3, 31, 32, 33, 100}) {
        FastHash hash;
        for (qsizetype at = 0; at < text.size(); at += piece)
            hash.add(QByteArrayView(text).sliced(at, std::min<qsizetype>(piece, text.size() - at)));
        QCOMPARE(hash.result(), FastHash::of(text));
    }
}

void RecoveryJournalTest::replayGivesTheText_data()
{
    QTest::addColumn<Step>("step");
    QTest::addColumn<int>("fileEncoding");
    QTest::addColumn<int>("editsPerBatch");
    QTest::addColumn<bool>("mark");
    // The edit after which the copy of the file is taken, the journal standing on the file until then.
    QTest::addColumn<int>("copiedAfter");
    // The edit after which a new base is made of the base and the records, while the edits go on.
    QTest::addColumn<int>("compactedAfter");
    const struct
    {
        const char *name;
        Step step;
    } kinds[] = {{"typing at the end", typeAtTheEnd}, {"edits anywhere", editAnywhere}, {"Replace All", replaceAll},
                 {"paste over a selection", paste},  {"undo and redo", undoAndRedo}, {"line breaks changed", changeLineBreaks}};
    for (const auto &kind : kinds) {
        const int utf8 = int(TextFormat::Encoding::Utf8), windows1252 = int(TextFormat::Encoding::Windows1252);
        QTest::addRow("%s, over the text", kind.name) << kind.step << -1 << 7 << false << 0 << 0;
        QTest::addRow("%s, over a UTF-8 file", kind.name) << kind.step << utf8 << 5 << false << 0 << 0;
        QTest::addRow("%s, over a UTF-16 file", kind.name) << kind.step << int(TextFormat::Encoding::Utf16LE) << 1 << true << 0 << 0;
        // Read as UTF-8 until its first byte that is not, then again from the start.
        QTest::addRow("%s, over a Windows-1252 file", kind.name) << kind.step << windows1252 << 3 << false << 0 << 0;
        QTest::addRow("%s, over a UTF-8 file copied late", kind.name) << kind.step << utf8 << 4 << false << 150 << 0;
        QTest::addRow("%s, over a Windows-1252 file copied late", kind.name) << kind.step << windows1252 << 1 << false << 250 << 0;
        QTest::addRow("%s, over the text, compacted", kind.name) << kind.step << -1 << 7 << false << 0 << 120;
        QTest::addRow("%s, over a UTF-8 file, copied, compacted", kind.name) << kind.step << utf8 << 2 << false << 50 << 200;
        QTest::addRow("%s, over a UTF-8 file with a mark, compacted before its copy", kind.name) << kind.step << utf8 << 3 << true << 0 << 90;
        // Its bytes are not the text's: its new base must come whole.
        QTest::addRow("%s, over a Windows-1252 file, not compacted", kind.name) << kind.step << windows1252 << 3 << false << 0 << 100;
    }
}

void RecoveryJournalTest::replayGivesTheText()
{
    QFETCH(Step, step);
    QFETCH(int, fileEncoding);
    QFETCH(int, editsPerBatch);
    QFETCH(bool, mark);
    QFETCH(int, copiedAfter);
    QFETCH(int, compactedAfter);
    QTemporaryDir folder;
    const StateFolder state(folder.path());
    JournalFile journal(state, name);
    Session s {page(), {}};
    if (fileEncoding < 0) {
        DocumentCopy copy = describe();
        copy.utf8 = s.text;
        journal.startOverText(copy);
    } else {
        DocumentCopy d = describe(folder.filePath(QStringLiteral("page.htm")));
        d.format.encoding = TextFormat::Encoding(fileEncoding);
        d.format.byteOrderMark = mark;
        d.stamp = savedStamp(d.filePath, s.text, d.format);
        QVERIFY(d.stamp);
        QVERIFY(copiedAfter || compactedAfter ? journal.startOverPage(d, s.text.size()) : journal.startOverFile(d, s.text.size()));
    }
    const bool compactable = fileEncoding < 0 || fileEncoding == int(TextFormat::Encoding::Utf8);
    bool compacting = false;
    QRandomGenerator random(qHash(QByteArray(QTest::currentDataTag())));
    History history;
    for (int i = 1; i <= 300; ++i) {
        step(s, random, history);
        if (i % editsPerBatch == 0)
            journal.append(s.take());
        // In small pieces, with the records so far carried onto the copy.
        if (i == copiedAfter) {
            journal.append(s.take());
            QCOMPARE(recovered(state), s.text);
            QVERIFY(journal.buildingBase());
            while (journal.buildingBase())
                QVERIFY(journal.buildBase(333));
            QCOMPARE(JournalFile::readHeader(state, journal.journalName()).baseKind, RecoveryJournal::BaseKind::FileBytes);
            QCOMPARE(recovered(state), s.text);
        }
        if (i == compactedAfter) {
            journal.append(s.take());
            QCOMPARE(journal.startCompaction(), compactable);
            compacting = compactable;
        }
        // A piece at a time, the edits going on meanwhile and carried onto it.
        if (compacting && !journal.buildBase(97)) {
            QFAIL("the new base was dropped");
        } else if (compacting && !journal.buildingBase()) {
            compacting = false;
            QCOMPARE(JournalFile::readHeader(state, journal.journalName()).baseKind, RecoveryJournal::BaseKind::Text);
            journal.append(s.take());
            QCOMPARE(recovered(state), s.text);
        }
        if (i % 100 == 0) {
            journal.append(s.take());
            journal.sync();
            QCOMPARE(recovered(state), s.text);
        }
    }
    QCOMPARE(journal.textLength(), s.text.size());
    if (compacting) {
        while (journal.buildingBase())
            QVERIFY(journal.buildBase(997));
        QCOMPARE(JournalFile::readHeader(state, journal.journalName()).baseKind, RecoveryJournal::BaseKind::Text);
        QCOMPARE(recovered(state), s.text);
    }
}

void RecoveryJournalTest::replayInPlaceOrInPieces_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    // Near its end the text takes the edits itself; all over it, the text is built from pieces.
    QTest::addRow("near the end") << 990'000 << 1'000'000;
    QTest::addRow("near the start") << 0 << 1000;
    QTest::addRow("all over") << 0 << 1'000'000;
}

void RecoveryJournalTest::replayInPlaceOrInPieces()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QByteArray text(1'000'000, 'b');
    const QByteArray base = text;
    QList<Edit> edits;
    QRandomGenerator random(from ^ to);
    for (int i = 0; i < 300; ++i) {
        const qint64 at = std::min<qint64>(from + random.bounded(to - from), text.size());
        const Edit e {at, std::min<qint64>(random.bounded(5), text.size() - at), QByteArray::number(i)};
        text.replace(e.position, e.removed, e.inserted);
        edits.append(e);
    }
    QCOMPARE(RecoveryJournal::replay(base, edits, text.size()), text);
    // A length that the edits do not give is damage.
    QVERIFY(!failureOf([&] { RecoveryJournal::replay(base, edits, text.size() + 1); }).isEmpty());
    // Into a sink, over a base read in several pieces, from a journal of each edit: a base of the
    // text, and one of a file that reads as UTF-8 up to its last bytes and so is read twice.
    const QByteArray rest = base + base + "caf\xc3\xa9";
    for (bool overFile : {false, true}) {
        QTemporaryDir folder;
        const StateFolder state(folder.path());
        JournalFile journal(state, name);
        DocumentCopy copy = describe(overFile ? folder.filePath(QStringLiteral("page.htm")) : QString());
        if (overFile) {
            copy.format.encoding = TextFormat::Encoding::Windows1252;
            copy.stamp = savedStamp(copy.filePath, base + rest, copy.format);
            QVERIFY(journal.startOverFile(copy, base.size() + rest.size()));
        } else {
            copy.utf8 = base + rest;
            journal.startOverText(copy);
        }
        journal.append(edits);
        journal.sync();
        Collected sink;
        QCOMPARE(streamed(state, &sink), text + rest);
        QCOMPARE(sink.clears, overFile ? 1 : 0);
    }
}

void RecoveryJournalTest::cutOrDamagedAtEveryByte()
{
    QTemporaryDir folder;
    const StateFolder state(folder.path());
    JournalFile journal(state, name);
    Session s {"<P>short</P>\n", {}};
    DocumentCopy copy = describe();
    copy.utf8 = s.text;
    journal.startOverText(copy);
    const Written w = journalOneRecordEach(journal, s, 12);
    const QByteArray whole = readFile(journal.journalPath());
    QCOMPARE(whole.size(), w.ends.last());
    // How many records end at or before an offset, and where the last of them ends.
    const auto recordsBefore = [&w](qint64 offset) {
        qsizetype records = 0;
        while (records < w.ends.size() && w.ends[records] <= offset)
            ++records;
        return std::pair(records, records ? w.ends[records - 1] : w.headerEnd);
    };
    for (qint64 cut = 0; cut <= whole.size(); ++cut) {
        writeFile(journal.journalPath(), QByteArrayView(whole).first(cut));
        if (cut < w.headerEnd) {
            QVERIFY2(!failureOf([&] { JournalFile::recover(state, name); }).isEmpty(), qPrintable(QString::number(cut)));
            continue;
        }
        const JournalFile::Recovered back = JournalFile::recover(state, name);
        const auto [records, end] = recordsBefore(cut);
        QCOMPARE(back.copy.utf8, w.texts[records]);
        QVERIFY(back.copy.view == w.wheres[records].view);
        QCOMPARE(back.copy.takenAt, w.wheres[records].takenAt);
        QCOMPARE(back.droppedBytes, cut - end);
    }
    // A changed byte drops its record and everything after it; one in the header drops it all.
    for (qint64 at = 0; at < whole.size(); ++at) {
        QByteArray damaged = whole;
        damaged[at] = char(damaged[at] ^ 0x20);
        writeFile(journal.journalPath(), damaged);
        const QString failure = failureOf([&] {
            const JournalFile::Recovered back = JournalFile::recover(state, name);
            QCOMPARE(back.copy.utf8, w.texts[recordsBefore(at).first]);
        });
        QCOMPARE(failure.isEmpty(), at >= w.headerEnd);
    }
}

void RecoveryJournalTest::fileChangedByAnotherProgram_data()
{
    // 0: before the journal is started over the file; 1: while it stands on the file, before its
    // copy is taken; 2: once it stands on the copy.
    QTest::addColumn<int>("when");
    QTest::addColumn<int>("change");
    for (int when : {0, 1, 2}) {
        const char *at = when == 0 ? "before the journal" : when == 1 ? "before the copy" : "after the copy";
        QTest::addRow("rewritten %s", at) << when << 0;
        QTest::addRow("same size %s", at) << when << 1;
        QTest::addRow("removed %s", at) << when << 2;
        QTest::addRow("replaced by another file %s", at) << when << 3;
    }
}

void RecoveryJournalTest::fileChangedByAnotherProgram()
{
    QFETCH(int, when);
    QFETCH(int, change);
    QTemporaryDir folder;
    const StateFolder state(folder.path());
    DocumentCopy d = describe(folder.filePath(QStringLiteral("page.htm")));
    Session s {page(), {}};
    d.stamp = savedStamp(d.filePath, s.text, d.format);
    QVERIFY(d.stamp);
    const auto changeIt = [&] {
        QByteArray other = s.text;
        other.replace("Line", change == 1 ? "LINE" : "Other");
        if (change == 2)
            QVERIFY(QFile::remove(d.filePath));
        else if (change == 3)
            QVERIFY(savedStamp(folder.filePath(QStringLiteral("new.htm")), other, d.format) &&
                    ::rename(qPrintable(folder.filePath(QStringLiteral("new.htm"))), qPrintable(d.filePath)) == 0);
        else
            writeFile(d.filePath, other);
    };
    const auto left = [&] { return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).filter(name); };
    JournalFile journal(state, name);
    if (when == 0) {
        changeIt();
        // The file no longer holds the text: nothing stands on it, and nothing is left behind.
        QVERIFY(!journal.startOverPage(d, s.text.size()));
        QCOMPARE(left(), QStringList());
        return;
    }
    QVERIFY(when == 1 ? journal.startOverPage(d, s.text.size()) : journal.startOverFile(d, s.text.size()));
    s.edit({10, 3, "changed"});
    journal.append(s.take());
    journal.sync();
    if (when == 2) {
        changeIt();
        s.edit({s.text.size(), 0, "more"});
        journal.append(s.take());
        QCOMPARE(recovered(state), s.text);
        return;
    }
    const QByteArray records = readFile(journal.journalPath());
    changeIt();
    // Named, never replayed onto the other text, and the journal left as it was.
    const QString failure = failureOf([&] { JournalFile::recover(state, name); });
    QVERIFY2(failure.contains(QDir::toNativeSeparators(d.filePath)), qPrintable(failure));
    Collected sink;
    QCOMPARE(failureOf([&] { streamed(state, &sink); }), failure);
    QVERIFY(sink.text.isEmpty());
    QCOMPARE(readFile(journal.journalPath()), records);
    // Its copy is not taken, and nothing of it is left.
    bool copied = true;
    while (journal.buildingBase())
        copied = journal.buildBase(1000);
    QVERIFY(!copied);
    QCOMPARE(left(), QStringList {name + QStringLiteral(".journal")});
    QCOMPARE(readFile(journal.journalPath()), records);
}

void RecoveryJournalTest::baseNotTheOneNamed_data()
{
    QTest::addColumn<std::function<void(const QString &)>>("damage");
    QTest::addRow("one byte changed") << std::function([](const QString &base) {
        QByteArray bytes = readFile(base);
        bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 1);
        writeFile(base, bytes);
    });
    QTest::addRow("cut short") << std::function([](const QString &base) { writeFile(base, readFile(base).chopped(1)); });
    QTest::addRow("longer") << std::function([](const QString &base) { writeFile(base, readFile(base) + "x"); });
    QTest::addRow("another text of the same size") << std::function([](const QString &base) {
        writeFile(base, QByteArray(readFile(base).size(), 'x'));
    });
    QTest::addRow("gone") << std::function([](const QString &base) { QVERIFY(QFile::remove(base)); });
}

void RecoveryJournalTest::baseNotTheOneNamed()
{
    QFETCH(std::function<void(const QString &)>, damage);
    QTemporaryDir folder;
    const StateFolder state(folder.path());
    for (bool overFile : {false, true}) {
        JournalFile journal(state, name);
        Session s {page(), {}};
        DocumentCopy d = describe(overFile ? folder.filePath(QStringLiteral("page.htm")) : QString());
        if (overFile) {
            d.stamp = savedStamp(d.filePath, s.text, d.format);
            QVERIFY(journal.startOverFile(d, s.text.size()));
        } else {
            d.utf8 = s.text;
            journal.startOverText(d);
        }
        s.edit({0, 0, "<HTML>"});
        journal.append(s.take());
        const QString base = QDir(folder.path()).entryList({name + QStringLiteral(".base-*")}, QDir::Files).value(0);
        QVERIFY(!base.isEmpty());
        const QByteArray records = readFile(journal.journalPath());
        damage(folder.filePath(base));
        QVERIFY(!failureOf([&] { JournalFile::recover(state, name); }).isEmpty());
        // Into a sink, what came of it is cleared again.
        Collected sink;
        QVERIFY(!failureOf([&] { streamed(state, &sink); }).isEmpty());
        QVERIFY(sink.text.isEmpty());
        // Refused, not replayed, and the journal is left as it was.
        QCOMPARE(readFile(journal.journalPath()), records);
        journal.remove();
    }
}

void RecoveryJournalTest::switchStoppedAtEveryStep_data()
{
    // 0: the first base of a text; 1: a new base of a text; 2: a journal that stands on the
    // document's file moving onto its copy; 3: a new base made of the base and the records (step 0:
    // stopped while the new base is made).
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("stopAfter");
    QTest::addRow("file to its copy, stopped while copying") << 2 << 0;
    QTest::addRow("base made of the records, stopped while made") << 3 << 0;
    for (int step = 1; step <= 7; ++step) {
        QTest::addRow("first base, stopped after step %d", step) << 0 << step;
        QTest::addRow("new base, stopped after step %d", step) << 1 << step;
        QTest::addRow("file to its copy, stopped after step %d", step) << 2 << step;
        QTest::addRow("base made of the records, stopped after step %d", step) << 3 << step;
    }
}

void RecoveryJournalTest::switchStoppedAtEveryStep()
{
    QFETCH(int, kind);
    QFETCH(int, stopAfter);
    QTemporaryDir folder;
    const StateFolder state(folder.path());
    Session s {page(), {}};
    s.edit({0, 0, "<HTML>"});
    const QByteArray before = s.text;
    s.edit({s.text.size(), 0, "</HTML>"});
    const QByteArray after = s.text;
    DocumentCopy file = describe(folder.filePath(QStringLiteral("page.htm")));
    file.stamp = savedStamp(file.filePath, page(), file.format);
    QVERIFY(file.stamp);
    // A program killed at that step: everything it left is on the disk as it left it.
    const pid_t child = ::fork();
    if (child == 0) {
        JournalFile journal(state, name);
        const auto stop = [stopAfter](int step) {
            if (step == stopAfter)
                ::_exit(0);
        };
        // The base the writer builds a piece at a time, stopped while it is built (0) or at a step.
        const auto buildBaseStopping = [&] {
            journal.afterStep = stop;
            journal.buildBase(100);
            stop(0);
            while (journal.buildingBase())
                journal.buildBase();
            ::_exit(1);
        };
        if (kind == 2) {
            // Both edits on the disk while the journal stands on the file; they move with it.
            journal.startOverPage(file, page().size());
            journal.append({{0, 0, "<HTML>"}, {before.size(), 0, "</HTML>"}});
            journal.sync();
            buildBaseStopping();
        }
        DocumentCopy copy = describe();
        if (kind == 3) {
            // Made of the first edit's text; the second, added meanwhile, moves with the journal.
            copy.utf8 = page();
            journal.startOverText(copy);
            journal.append({{0, 0, "<HTML>"}});
            journal.sync();
            if (!journal.startCompaction())
                ::_exit(1);
            journal.append({{before.size(), 0, "</HTML>"}});
            journal.sync();
            buildBaseStopping();
        }
        if (kind == 1) {
            copy.utf8 = page();
            journal.startOverText(copy);
            journal.append({{0, 0, "<HTML>"}});
            journal.sync();
        }
        journal.afterStep = stop;
        copy.utf8 = after;
        journal.startOverText(copy);
        ::_exit(1);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // Before the new journal is in place the old text comes back (none at the first base); after
    // it, the new. A journal moving onto a new base of the same text has that text either way.
    const QString failure = failureOf([&] {
        QCOMPARE(JournalFile::recover(state, name).copy.utf8, stopAfter < 5 && kind < 2 ? before : after);
    });
    QCOMPARE(failure.isEmpty(), kind != 0 || stopAfter >= 5);
    // The next switch leaves nothing of the stopped one.
    JournalFile next(state, name);
    DocumentCopy copy = describe();
    copy.utf8 = "next";
    next.startOverText(copy);
    QDir dir(folder.path());
    const QStringList left = dir.entryList(QDir::Files | QDir::Hidden).filter(name);
    QCOMPARE(left.size(), 2);
    QVERIFY(left.contains(name + QStringLiteral(".journal")));
    QCOMPARE(JournalFile::recover(state, name).copy.utf8, QByteArray("next"));
}

// A journal as the version before journals could stand on a page wrote it, over a base of its text:
// still read; a page as its base, which that version never wrote, is damage.
void RecoveryJournalTest::olderFormatStillRecovers()
{
    QTemporaryDir folder;
    const StateFolder state(folder.path());
    const JournalFile files(state, name);
    const auto write = [&](RecoveryJournal::BaseKind kind) {
        RecoveryJournal::Header header;
        header.baseKind = kind;
        header.generation = 1;
        header.baseSize = page().size();
        header.baseHash = FastHash::of(page());
        header.textLength = page().size();
        QByteArray head = RecoveryJournal::encodeHeader(header);
        const qsizetype version = head.indexOf('\n') + 1;
        QCOMPARE(qFromLittleEndian<quint32>(head.constData() + version), 2u);
        qToLittleEndian<quint32>(1, head.data() + version);
        head.chop(8);
        char headHash[8];
        qToLittleEndian(FastHash::of(head), headHash);
        head.append(headHash, 8);
        quint64 chain = RecoveryJournal::chainStart(head);
        qint64 length = header.textLength;
        writeFile(files.journalPath(), head + RecoveryJournal::encodeEdit({0, 0, "<HTML>"}, chain, length));
    };
    writeFile(files.basePath(1), page());
    write(RecoveryJournal::BaseKind::Text);
    QCOMPARE(recovered(state), "<HTML>" + page());
    write(RecoveryJournal::BaseKind::Page);
    QVERIFY(!failureOf([&] { JournalFile::recover(state, name); }).isEmpty());
}

QTEST_APPLESS_MAIN(RecoveryJournalTest)
#include "tst_RecoveryJournal.moc"
