/*
 * Checks what a screen reader hears from the editor and the helper windows, and what it gets when
 * it asks them. What is heard comes through a Listener, whose handler puts Qt's accessibility
 * events into one shared list; tests clear that list just before the act they watch, then read it
 * back or replay it over a copy of the text. Questions go through Qt's accessible interfaces
 * directly, or through ScreenReader, a second D-Bus connection of this same process, which has to
 * keep the event loop running while it waits. Byte offsets (the editor's), UTF-16 units
 * (QString's) and code points (the accessibility bus's) meet here, so most conversions between
 * them matter. The accessibility bus must be reached before the tests start.
 */
#include "TestSupport.h"

#include "editor/EditorAccessible.h"
#include "editor/FindReplaceDialog.h"
#include "editor/LongLineView.h"
#include "helpers/HelperWindow.h"

#include <QAccessible>
#include <QClipboard>
#include <QComboBox>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QListWidget>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QToolButton>

// Lets a list of keys be a column of test data, as selectionChangesAreHeard_data has it.
Q_DECLARE_METATYPE(QList<QKeyCombination>)

namespace {

// What a listening screen reader is told, in order.
struct Heard
{
    // TextUpdated is not found here: listen stores such an event as a removal followed by an
    // insertion.
    QAccessible::Event type;
    // Compared by address and not followed, so an entry does no harm when its object is gone
    // before the list is read.
    QObject *object;
    // Stays -1 for an event that carries no position, such as a state change.
    int position; // of a change; the selection's start
    QString text; // removed or inserted
    int end;      // the selection's end
    bool active;  // a state change that includes activity
    // Filled for objects of the Window role; for others it stays false and the name stays empty.
    bool nowActive; // and whether the object is active as it is told
    QString name;   // of the object as it is told
};

// Global because the update handler is a plain function, which can carry no state of its own.
// Listener empties it at both ends of its life.
QList<Heard> heard;
using Selections = QList<QPair<int, int>>; // in characters

// The handler that Listener installs. It copies out of the event what the tests compare, since the
// event is gone once the handler returns. Kinds that no test looks at leave no entry.
void listen(QAccessibleEvent *event)
{
    // The values an entry keeps where its kind of event does not set them: -1 for positions, false
    // and empty for the rest.
    Heard h{event->type(), event->object(), -1, QString(), -1, false, false, QString()};
    switch (event->type()) {
    case QAccessible::TextRemoved: {
        auto *removed = static_cast<QAccessibleTextRemoveEvent *>(event);
        h.position = removed->changePosition();
        h.text = removed->textRemoved();
        break;
    }
    case QAccessible::TextInserted: {
        auto *inserted = static_cast<QAccessibleTextInsertEvent *>(event);
        h.position = inserted->changePosition();
        h.text = inserted->textInserted();
        break;
    }
    case QAccessible::TextUpdated: {
        // One replace: told as a remove and an insert.
        auto *updated = static_cast<QAccessibleTextUpdateEvent *>(event);
        // The removal goes into the list here and the insertion at the end of the function, so
        // that one replace reads in the same order as a control that tells the two apart: first
        // what left, then what came, both at the same position.
        heard.append({QAccessible::TextRemoved, event->object(), updated->changePosition(), updated->textRemoved(), -1,
                      false, false, QString()});
        h.type = QAccessible::TextInserted;
        h.position = updated->changePosition();
        h.text = updated->textInserted();
        break;
    }
    case QAccessible::TextSelectionChanged: {
        auto *selection = static_cast<QAccessibleTextSelectionEvent *>(event);
        h.position = selection->selectionStart();
        h.end = selection->selectionEnd();
        break;
    }
    case QAccessible::TextCaretMoved:
        h.position = static_cast<QAccessibleTextCursorEvent *>(event)->cursorPosition();
        break;
    case QAccessible::StateChanged:
        // changedStates has a flag set for what changed, not for its new value: active here means
        // that activity was gained or lost.
        h.active = static_cast<QAccessibleStateChangeEvent *>(event)->changedStates().active;
        // Which way it went is read from the object now, while the event is being told; asked
        // later, the object would give its state at that later time. The name is taken along so
        // that toldOf can find the window by its caption.
        if (QAccessibleInterface *of = event->accessibleInterface(); of && of->role() == QAccessible::Window) {
            h.nowActive = of->state().active;
            h.name = of->text(QAccessible::Name);
        }
        break;
    default:
        return;
    }
    heard.append(h);
}

// A screen reader's copy of an object's text, kept from what it hears: each removal must take away
// what stands there.
QString replay(QString text, QObject *object)
{
    // Positions are used as QString indexes, which holds for texts without surrogate pairs, as
    // those given to this function here are. Other objects' changes are passed over.
    for (const Heard &h : std::as_const(heard)) {
        if (h.object != object)
            continue;
        if (h.type == QAccessible::TextRemoved) {
            // A removal that does not match ends the replay with a description in place of the
            // text. It equals no expected text, so the caller's comparison fails and prints what
            // was wrong. With "a SEL b", a removal of "SEL" at 3 would find "EL " there and be
            // reported.
            if (text.mid(h.position, h.text.size()) != h.text)
                return QStringLiteral("<removed \"%1\" at %2 where \"%3\" stood>")
                    .arg(h.text).arg(h.position).arg(text.mid(h.position, h.text.size()));
            text.remove(h.position, h.text.size());
        } else if (h.type == QAccessible::TextInserted) {
            text.insert(h.position, h.text);
        }
    }
    return text;
}

// The selections told for one object, in the order heard. An empty selection counts too, as a pair
// of equal numbers.
Selections selectionsHeard(QObject *object)
{
    Selections selections;
    for (const Heard &h : std::as_const(heard))
        if (h.object == object && h.type == QAccessible::TextSelectionChanged)
            selections << qMakePair(h.position, h.end);
    return selections;
}

// An assistive technology listening for the life of one test function.
struct Listener
{
    // Starts from an empty list. The tests make their Listener after the TestProgram, so it goes
    // first and the events of the closing windows are not recorded.
    Listener()
    {
        heard.clear();
        QAccessible::installUpdateHandler(listen);
    }
    ~Listener()
    {
        // The handler goes before the list is emptied, so nothing is added afterwards that the
        // next test would find.
        QAccessible::installUpdateHandler(nullptr);
        heard.clear();
    }
};

// Finds a helper by object name among the top-level widgets, hidden ones included. Gives null when
// there is none, or when the widget of that name is no HelperWindow.
HelperWindow *helperWindow(const QString &name)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == name)
            return qobject_cast<HelperWindow *>(w);
    return nullptr;
}

