#include "app/Program.h"
#include "app/StoppedSaveQuestions.h"
#include "app/UnsavedTextRecovery.h"
#include "common/ErrorBox.h"
#include "shell/MainFrame.h"

#include <QApplication>
#include <QSessionManager>
#include <QTimer>

#include <memory>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX
int signalSocket[2] = {-1, -1};

// A signal may arrive at any point of the program: the handler only writes a byte, and the event
// loop reads it and closes the frame where asking the user is safe.
void forwardSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalSocket[1], &byte, 1);
    errno = saved;
}

// SIGTERM and SIGHUP close the frame as its close box does, so that unsaved text is asked about
// first. SIGINT from a terminal still ends the program at once.
void closeFrameOnSignals(MainFrame *frame)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalSocket) != 0) {
        qWarning("Cannot watch for SIGTERM and SIGHUP: %s", std::strerror(errno));
        return;
    }
    auto *notifier = new QSocketNotifier(signalSocket[0], QSocketNotifier::Read, frame);
    QObject::connect(notifier, &QSocketNotifier::activated, frame, [frame] {
        char bytes[64];
        while (::read(signalSocket[0], bytes, sizeof bytes) > 0) {
        }
        frame->requestClose();
    });
    struct sigaction action {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    // Started to outlive its terminal (nohup): a hang-up stays ignored.
    struct sigaction hangUp {};
    if (::sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler != SIG_IGN)
        ::sigaction(SIGHUP, &action, nullptr);
}
#endif

// At the end of a session the session manager lets the program ask about unsaved text; a Cancel
// there stops the logout.
void askAtSessionEnd(QApplication &app, MainFrame *frame)
{
    QObject::connect(&app, &QGuiApplication::commitDataRequest, frame, [frame](QSessionManager &manager) {
        if (!manager.allowsInteraction())
            return;
        if (!frame->queryCloseDocuments())
            manager.cancel();
        manager.release();
    }, Qt::DirectConnection);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
#ifdef Q_OS_UNIX
    // A write past the file-size limit then fails with its reason ("File too large") instead of
    // ending the program with every window's text.
    ::signal(SIGXFSZ, SIG_IGN);
#endif
    // The copies of unsaved text outlive every window: each document, as it goes, says whether its copy
    // goes too. They start once the frame has painted, before any input reaches it.
    // What saves stopped before they finished left is sorted out once the recovery's folder is open,
    // on a thread of its own, and told under its question.
    StoppedSaveQuestions stoppedSaves;
    std::unique_ptr<UnsavedTextRecovery> recovery;
    // The command line names no document: arguments are ignored.
    std::unique_ptr<Program> program;
    const bool started = guarded([&] {
        program = std::make_unique<Program>([&] {
            MainFrame *frame = program->mainFrame();
            recovery = std::make_unique<UnsavedTextRecovery>(RecoveryStore::defaultFolder(),
                                                             [&stoppedSaves] { return stoppedSaves.sortOut(); });
            // The question about what an ended program left comes from the event loop, once the state
            // folder has been read on a thread of its own.
            recovery->start(*frame);
            // Then each of those saves that needs the user's word, once that question is answered.
            auto *afterQuestion = new QTimer(frame);
            QObject::connect(afterQuestion, &QTimer::timeout, frame, [&recovery, &stoppedSaves, afterQuestion, frame] {
                if (!recovery->settled() || QApplication::activeModalWidget())
                    return;
                afterQuestion->stop();
                afterQuestion->deleteLater();
                guarded([&] { stoppedSaves.ask(frame); });
            });
            afterQuestion->start(50);
        });
#ifdef Q_OS_UNIX
        closeFrameOnSignals(program->mainFrame());
#endif
        askAtSessionEnd(app, program->mainFrame());
        program->mainFrame()->show();
    });
    // Every handler of the event loop catches what it throws: nothing is left to catch around it.
    return started ? app.exec() : 1;
}
