#pragma once

#include "app/Program.h"
#include "editor/Editor.h"
#include "editor/DocumentWindow.h"
#include "shell/MainFrame.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <utility>

// What the answerers below wait on. A program's end drops those still waiting (their box never
// came: the test has failed or is failing), so that none fires in a later test and writes to the
// variables of one that is over.
inline QObject *&answererContext()
{
    static QObject *context = nullptr;
    return context;
}

inline void dropAnswerers()
{
    delete std::exchange(answererContext(), nullptr);
}

// Runs f on the modal window as soon as one shows; f returns false to be asked again.
inline void whenModal(std::function<bool(QWidget *)> f, int n = 500)
{
    if (!answererContext())
        answererContext() = new QObject;
    QTimer::singleShot(10, answererContext(), [=] {
        if (!f(QApplication::activeModalWidget()) && n)
            whenModal(f, n - 1);
    });
}

// Answers the next message box of the given object name with a button, keeping its text and the
// reason shown under it.
inline void answerBox(const QString &name, QMessageBox::StandardButton button, QString *text = nullptr,
                      QString *detail = nullptr)
{
    whenModal([=](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (!box || box->objectName() != name)
            return false;
        if (text)
            *text = box->text();
        if (detail)
            *detail = box->informativeText();
        box->button(button)->click();
        return true;
    });
}

// At least so many bytes of table cells on one line, as generated pages hold them.
inline QByteArray filler(qint64 bytes)
{
    QByteArray out;
    while (out.size() < bytes)
        out += "<TD>cell 12</TD> ";
    return out;
}

// Says Yes to the question a file dialog asks before it replaces a file that is there.
inline void confirmReplace()
{
    whenModal([](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (!box || !box->button(QMessageBox::Yes))
            return false;
        box->button(QMessageBox::Yes)->click();
        return true;
    });
}

// Types a name into the next file dialog and accepts it, or cancels it with an empty name.
inline void answerFileDialog(const QString &path, QString *offered = nullptr)
{
    whenModal([=](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        // Answered once it has the focus, as a user answers it.
        if (!dialog || !dialog->isActiveWindow())
            return false;
        if (offered) {
            auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            *offered = edit ? edit->text() : QString();
        }
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (path.isEmpty() || !name) {
            dialog->reject();
        } else {
            // As a user types it: the full path into the focused name field (which then drops the
            // file the dialog offered from the list's selection), then accept.
            name->setFocus();
            name->setText(path);
            QMetaObject::invokeMethod(dialog, "accept");
        }
        return true;
    });
}

inline QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A control of a window, found by its object name; the test fails at the first use of a null one.
template <class T>
T *child(const QObject *window, const char *name)
{
    T *found = window->findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qWarning("no %s named %s", T::staticMetaObject.className(), name);
    return found;
}


inline QMenu *frameMenu(MainFrame *frame, const char *name)
{
    return child<QMenu>(frame, name);
}

inline QByteArray documentText(DocumentWindow *document)
{
    return document->editor()->content().toByteArray();
}

// Gives an empty editor its first text in one of the ways text comes in: "paste", "drop", "insert"
// (a replacement of the document's own), "content" (as a file is read in), "key" (typed, printable
// text only), "input method", or "control" (the control's own insert, which the editor watches for
// none of).
inline void giveFirstText(Editor &editor, const QString &way, const QByteArray &utf8)
{
    const QString text = QString::fromUtf8(utf8);
    if (way == "paste") {
        QGuiApplication::clipboard()->setText(text);
        editor.paste();
    } else if (way == "drop") {
        QMimeData data;
        data.setText(text);
        const QPointF at = editor.viewport()->rect().center();
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(editor.viewport(), &enter);
        QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(editor.viewport(), &move);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(editor.viewport(), &drop);
    } else if (way == "insert") {
        editor.setSelText(text);
    } else if (way == "content") {
        editor.setContent(utf8);
    } else if (way == "key") {
        QTest::keyClicks(&editor, text);
    } else if (way == "input method") {
        QInputMethodEvent event;
        event.setCommitString(text);
        QApplication::sendEvent(&editor, &event);
    } else if (way == "control") {
        editor.SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, 0UL, utf8.constData());
    } else {
        QFAIL(qPrintable(QStringLiteral("no way called ") + way));
    }
}

// The program with its frame shown and active, made for one test function and gone after it.
struct TestProgram : Program
{
    TestProgram()
    {
        mainFrame()->show();
        mainFrame()->activateWindow();
        if (!QTest::qWaitForWindowActive(mainFrame()))
            qWarning("the frame did not become active");
    }
    ~TestProgram() { dropAnswerers(); }

    DocumentWindow *newDocument()
    {
        mainFrame()->newDocument();
        return mainFrame()->activeDocument();
    }

    // Opens the file through the real Open dialog.
    DocumentWindow *open(const QString &path)
    {
        answerFileDialog(path);
        mainFrame()->openDocument();
        return mainFrame()->activeDocument();
    }

    // Writes the text to a file of the folder and opens it.
    DocumentWindow *openWith(const QByteArray &text, const QString &folder, const QString &name = QStringLiteral("page.htm"))
    {
        const QString path = folder + u'/' + name;
        writeBytes(path, text);
        return open(path);
    }
};