// A screen reader of its own on the accessibility bus: it asks the program as another process would,
// and waits for the answer while the program's event loop runs.
class ScreenReader
{
public:
    // Finds the accessibility bus, connects to it a second time and looks for the program's own
    // connection there. When a step fails the program's name stays empty, which connected() tells;
    // a test must check that before it asks anything.
    ScreenReader()
    {
        // The accessibility bus is a bus apart from the session bus, and a service on the session
        // bus gives out its address.
        const QDBusMessage address = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
            QStringLiteral("GetAddress")));
        // A connection under a name of its own, so that it has another unique name on the bus than
        // the one Qt's bridge made: the two can then be told apart below.
        bus = QDBusConnection::connectToBus(address.arguments().value(0).toString(), QStringLiteral("screen reader"));
        if (!bus.isConnected())
            return;
        // The program's connection is the other one of this process.
        for (const QString &name : bus.interface()->registeredServiceNames().value())
            if (name.startsWith(u':') && name != bus.baseService() &&
                bus.interface()->servicePid(name).value() == uint(QCoreApplication::applicationPid()))
                program = name;
    }
    // Gives the name free again. Otherwise connectToBus would hand the reader of the next test
    // this old connection.
    ~ScreenReader() { QDBusConnection::disconnectFromBus(QStringLiteral("screen reader")); }

    // False both when the bus was not reached and when the program was not found on it.
    bool connected() const { return !program.isEmpty(); }

    // The object path under which Qt's bridge puts an object on the bus: it ends in the unique id
    // of the object's accessible interface.
    static QString pathOf(QObject *object)
    {
        return QStringLiteral("/org/a11y/atspi/accessible/%1")
            .arg(QAccessible::uniqueId(QAccessible::queryAccessibleInterface(object)));
    }

    // Sends one question and returns its reply, an error reply included. The interface is given by
    // its last part: "Text" becomes org.a11y.atspi.Text. The types in the argument list make up
    // the signature of the call, so an int where the bus wants an unsigned number would be another
    // call.
    QDBusMessage ask(const QString &path, const QString &interface, const QString &method, const QVariantList &arguments = {})
    {
        QDBusMessage question = QDBusMessage::createMethodCall(program, path, QStringLiteral("org.a11y.atspi.") + interface, method);
        question.setArguments(arguments);
        // Not a blocking call: the program that answers lives in this very thread, and needs the
        // event loop below to get the question at all.
        QDBusPendingCallWatcher answer(bus.asyncCall(question, 60000));
        QEventLoop loop;
        QObject::connect(&answer, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        // An answer that is already in needs no wait.
        if (!answer.isFinished())
            loop.exec();
        return answer.reply();
    }
    // Reads a property, with the same wait as ask has. The value comes wrapped in a D-Bus variant
    // and is unwrapped here; a reply that holds none gives an invalid QVariant, which turns into 0
    // or an empty string.
    QVariant property(const QString &path, const QString &interface, const QString &name)
    {
        QDBusMessage question = QDBusMessage::createMethodCall(program, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                               QStringLiteral("Get"));
        question.setArguments({QStringLiteral("org.a11y.atspi.") + interface, name});
        QDBusPendingCallWatcher answer(bus.asyncCall(question, 60000));
        QEventLoop loop;
        QObject::connect(&answer, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        if (!answer.isFinished())
            loop.exec();
        return answer.reply().arguments().value(0).value<QDBusVariant>().variant();
    }
    // The start and end count code points, not UTF-16 units, and an end of -1 stands for the end
    // of the text. The program may answer with less than was asked for: see
    // textIsAnsweredAPageAtATime.
    QString text(const QString &path, int start, int end)
    {
        return ask(path, QStringLiteral("Text"), QStringLiteral("GetText"), {start, end}).arguments().value(0).toString();
    }
    // The objects of an answer of object references.
    static QStringList paths(const QVariant &answer)
    {
        // Takes both shapes an answer can have: an array of references, as GetChildren gives, or a
        // single one, as GetChildAtIndex gives.
        QStringList found;
        const QDBusArgument argument = answer.value<QDBusArgument>();
        // A reference is a structure of the owner's bus name and the object's path. Both have to
        // be read, in this order, though the path alone is kept.
        const auto one = [&] {
            QString service;
            QDBusObjectPath path;
            argument.beginStructure();
            argument >> service >> path;
            argument.endStructure();
            found << path.path();
        };
        // Reading moves the argument forward, so its type has to be looked at before the first
        // read.
        if (argument.currentType() == QDBusArgument::ArrayType) {
            argument.beginArray();
            while (!argument.atEnd())
                one();
            argument.endArray();
        } else {
            one();
        }
        return found;
    }
    // The states come as a row of 32-bit words with one bit for a state. State 23 is bit 23 of
    // word 0, and state 33 would be bit 1 of word 1. A word that is not in the answer counts as 0.
    bool hasState(const QString &path, int state)
    {
        const auto bits = qdbus_cast<QList<uint>>(ask(path, QStringLiteral("Accessible"), QStringLiteral("GetState")).arguments().value(0));
        return bits.value(state / 32) & (1u << (state % 32));
    }
    QRect extents(const QString &path)
    {
        // The 0u asks for screen coordinates. The four numbers come inside one structure here,
        // unlike the answer of GetCharacterExtents, which has them as four arguments.
        const QDBusArgument argument = ask(path, QStringLiteral("Component"), QStringLiteral("GetExtents"), {0u}).arguments().value(0).value<QDBusArgument>();
        int x = 0, y = 0, width = 0, height = 0;
        argument.beginStructure();
        argument >> x >> y >> width >> height;
        argument.endStructure();
        return QRect(x, y, width, height);
    }

private:
    // QDBusConnection has no default constructor; this one stands for no connection until the
    // constructor puts the real one in its place.
    QDBusConnection bus{QString()};
    // The program's unique name on the accessibility bus, to which the questions go; empty while
    // it is not found.
    QString program;
};

// AT-SPI's numbers for what a screen reader asks and is told.
constexpr int selectedState = 23;
// Unsigned, as its type becomes part of the call's signature.
constexpr uint screenCoordinates = 0;
constexpr uint lineBoundary = 5; // from line start to line start

// Where the X server has a top-level window, in its own pixels.
QPoint onTheXScreen(QWidget *window)
{
    // Asks the X server through another program, so that the expected place does not come from
    // Qt's own reckoning, which is what the test checks.
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QString::number(window->winId())});
    xdotool.waitForFinished();
    // Stays at 0,0 when xdotool gives no position.
    QPoint at;
    // The shell form prints one NAME=value on a line; the number starts after the two characters
    // "X=" or "Y=".
    for (const QByteArray &line : xdotool.readAllStandardOutput().split('\n')) {
        if (line.startsWith("X="))
            at.setX(line.mid(2).toInt());
        else if (line.startsWith("Y="))
            at.setY(line.mid(2).toInt());
    }
    return at;
}

} // namespace

// A slot whose name ends in _data fills the rows with which Qt Test then runs the slot of the same
// name without that ending. Each run makes a TestProgram of its own, so no text or window passes
// from row to row.
class AccessibilityTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void replacementsAreHeardAsDeleteThenInsert_data();
    void replacementsAreHeardAsDeleteThenInsert();
    void selectionChangesAreHeard_data();
    void selectionChangesAreHeard();
    void helpersAreWindowsNamedByTheirCaptions_data();
    void helpersAreWindowsNamedByTheirCaptions();
    void browserControlsAreNamed_data();
    void browserControlsAreNamed();
    void textInterfaceAnswersOverALongLineAsOverAShortOne();
    void textInterfaceLeavesALongLineUnlaidOut_data();
    void textInterfaceLeavesALongLineUnlaidOut();
    void dropDownListsTellTheirEntry_data();
    void dropDownListsTellTheirEntry();
    void textIsAnsweredAPageAtATime_data();
    void textIsAnsweredAPageAtATime();
    void askingForAllOfAHugeTextKeepsTheConnection();
    void changesAreToldAPageAtMost_data();
    void changesAreToldAPageAtMost();
    void positionsAreInScreenPixels();
};

