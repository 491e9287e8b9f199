#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QThread>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

// A display of its own for the real executable, driven by keys as a user would drive it: an X server
// in memory, and xdotool for the keys and for finding the windows. With a window manager (openbox),
// the windows get frames, focus and places as on a user's desktop, and xwininfo and xprop tell where
// they are.
class XDisplay
{
public:
    enum class WindowManager { None, Openbox };
    static constexpr QSize screenSize {1024, 768};

    explicit XDisplay(WindowManager manager = WindowManager::None)
    {
        QStringList tools {QStringLiteral("Xvfb"), QStringLiteral("xdotool")};
        if (manager == WindowManager::Openbox)
            tools << QStringLiteral("openbox") << QStringLiteral("xprop") << QStringLiteral("xwininfo");
        for (const QString &tool : tools)
            if (QStandardPaths::findExecutable(tool).isEmpty())
                return;
        // The server writes the number of the free display it took to the given descriptor.
        // Without -noreset the server starts over each time its last client leaves, and drops a
        // connection that comes in meanwhile: the program, started while xdotool looks for its window,
        // would now and then fail to open the display ("could not connect to display").
        server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                               QStringLiteral("0"),
                                               QStringLiteral("%1x%2x24").arg(screenSize.width()).arg(screenSize.height()),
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
        if (manager == WindowManager::Openbox && !startWindowManager())
            name.clear();
    }
    ~XDisplay()
    {
        if (windowManager.state() != QProcess::NotRunning) {
            windowManager.terminate();
            windowManager.waitForFinished(5000);
        }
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
    QString xdotool(const QStringList &arguments) const { return run(QStringLiteral("xdotool"), arguments); }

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

    // Where the window manager shows the window, its frame included, in the screen's pixels; empty
    // while it has not framed the window yet.
    QRect outerGeometry(const QString &window) const
    {
        const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
        const auto value = [&info](const char *label) {
            const QRegularExpressionMatch m =
                QRegularExpression(QString::fromLatin1(label) + QStringLiteral(":\\s*(-?\\d+)")).match(info);
            return m.hasMatch() ? m.captured(1).toInt() : 0;
        };
        const QRect inside(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height"));
        // left, right, top, bottom
        const QStringList extents = run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_FRAME_EXTENTS")})
                                        .section(u'=', 1)
                                        .split(u',', Qt::SkipEmptyParts);
        if (extents.size() != 4 || inside.isEmpty())
            return {};
        return inside.adjusted(-extents[0].trimmed().toInt(), -extents[2].trimmed().toInt(), extents[1].trimmed().toInt(),
                               extents[3].trimmed().toInt());
    }

private:
    QString run(const QString &tool, const QStringList &arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(tool, arguments);
        process.waitForFinished(10000);
        return QString::fromLatin1(process.readAllStandardOutput());
    }

    // Starts openbox, and waits until it manages the screen: it then names itself on the root window.
    bool startWindowManager()
    {
        windowManager.setProcessEnvironment(environment());
        windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        windowManager.setStandardOutputFile(QProcess::nullDevice());
        windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!windowManager.waitForStarted())
            return false;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 20000 && windowManager.state() == QProcess::Running) {
            if (run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                    .contains(QStringLiteral("window id")))
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    QProcess server;
    QProcess windowManager;
    QString name;
};
