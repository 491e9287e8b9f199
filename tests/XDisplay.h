#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

// A display of its own for the real executable, driven by keys as a user would drive it: an X server
// in memory, and xdotool for the keys and for finding the windows.
class XDisplay
{
public:
    XDisplay()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            return;
        // The server writes the number of the free display it took to the given descriptor.
        // Without -noreset the server starts over each time its last client leaves, and drops a
        // connection that comes in meanwhile: the program, started while xdotool looks for its window,
        // would now and then fail to open the display ("could not connect to display").
        server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                               QStringLiteral("0"), QStringLiteral("1024x768x24"),
                                               QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                               QStringLiteral("-noreset")});
        if (!server.waitForStarted())
            return;
        QByteArray number;
        while (!number.contains('\n') && server.waitForReadyRead(10000))
            number += server.readAllStandardOutput();
        if (number.trimmed().isEmpty())
            return;
        name = u':' + QString::fromLatin1(number.trimmed());
    }
    ~XDisplay()
    {
        server.terminate();
        server.waitForFinished(5000);
    }

    bool isRunning() const { return !name.isEmpty(); }

    // Starts the real program on this display, keeping its copies of unsaved text in the state folder.
    void start(QProcess &program, const QString &stateHome) const
    {
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("XDG_STATE_HOME"), stateHome);
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(qEnvironmentVariable("KAVELPAD"));
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), name);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return env;
    }

    // Runs xdotool with the arguments and gives its output.
    QString xdotool(const QStringList &arguments) const
    {
        QProcess tool;
        tool.setProcessEnvironment(environment());
        tool.start(QStringLiteral("xdotool"), arguments);
        tool.waitForFinished(10000);
        return QString::fromLatin1(tool.readAllStandardOutput());
    }

    // The visible windows whose title matches the pattern.
    QStringList windows(const QString &title) const
    {
        return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), title})
            .split(u'\n', Qt::SkipEmptyParts);
    }

    // Gives the window the keyboard and presses the keys.
    void keys(const QString &window, const QStringList &keys) const
    {
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("20")} + keys);
    }

    // Gives the window the keyboard and types the text.
    void type(const QString &window, const QString &text) const
    {
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
    }

private:
    QProcess server;
    QString name;
};