// Runs before the tests; when it fails, Qt Test runs none of them. The wait is for the bridge,
// which comes up some time after the application has started.
void AccessibilityTest::initTestCase()
{
    // Qt's own dialogs are made of widgets, which the helpers of the tests can find and fill in.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    // Qt's bridge to the accessibility bus switches itself on once it has reached the bus.
    QTRY_VERIFY2_WITH_TIMEOUT(QAccessible::isActive(), "no accessibility bus: run this under tests/with-screen-reader-bus",
                              20000);
}

// The selection is given in bytes, as the editor counts, while the heard positions are in
// characters. An empty text in the last column means that the result is not compared with a fixed
// one.
void AccessibilityTest::replacementsAreHeardAsDeleteThenInsert_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("F5 over a selection") << "F5" << QByteArray("a SEL b") << 2 << 3 << QByteArray("a <BR> b");
    QTest::newRow("F8 wraps a selection") << "F8" << QByteArray("a SEL b") << 2 << 3 << QByteArray("a <PRE>SEL</PRE> b");
    // Byte 6 is where SEL starts: two letters of two bytes, a "t" and a space come before it. In
    // characters that is 4, the position that has to be heard.
    QTest::newRow("F9, characters of two bytes before it")
        << "F9" << QByteArray("\xc3\xa9t\xc3\xa9 SEL \xc3\xa9") << 6 << 3
        << QByteArray("\xc3\xa9t\xc3\xa9 <CENTER>SEL</CENTER> \xc3\xa9");
    QTest::newRow("popup command over a selection") << "TD1" << QByteArray("a SEL b") << 2 << 3 << QByteArray("a <TD>SEL</TD> b");
    // What the button makes of the text is left open; the row checks that the changes heard lead
    // to the text the document then has.
    QTest::newRow("W over a selection") << "W" << QByteArray("xSELx") << 1 << 3 << QByteArray();
    QTest::newRow("Replace") << "Replace" << QByteArray("one two") << 4 << 3 << QByteArray("one 2");
    // The last literal is in two parts because a "2" right after \xa9 would be read as one more
    // digit of the escape.
    QTest::newRow("Replace All") << "ReplaceAll" << QByteArray("two one two \xc3\xa9two") << 0 << 0
                                 << QByteArray("2 one 2 \xc3\xa9" "2");
}

// Makes one change to a known text and replays what was heard over a copy of the old text. The
// copy must end up as the document, and the first change heard must be a removal.
void AccessibilityTest::replacementsAreHeardAsDeleteThenInsert()
{
    QFETCH(QString, how);
    QFETCH(QByteArray, text);
    QFETCH(int, selStart);
    QFETCH(int, selLength);
    QFETCH(QByteArray, after);
    TestProgram program;
    DocumentWindow *document = program.newDocument();
    Editor *editor = document->editor();
    const Listener listener;
    editor->setContent(text);
    editor->select(selStart, selLength);
    editor->setFocus();
    QTRY_VERIFY(editor->hasFocus());
    // What a turn of the event loop brought in is told at its end at the latest.
    QCoreApplication::processEvents();
    // What was heard so far belongs to loading the text and selecting in it. The replay starts
    // from the loaded text, so those entries would not fit it.
    heard.clear();

    if (how.startsWith(u'F')) {
        // "F5" gives Key_F1 + 5 - 1, which is Key_F5. No other kind of row starts with a capital
        // F.
        QTest::keyClick(editor, Qt::Key(Qt::Key_F1 + how.mid(1).toInt() - 1));
    } else if (how == QLatin1String("W")) {
        child<QToolButton>(program.mainFrame(), "SpeedButton1")->click();
    } else if (how.startsWith(QLatin1String("Replace"))) {
        document->showReplace();
        auto *dialog = child<FindReplaceDialog>(document, "ReplaceDialog1");
        child<QLineEdit>(dialog, "FindWhat")->setText(QStringLiteral("two"));
        child<QLineEdit>(dialog, "ReplaceWith")->setText(QStringLiteral("2"));
        // Drops what opening and filling the dialog has brought, so that the replay sees the
        // replacement alone.
        heard.clear();
        // The row's word is also the object name of the button: Replace or ReplaceAll.
        child<QPushButton>(dialog, qPrintable(how))->click();
    } else {
        // What is left is the object name of one of the frame's actions, such as TD1.
        child<QAction>(program.mainFrame(), qPrintable(how))->trigger();
    }
    if (!after.isEmpty())
        QCOMPARE(documentText(document), after);
    // Tried again for a while, since the changes may be told after the act itself has returned.
    QTRY_COMPARE(replay(QString::fromUtf8(text), editor), QString::fromUtf8(documentText(document)));
    // What was there is heard leaving before the text that takes its place comes.
    const auto first = std::find_if(heard.cbegin(), heard.cend(), [editor](const Heard &h) {
        // Looks at changes of the editor's text alone: carets, selections and other objects'
        // events may stand before them. The search comes after the wait above, when the list is
        // complete, and the iterator holds as nothing is added until it is read.
        return h.object == editor && (h.type == QAccessible::TextRemoved || h.type == QAccessible::TextInserted);
    });
    QVERIFY(first != heard.cend());
    QCOMPARE(first->type, QAccessible::TextRemoved);
}

// The caret column is in bytes and the expected selections are in characters, as pairs of start
// and end.
void AccessibilityTest::selectionChangesAreHeard_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QList<QKeyCombination>>("keys");
    QTest::addColumn<Selections>("selections");
    using P = QPair<int, int>;
    // One key over the two-byte letter must be told as 0 to 1, not 0 to 2.
    QTest::newRow("Shift+Right twice, a character of two bytes first")
        << QByteArray("\xc3\xa9" "ab") << 0
        << QList<QKeyCombination>{Qt::SHIFT | Qt::Key_Right, Qt::SHIFT | Qt::Key_Right} << QList<P>{{0, 1}, {0, 2}};
    // Going back to nothing selected is told as well, as an empty selection at the caret: 2 to 2.
    QTest::newRow("Shift+Left back to nothing") << QByteArray("abc") << 2
                                                 << QList<QKeyCombination>{Qt::SHIFT | Qt::Key_Left, Qt::SHIFT | Qt::Key_Right}
                                                 << QList<P>{{1, 2}, {2, 2}};
    // The typed letter takes the place of all three; what is left is an empty selection after it,
    // at 1.
    QTest::newRow("typing over a selection") << QByteArray("abc") << 0
                                             << QList<QKeyCombination>{Qt::SHIFT | Qt::Key_End, QKeyCombination(Qt::Key_X)}
                                             << QList<P>{{0, 3}, {1, 1}};
    // Shown by the view of its own that a line too long for the control has.
    QTest::newRow("Shift+Right on a line too long for the control")
        << QByteArray(600'000, 'a') + "bc" << 600'000
        << QList<QKeyCombination>{Qt::SHIFT | Qt::Key_Right, Qt::SHIFT | Qt::Key_Right}
        << QList<P>{{600'000, 600'001}, {600'000, 600'002}};
    // With nothing selected before or after, a moving caret is no change of the selection, so
    // nothing may be told of it.
    QTest::newRow("moving and typing with nothing selected") << QByteArray("abc") << 0
                                                             << QList<QKeyCombination>{QKeyCombination(Qt::Key_Right), QKeyCombination(Qt::Key_X)}
                                                             << QList<P>{};
}

// Presses the keys one at a time and compares the whole list of selections heard, so that one told
// twice, left out or out of order fails as well.
void AccessibilityTest::selectionChangesAreHeard()
{
    QFETCH(QByteArray, text);
    QFETCH(int, caret);
    QFETCH(QList<QKeyCombination>, keys);
    QFETCH(Selections, selections);
    TestProgram program;
    Editor *editor = program.newDocument()->editor();
    const Listener listener;
    editor->setContent(text);
    editor->select(caret, 0);
    editor->setFocus();
    QTRY_VERIFY(editor->hasFocus());
    heard.clear();
    // The control updates what it tells as it paints: each key is waited for until its caret is heard.
    auto caretHeard = [editor] {
        // Searches from the end for the newest caret position told of the editor; -1 when there is
        // none yet.
        for (auto h = heard.crbegin(); h != heard.crend(); ++h)
            if (h->object == editor && h->type == QAccessible::TextCaretMoved)
                return h->position;
        return -1;
    };
    for (QKeyCombination key : keys) {
        QTest::keyClick(editor, key.key(), key.keyboardModifiers());
        // Turns the end of the selection from bytes into characters by decoding the text up to it.
        // After Shift+Right over the two-byte letter the first 2 bytes are decoded, which gives 1.
        const int caretOffset = int(QString::fromUtf8(editor->content().first(editor->selStart() + editor->selLength())).size());
        // The same for the start of the selection, where the caret stands after a selection made
        // backwards.
        const int anchorOffset = int(QString::fromUtf8(editor->content().first(editor->selStart())).size());
        // Tells at which end of the selection the caret is. With nothing selected both ends are
        // the same, and either answer is right.
        const bool forward = editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS) >
                             editor->SendScintilla(QsciScintillaBase::SCI_GETANCHOR);
        // Without this wait two keys could be painted, and told, as one change, and a selection
        // would be missing from the list.
        QTRY_COMPARE(caretHeard(), forward ? caretOffset : anchorOffset);
    }
    QCOMPARE(selectionsHeard(editor), selections);
}

// An empty button name stands for the helper that is opened with a key.
void AccessibilityTest::helpersAreWindowsNamedByTheirCaptions_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("caption");
    QTest::newRow("About") << "Form1" << "" << "About";
    QTest::newRow("Frame Helper") << "FrameHelper" << "SpeedButton2" << "Frame Helper";
    QTest::newRow("Image Helper") << "ImageForm" << "SpeedButton3" << "Image Helper";
    QTest::newRow("Link Helper") << "LinkForm" << "SpeedButton4" << "Link Helper";
    QTest::newRow("Text Helper") << "Form2" << "SpeedButton5" << "Text Helper";
    QTest::newRow("colour chart") << "Form3" << "SpeedButton6" << "Colours";
}

// Opens a helper, checks its role, name and state, then follows its activity: heard as active
// while it opens, and as inactive once the frame is active again.
void AccessibilityTest::helpersAreWindowsNamedByTheirCaptions()
{
    QFETCH(QString, window);
    QFETCH(QString, button);
    QFETCH(QString, caption);
    TestProgram program;
    program.newDocument();
    const Listener listener;
    // The helper exists before it is shown, so it can be looked up before the button opens it.
    HelperWindow *helper = helperWindow(window);
    QVERIFY(helper);
    if (button.isEmpty())
        QTest::keyClick(program.mainFrame(), Qt::Key_F11);
    else
        child<QToolButton>(program.mainFrame(), qPrintable(button))->click();
    QTRY_VERIFY(helper->isActiveWindow());
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(helper);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::Window);
    QCOMPARE(accessible->text(QAccessible::Name), caption);
    QVERIFY(accessible->state().active);
    // Its activation is heard of the window itself, and nothing tells of it as inactive meanwhile.
    auto toldOf = [&caption] {
        // Whether the window was active at each change of activity told under this caption, in
        // order. The caption is the one taken as the event was told.
        QList<bool> told;
        for (const Heard &h : std::as_const(heard))
            if (h.type == QAccessible::StateChanged && h.active && h.name == caption)
                told << h.nowActive;
        return told;
    };
    QTRY_VERIFY(!toldOf().isEmpty());
    // On failure the message gives the place in that list of the first event that told of it as
    // inactive.
    QVERIFY2(!toldOf().contains(false), qPrintable(QString::number(toldOf().indexOf(false))));
    // The frame takes the focus back: the helper is told of as no longer active.
    heard.clear();
    // Cleared just before, the list now holds what follows from this switch, and in it the helper
    // must not be told of as active.
    program.mainFrame()->activateWindow();
    QTRY_VERIFY(program.mainFrame()->isActiveWindow());
    QVERIFY(!accessible->state().active);
    QTRY_VERIFY(!toldOf().isEmpty());
    QVERIFY(!toldOf().contains(true));
}

// Both helpers have the same four controls under the same object names, so they share their rows.
// The role goes as a number and is compared as one.
void AccessibilityTest::browserControlsAreNamed_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("role");
    for (const char *window : {"ImageForm", "LinkForm"}) {
        const QString w = QString::fromLatin1(window);
        QTest::addRow("%s, drives", window) << w << "DriveComboBox1" << "Drives" << int(QAccessible::ComboBox);
        QTest::addRow("%s, folders", window) << w << "DirectoryListBox1" << "Folders" << int(QAccessible::List);
        QTest::addRow("%s, files", window) << w << "FileListBox1" << "Files" << int(QAccessible::List);
        QTest::addRow("%s, filter", window) << w << "FilterComboBox1" << "Filter" << int(QAccessible::ComboBox);
    }
}

// Checks role and name for a list and a drop-down list alike. A drop-down list also has its value
// followed, and its list opened the way a screen reader would do it.
void AccessibilityTest::browserControlsAreNamed()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(int, role);
    TestProgram program;
    program.newDocument();
    const Listener listener;
    HelperWindow *helper = helperWindow(window);
    QVERIFY(helper);
    // The helper is opened without its button, as the test is about the controls in it.
    helper->bringUp();
    QVERIFY(QTest::qWaitForWindowExposed(helper));
    auto *widget = helper->findChild<QWidget *>(control);
    QVERIFY(widget);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(accessible);
    QCOMPARE(int(accessible->role()), role);
    QCOMPARE(accessible->text(QAccessible::Name), name);
    if (auto *box = qobject_cast<QComboBox *>(widget)) {
        // The entry shown is the box's value, and it follows a change.
        QVERIFY(box->count() > 0);
        box->setCurrentIndex(box->count() - 1);
        QCOMPARE(accessible->text(QAccessible::Value), box->currentText());
        // The name stays what it was: the entry is told as the value and must not take the name's
        // place.
        QCOMPARE(accessible->text(QAccessible::Name), name);
        // Its list drops down by the screen reader's action and is its child.
        QAccessibleInterface *list = accessible->child(0);
        QVERIFY(list);
        QCOMPARE(list->object(), box->view());
        QCOMPARE(list->text(QAccessible::Name), name);
        QCOMPARE(accessible->indexOfChild(list), 0);
        // Opens the list by the accessible action, without key or mouse, and waits until it shows
        // before the state is read.
        accessible->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
        QTRY_VERIFY(box->view()->isVisible());
        QVERIFY(accessible->state().expanded);
        box->hidePopup();
        // Waits for the list to be gone, so that no open popup is left behind when the program
        // ends.
        QTRY_VERIFY(!box->view()->isVisible());
    }
}

namespace {

// Null when the editor has no accessible interface or that has no text part. The interface belongs
// to Qt and is good while the editor lives.
QAccessibleTextInterface *textInterfaceOf(Editor *editor)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(editor);
    return accessible ? accessible->textInterface() : nullptr;
}

// Markup with a tab, wide characters and a combining mark.
const QByteArray sample = "<P>Some text\twith a tab, \xE4\xB8\xAD\xE6\x96\x87 wide, e\xCC\x81 and <B>bold</B>.</P>";

} // namespace

// The sample on a line of its own, once above a short line and once above a line too long for the
// control, which the view of long lines then shows: every answer of the text interface agrees.
void AccessibilityTest::textInterfaceAnswersOverALongLineAsOverAShortOne()
{
    // The two editors get the same first line, and the short one gives the expected answers. The
    // second line alone decides which view shows the text.
    TestProgram program;
    Editor *shortOne = program.newDocument()->editor();
    Editor *longOne = program.newDocument()->editor();
    const Listener listener;
    shortOne->setContent(sample + "\n" + filler(100));
    longOne->setContent(sample + "\n" + filler(LongLineView::threshold + 1000));
    // The comparison means something only if the two texts are shown by different views, so that
    // is made sure of first.
    QVERIFY(!shortOne->showsLongLines());
    QVERIFY(longOne->showsLongLines());
    QAccessibleTextInterface *shortText = textInterfaceOf(shortOne), *longText = textInterfaceOf(longOne);
    QVERIFY(shortText && longText);
    const int characters = int(QString::fromUtf8(sample).size());
    // The editors stand at different places on the screen, so rectangles are compared relative to
    // each one's viewport.
    const auto local = [](Editor *editor, QRect rect) {
        rect.moveTopLeft(editor->viewport()->mapFromGlobal(rect.topLeft()));
        return rect;
    };
    // Goes one past the last character: the end of the line has a place as well, and the caret can
    // stand there.
    for (int offset = 0; offset <= characters; ++offset) {
        const QRect expected = local(shortOne, shortText->characterRect(offset));
        const QRect got = local(longOne, longText->characterRect(offset));
        QVERIFY2(got == expected, qPrintable(QStringLiteral("at %1: %2,%3 %4x%5 against %6,%7 %8x%9")
                                                 .arg(offset).arg(got.x()).arg(got.y()).arg(got.width()).arg(got.height())
                                                 .arg(expected.x()).arg(expected.y()).arg(expected.width()).arg(expected.height())));
        // Just inside the left of a character, and in the middle of its line.
        const QPoint inside = QPoint(got.left() + 1, got.center().y());
        // The same point is asked in both editors. It was worked out from the long one's
        // rectangle, which the check above has found equal to the short one's.
        QCOMPARE(longText->offsetAtPoint(longOne->viewport()->mapToGlobal(inside)),
                 shortText->offsetAtPoint(shortOne->viewport()->mapToGlobal(inside)));
        for (const QAccessible::TextBoundaryType boundary : {QAccessible::CharBoundary, QAccessible::WordBoundary}) {
            int shortStart = 0, shortEnd = 0, longStart = 0, longEnd = 0;
            QCOMPARE(longText->textAtOffset(offset, boundary, &longStart, &longEnd),
                     shortText->textAtOffset(offset, boundary, &shortStart, &shortEnd));
            QCOMPARE(longStart, shortStart);
            QCOMPARE(longEnd, shortEnd);
        }
    }
    // Setting the caret moves it where the control's would go, and it is heard there.
    for (const int offset : {5, 17, characters}) {
        // Offset 17 is right after "with". The last one comes after the wide characters and the
        // combining mark, where bytes and characters no longer count the same.
        shortText->setCursorPosition(offset);
        longText->setCursorPosition(offset);
        QCOMPARE(longOne->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS),
                 shortOne->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS));
        QTRY_COMPARE(longText->cursorPosition(), offset);
        QTRY_COMPARE(shortText->cursorPosition(), offset);
    }
}

// The row's word is the method of the text interface that is timed.
void AccessibilityTest::textInterfaceLeavesALongLineUnlaidOut_data()
{
    QTest::addColumn<QString>("question");
    QTest::newRow("where a character is") << "characterRect";
    QTest::newRow("which character is at a point") << "offsetAtPoint";
    QTest::newRow("the caret set") << "setCursorPosition";
    QTest::newRow("scrolled to a stretch") << "scrollToSubstring";
    QTest::newRow("a stretch replaced") << "replaceText";
}

// Every question the text interface answers about the end of a line too long for the control costs
// far less than the control's laying out that line once.
void AccessibilityTest::textInterfaceLeavesALongLineUnlaidOut()
{
    QFETCH(QString, question);
    TestProgram program;
    DocumentWindow *document = program.newDocument();
    Editor *editor = document->editor();
    const Listener listener;
    // Whole cells of 17 bytes until 2 MiB are reached: 123,362 of them, or 2,097,154 bytes on one
    // line.
    const QByteArray line = filler(2 << 20);
    editor->setContent(line);
    QVERIFY(editor->showsLongLines());
    QVERIFY(QTest::qWaitForWindowExposed(document));
    QAccessibleTextInterface *text = textInterfaceOf(editor);
    QVERIFY(text);
    const int end = text->characterCount();
    // The text is ASCII, so characters and bytes are equal in number. The count is asked for
    // before the timer starts and is not part of what is timed.
    QCOMPARE(end, line.size());

    QElapsedTimer timer;
    timer.start();
    if (question == u"characterRect") {
        QVERIFY(!text->characterRect(end - 1).isEmpty());
    } else if (question == u"offsetAtPoint") {
        QVERIFY(text->offsetAtPoint(editor->viewport()->mapToGlobal(QPoint(10, 5))) >= 0);
    } else if (question == u"setCursorPosition") {
        text->setCursorPosition(end - 3);
        QCOMPARE(editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS), end - 3);
    } else if (question == u"scrollToSubstring") {
        // Gives nothing back; that the stretch came into view is checked below.
        text->scrollToSubstring(end - 6, end - 1);
    } else {
        // Puts the caret at the start, far from the stretch, so that the replacement has to bring
        // its own place into view.
        editor->SendScintilla(QsciScintillaBase::SCI_SETEMPTYSELECTION, 0ul);
        auto *editable = QAccessible::queryAccessibleInterface(editor)->editableTextInterface();
        QVERIFY(editable);
        editable->replaceText(end - 6, end - 1, QStringLiteral("x"));
        // One character takes the place of the five from end - 6 to end - 1, so the text is 4
        // shorter. From here on the old end no longer holds, and the check below goes by the
        // caret.
        QCOMPARE(editor->length(), line.size() - 4);
    }
    const qint64 ours = timer.nsecsElapsed();
    // What is asked about shows on the screen afterwards.
    if (question != u"characterRect" && question != u"offsetAtPoint") {
        // The character before the caret, or the last of the stretch.
        const int shownOffset = question == u"scrollToSubstring" ? end - 2 : text->cursorPosition() - 1;
        // The viewport in global coordinates, as characterRect gives its rectangles in those.
        const QRect shown(editor->viewport()->mapToGlobal(QPoint(0, 0)), editor->viewport()->size());
        QVERIFY(shown.contains(text->characterRect(shownOffset).center()));
    }
    // The control asked where the end of the line is lays it out.
    timer.restart();
    // Timed last: the control may keep the layout of a line, and one made earlier would hide a
    // question that needs it.
    editor->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0ul, long(editor->length()));
    const qint64 laidOut = timer.nsecsElapsed();
    // Both times are from the same machine and the same run, so its speed matters little. If the
    // layout takes 100 ms, the question must have taken less than 25 ms.
    QVERIFY2(ours * 4 < laidOut, qPrintable(QStringLiteral("%1 ms against %2 ms").arg(ours / 1e6).arg(laidOut / 1e6)));
}

// Both kinds of drop-down list in both helpers that have them.
void AccessibilityTest::dropDownListsTellTheirEntry_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    for (const char *window : {"ImageForm", "LinkForm"}) {
        const QString w = QString::fromLatin1(window);
        QTest::addRow("%s, drives", window) << w << "DriveComboBox1" << "Drives";
        QTest::addRow("%s, filter", window) << w << "FilterComboBox1" << "Filter";
    }
}

// Through the accessibility bus: the box's name, its entry as its text, and the entry as the one
// selected item of its list, each following a change of the entry.
void AccessibilityTest::dropDownListsTellTheirEntry()
{
    // The box is asked from the far side of the bus and its changes are heard in the program, with
    // the last entry chosen first and then the first one.
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(QString, name);
    TestProgram program;
    program.newDocument();
    HelperWindow *helper = helperWindow(window);
    QVERIFY(helper);
    helper->bringUp();
    QVERIFY(QTest::qWaitForWindowExposed(helper));
    auto *box = helper->findChild<QComboBox *>(control);
    QVERIFY(box);
    // With a single entry the second turn of the loop would change nothing, and there would be no
    // change to hear.
    if (box->count() < 2)
        box->addItem(QStringLiteral("another entry"));
    ScreenReader reader;
    QVERIFY(reader.connected());
    const QString path = ScreenReader::pathOf(box);
    QVERIFY(reader.ask(path, QStringLiteral("Accessible"), QStringLiteral("GetInterfaces"))
                .arguments().value(0).toStringList().contains(QStringLiteral("org.a11y.atspi.Text")));
    const Listener listener;
    for (const int index : {box->count() - 1, 0}) {
        // What a screen reader would still hold of the box's text; the replay at the end of the
        // turn starts from it.
        const QString before = box->currentText();
        box->setCurrentIndex(index);
        const QString entry = box->currentText();
        QVERIFY(!entry.isEmpty());
        QCOMPARE(reader.property(path, QStringLiteral("Accessible"), QStringLiteral("Name")).toString(), name);
        QCOMPARE(reader.text(path, 0, -1), entry);
        QCOMPARE(reader.property(path, QStringLiteral("Text"), QStringLiteral("CharacterCount")).toInt(), entry.size());
        // The box's first child is its list. One reference comes back here, where GetChildren
        // below gives an array of them.
        const QStringList list = ScreenReader::paths(
            reader.ask(path, QStringLiteral("Accessible"), QStringLiteral("GetChildAtIndex"), {0}).arguments().value(0));
        QCOMPARE(list.size(), 1);
        // Gathers the names of the items that are told as selected. Comparing the whole list
        // catches both a missing one and an old one that stayed selected.
        QStringList selected;
        for (const QString &item : ScreenReader::paths(
                 reader.ask(list[0], QStringLiteral("Accessible"), QStringLiteral("GetChildren")).arguments().value(0)))
            if (reader.hasState(item, selectedState))
                selected << reader.property(item, QStringLiteral("Accessible"), QStringLiteral("Name")).toString();
        QCOMPARE(selected, QStringList{entry});
        // A screen reader that keeps the text hears it change.
        QCOMPARE(replay(before, box), entry);
        // The next turn replays from the entry chosen in this one, so what led up to it must not
        // be replayed again.
        heard.clear();
    }
}

namespace {

// Text of some pages, its characters of one to four bytes as a row asks, as code points.
QList<char32_t> pagesOf(const QString &kind, int characters)
{
    // Held as code points, one element for a character, because the bus counts that way; in a
    // QString a character of four bytes takes two places.
    QList<char32_t> text;
    const QList<char32_t> pieces = kind == u"ASCII" ? QList<char32_t>{u'a', u'b', u' ', u'<', u'P', u'>', u'\n'}
                                 : QList<char32_t>{u'a', 0xE9, 0x4E2D, 0x1F600, u' ', 0x301, u'\n'};
    // A fixed seed, so the text is the same in every run and a failure can be had again.
    QRandomGenerator random(7);
    while (text.size() < characters) {
        const char32_t c = pieces[random.bounded(int(pieces.size()))];
        // In a one-line text a line break becomes a plain letter, which keeps the number of
        // characters.
        text << (kind.endsWith(u"one line") && c == u'\n' ? char32_t(u'x') : c);
    }
    return text;
}

// The stretch of the text that an answer should hold. Start and length are cut to what is there:
// of 10 characters, start 8 and length 5 give the last 2, and a start of 10 gives an empty string.
QString stringOf(const QList<char32_t> &text, qsizetype start, qsizetype length)
{
    start = std::clamp<qsizetype>(start, 0, text.size());
    length = std::clamp<qsizetype>(length, 0, text.size() - start);
    return QString::fromUcs4(text.constData() + start, length);
}

} // namespace

void AccessibilityTest::textIsAnsweredAPageAtATime_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("ASCII") << "ASCII";
    QTest::newRow("characters of two, three and four bytes") << "wide";
    QTest::newRow("characters of two, three and four bytes, one line") << "wide, one line";
}

// A screen reader that asks for all the text gets a page, and the next page where that one ends, until
// it has all; any range it asks for, and the line it asks for, come as the text holds them.
void AccessibilityTest::textIsAnsweredAPageAtATime()
{
    // Walks through the text in pages, then asks for short ranges and lines at random places,
    // comparing with a copy kept as code points.
    QFETCH(QString, kind);
    const int page = EditorAccessible::pageSize;
    // Two and a half pages, so that two full pages and a shorter one are needed.
    QList<char32_t> text = pagesOf(kind, page * 5 / 2);
    TestProgram program;
    Editor *editor = program.newDocument()->editor();
    editor->setContent(QString::fromUcs4(text.constData(), text.size()).toUtf8());
    // The control keeps a gap in its text where it was last changed: in the middle.
    const qsizetype middle = text.size() / 2;
    // The control wants the place in bytes, so the first half is turned into UTF-8 to get its
    // length. Pages and ranges that cross this place have to be put together right.
    editor->SendScintilla(QsciScintillaBase::SCI_INSERTTEXT,
                          static_cast<unsigned long>(QString::fromUcs4(text.constData(), middle).toUtf8().size()), "Z");
    // The copy has to follow the change: the comparisons below go by it.
    text.insert(middle, u'Z');
    ScreenReader reader;
    QVERIFY(reader.connected());
    const QString path = ScreenReader::pathOf(editor);
    QCOMPARE(reader.property(path, QStringLiteral("Text"), QStringLiteral("CharacterCount")).toInt(), text.size());

    QString all;
    qsizetype pages = 0;
    for (int at = 0;; ++pages) {
        // Asks from here to the end. An empty answer means that the end is reached, and it ends
        // the loop.
        const QString got = reader.text(path, at, -1);
        if (got.isEmpty())
            break;
        const int characters = int(got.toUcs4().size());
        // A full page as long as one is left, then the rest. The failed comparison leaves the
        // test, so the loop cannot run on with answers of a wrong length.
        QCOMPARE(characters, std::min<qsizetype>(page, text.size() - at));
        all += got;
        // Goes on by code points. By the QString's size it would skip a character for each one of
        // four bytes.
        at += characters;
    }
    QCOMPARE(pages, 3);
    QVERIFY(all == stringOf(text, 0, text.size()));

    QRandomGenerator random(11);
    for (int i = 0; i < 40; ++i) {
        // May be the very end of the text, and the range may reach up to 8 characters past it;
        // what lies past the end is to be left out of the answer.
        const int start = int(random.bounded(text.size() + 1));
        const int end = start + int(random.bounded(9));
        QCOMPARE(reader.text(path, start, end), stringOf(text, start, end - start));
        // Three values come back: the line's text, its start and its end.
        const QList<QVariant> line = reader.ask(path, QStringLiteral("Text"), QStringLiteral("GetTextAtOffset"),
                                                {start, lineBoundary}).arguments();
        QCOMPARE(line.size(), 3);
        const int lineStart = line[1].toInt(), lineEnd = line[2].toInt();
        // A line longer than a page is cut at page borders. In the text without line breaks, a
        // question in the second page must be answered with exactly that page.
        QVERIFY2(lineEnd - lineStart <= page, qPrintable(QStringLiteral("%1 to %2").arg(lineStart).arg(lineEnd)));
        QCOMPARE(line[0].toString(), stringOf(text, lineStart, lineEnd - lineStart));
        // At the very end of the text there is no character for the line to hold, so its bounds
        // are not checked against one.
        if (start < text.size()) {
            QVERIFY(lineStart <= start && start < lineEnd);
            // Within its page, a line starts after a line break, and ends after one or at the end.
            QVERIFY(lineStart % page == 0 || text[lineStart - 1] == u'\n');
            QVERIFY(lineEnd % page == 0 || lineEnd == text.size() || text[lineEnd - 1] == u'\n');
        }
    }
}

// A text bigger than a message on the bus may be: asked for all of it, the program answers a page and
// stays on the bus.
void AccessibilityTest::askingForAllOfAHugeTextKeepsTheConnection()
{
    TestProgram program;
    Editor *editor = program.newDocument()->editor();
    // D-Bus allows a message of 128 MiB at most. This text is over it even as plain ASCII, so it
    // could not be sent whole.
    QByteArray huge = filler(136 << 20);
    editor->setContent(huge);
    // Gives up the test's own copy, of which nothing more is needed.
    huge = QByteArray();
    ScreenReader reader;
    QVERIFY(reader.connected());
    const QString path = ScreenReader::pathOf(editor);
    const QDBusMessage all = reader.ask(path, QStringLiteral("Text"), QStringLiteral("GetText"), {0, -1});
    QCOMPARE(all.type(), QDBusMessage::ReplyMessage);
    // ASCII text, so the size of the string is its number of characters.
    QCOMPARE(all.arguments().value(0).toString().size(), EditorAccessible::pageSize);
    QVERIFY(all.arguments().value(0).toString().startsWith(QLatin1String(filler(1000))));
    // Still there for the next question.
    QCOMPARE(reader.property(path, QStringLiteral("Text"), QStringLiteral("CharacterCount")).toLongLong(), editor->length());
    // The end of the text can still be reached by asking near it.
    QCOMPARE(reader.text(path, int(editor->length()) - 3, -1), QString::fromLatin1(filler(136 << 20).right(3)));
}

void AccessibilityTest::changesAreToldAPageAtMost_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("a load over a text") << "load";
    QTest::newRow("a file read in pieces over a text") << "pieces";
    QTest::newRow("a paste") << "paste";
    QTest::newRow("Replace All") << "ReplaceAll";
}

// What a big change tells a screen reader is the first page of what went and of what came, at the
// place of the change; the counts keep up, so that a key typed afterwards is told where it is.
void AccessibilityTest::changesAreToldAPageAtMost()
{
    // Each way sets what should go, what should come and where (in characters); the checks after
    // them are the same for all ways.
    QFETCH(QString, how);
    const int page = EditorAccessible::pageSize;
    TestProgram program;
    DocumentWindow *document = program.newDocument();
    Editor *editor = document->editor();
    // Eight characters, ten bytes, repeated to about 2.7 pages, so that a removal of the whole
    // text is more than may be told.
    const QString before = QStringLiteral("\u00e9t\u00e9 two ").repeated(page / 3);
    editor->setContent(before.toUtf8());
    editor->select(8, 0);
    editor->setFocus();
    QTRY_VERIFY(editor->hasFocus());
    QCoreApplication::processEvents();
    const Listener listener;
    QString removed, inserted;
    int at = 0;
    if (how == u"load") {
        inserted = QStringLiteral("\U0001F600 new ").repeated(page / 3);
        editor->setContent(inserted.toUtf8());
        removed = before;
    } else if (how == u"pieces") {
        // Nine bytes and six characters to a repeat, six pages in all.
        inserted = QStringLiteral("\U0001F600 new\n").repeated(page);
        const QByteArray utf8 = inserted.toUtf8();
        // Pieces of whole characters, as a file is read: about a MiB, a tenth of a page each.
        const qsizetype piece = 9 * (1 << 17);
        // The sink is told the full size first and then gets the pieces in order. A piece is a
        // multiple of nine bytes, so none ends inside a character.
        editor->load([&utf8, piece](TextSink &sink) {
            sink.expect(utf8.size());
            for (qsizetype at = 0; at < utf8.size(); at += piece)
                sink.append(QByteArrayView(utf8).sliced(at, std::min<qsizetype>(piece, utf8.size() - at)));
        });
        removed = before;
    } else if (how == u"paste") {
        // Nothing is selected, so nothing goes: the removed text stays empty and the checks of a
        // removal are left out below.
        inserted = QStringLiteral("pasted\u4e2d ").repeated(page / 3);
        QGuiApplication::clipboard()->setText(inserted);
        editor->paste();
        at = 6; // byte 8, after two characters of two bytes
    } else {
        document->showReplace();
        auto *dialog = child<FindReplaceDialog>(document, "ReplaceDialog1");
        child<QLineEdit>(dialog, "FindWhat")->setText(QStringLiteral("two"));
        child<QLineEdit>(dialog, "ReplaceWith")->setText(QStringLiteral("2"));
        heard.clear();
        child<QPushButton>(dialog, "ReplaceAll")->click();
        // From the first occurrence on.
        at = int(before.indexOf(QStringLiteral("two")));
        // The whole replacement is told as one change that reaches from the first occurrence, at
        // character 4, to the end of the text, with what stood between the occurrences in it.
        removed = before.mid(at);
        inserted = QString(before).replace(QStringLiteral("two"), QStringLiteral("2")).mid(at);
    }
    // For the two loads the place is 0, so the new text is the whole document.
    QCOMPARE(QString::fromUtf8(documentText(document)), how == u"paste" ? QString(before).insert(at, inserted)
                                                         : before.left(at) + inserted);
    QTRY_VERIFY(std::any_of(heard.cbegin(), heard.cend(), [](const Heard &h) { return h.type == QAccessible::TextInserted; }));
    // What was told of each side, the pieces of a text that came in pieces one after another.
    QString toldRemoved, toldInserted;
    // -1 means that nothing of this side has been heard yet.
    int removedAt = -1, insertedAt = -1;
    bool insertedFirst = false;
    for (const Heard &h : std::as_const(heard)) {
        if (h.object != editor || (h.type != QAccessible::TextRemoved && h.type != QAccessible::TextInserted))
            continue;
        QString &told = h.type == QAccessible::TextRemoved ? toldRemoved : toldInserted;
        int &toldAt = h.type == QAccessible::TextRemoved ? removedAt : insertedAt;
        // Set when something comes in before anything was heard to leave.
        insertedFirst = insertedFirst || (h.type == QAccessible::TextInserted && toldRemoved.isEmpty());
        if (toldAt < 0)
            toldAt = h.position;
        // Inserted pieces follow one another: after 100 characters told from 0, the next must come
        // at 100. Removed pieces stay at one place, since after a removal the rest has moved up to
        // it; there the product with false is 0.
        QCOMPARE(h.position, toldAt + int(told.toUcs4().size()) * (h.type == QAccessible::TextInserted));
        told += h.text;
    }
    if (!removed.isEmpty()) {
        QVERIFY(!insertedFirst);
        QCOMPARE(removedAt, at);
        // What goes is more than a page in each of these cases, so exactly a page must have been
        // told.
        QCOMPARE(toldRemoved.toUcs4().size(), page);
        QVERIFY(toldRemoved == removed.left(toldRemoved.size()));
    }
    QCOMPARE(insertedAt, at);
    // All pieces together may tell no more than one page, not a page for each piece.
    QCOMPARE(toldInserted.toUcs4().size(), std::min<qsizetype>(page, inserted.toUcs4().size()));
    QVERIFY(toldInserted == inserted.left(toldInserted.size()));

    // A key at the end, in a turn of the event loop of its own.
    QCoreApplication::processEvents();
    // Cleared after the events of the big change are through, so that the first insertion found
    // below is the key's.
    heard.clear();
    editor->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    QTest::keyClick(editor, Qt::Key_X);
    const int characters = int(QString::fromUtf8(documentText(document)).toUcs4().size());
    QTRY_VERIFY2(std::any_of(heard.cbegin(), heard.cend(), [](const Heard &h) { return h.type == QAccessible::TextInserted; }),
                 qPrintable(QStringLiteral("%1 heard").arg(heard.size())));
    const auto key = std::find_if(heard.cbegin(), heard.cend(), [](const Heard &h) { return h.type == QAccessible::TextInserted; });
    QCOMPARE(key->text, QStringLiteral("x"));
    // The key was typed at the end, so it is the last character. Had the program counted just the
    // page it told of, this position would be too small.
    QCOMPARE(key->position, characters - 1);
    QCOMPARE(textInterfaceOf(editor)->characterCount(), characters);
}

// On a screen scaled by Qt (QT_SCALE_FACTOR), a screen reader is told where the editor, a character in
// it and a drop-down list are in the X screen's pixels, and finds the character at such a point.
void AccessibilityTest::positionsAreInScreenPixels()
{
    // Expected places are worked out from the X server's position of the window, then compared
    // with what the bus answers.
    TestProgram program;
    DocumentWindow *document = program.newDocument();
    Editor *editor = document->editor();
    const qreal scale = editor->devicePixelRatioF();
    // Unscaled, Qt's pixels and the screen's are the same, and a missing conversion would go
    // unseen.
    if (scale == 1)
        QSKIP("the screen is not scaled: run with QT_SCALE_FACTOR=2 (tst_Accessibility_scaled)");
    editor->setContent("<P>Some text</P>");
    QWidget *frame = editor->window();
    QVERIFY(QTest::qWaitForWindowExposed(frame));
    // The window's place comes in screen pixels already, so the scale goes on the offset inside
    // the window and on the size alone. With a scale of 2, a window at 100,50 and an offset of
    // 10,20 give 120,90.
    const auto onScreen = [scale](QWidget *widget, const QRect &local) {
        const QPoint inWindow = widget->mapTo(widget->window(), local.topLeft());
        return QRect(onTheXScreen(widget->window()) + inWindow * scale, local.size() * scale);
    };
    ScreenReader reader;
    QVERIFY(reader.connected());
    const QString path = ScreenReader::pathOf(editor);
    QCOMPARE(reader.extents(path), onScreen(editor, editor->rect()));

    // The "m" of "Some". The text is ASCII, so the same number serves as byte position for the
    // control and as character offset on the bus.
    const int offset = 5;
    const QPoint character(int(editor->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0ul, long(offset))),
                           int(editor->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0ul, long(offset))));
    const QRect expected = onScreen(editor->viewport(), QRect(character, QSize(1, 1)));
    const QList<QVariant> extents = reader.ask(path, QStringLiteral("Text"), QStringLiteral("GetCharacterExtents"),
                                               {offset, screenCoordinates}).arguments();
    QCOMPARE(extents.size(), 4);
    // The corner must be exact; of the size it is only asked that there is one.
    QCOMPARE(QPoint(extents[0].toInt(), extents[1].toInt()), expected.topLeft());
    QVERIFY(extents[2].toInt() > 0 && extents[3].toInt() > 0);
    // Two of Qt's pixels to the right, which need the scale, and half the height down, which came
    // from the bus in screen pixels and needs none.
    const QPoint inside = expected.topLeft() + QPoint(int(2 * scale), extents[3].toInt() / 2);
    QCOMPARE(reader.ask(path, QStringLiteral("Text"), QStringLiteral("GetOffsetAtPoint"),
                        {inside.x(), inside.y(), screenCoordinates}).arguments().value(0).toInt(), offset);

    HelperWindow *helper = helperWindow(QStringLiteral("ImageForm"));
    helper->bringUp();
    QVERIFY(QTest::qWaitForWindowExposed(helper));
    auto *box = helper->findChild<QComboBox *>(QStringLiteral("FilterComboBox1"));
    // A window of its own with another place on the screen, so a conversion that went by the
    // frame's place would fail here.
    QCOMPARE(reader.extents(ScreenReader::pathOf(box)), onScreen(box, box->rect()));
}

QTEST_MAIN(AccessibilityTest)
#include "tst_Accessibility.moc"
