#include "common/ScreenCentring.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

// The frame the window manager has put the window in, or none yet.
QMargins frameOf(const QWidget *widget)
{
    const QWindow *handle = widget->windowHandle();
    return handle && widget->isVisible() ? handle->frameMargins() : QMargins();
}

} // namespace

ScreenCentring::ScreenCentring(QWidget *watched) : QObject(watched), window(watched)
{
    window->installEventFilter(this);
}

void ScreenCentring::centre()
{
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QMargins frame = frameOf(window);
    settled = !frame.isNull();
    if (!settled) {
        for (const QWidget *other : QApplication::topLevelWidgets())
            if (other != window && !(frame = frameOf(other)).isNull())
                break;
    }
    QRect outer(QPoint(), window->size().grownBy(frame));
    outer.moveCenter(screen->availableGeometry().center());
    // A request for where the window is already would only cross the window manager's own moves.
    const QRect centred(outer.topLeft() + QPoint(frame.left(), frame.top()), window->size());
    if (centred != window->geometry())
        window->setGeometry(centred);
}

bool ScreenCentring::eventFilter(QObject *watched, QEvent *event)
{
    QWindow *handle = window->windowHandle();
    if (watched == window && event->type() == QEvent::Show && !event->spontaneous()) {
        // show() on a hidden window: the window is about to get its size, and then to go on the
        // screen. (Restoring it from minimised sends a spontaneous one, and it stays where it was.)
        settled = false;
        if (handle) {
            handle->removeEventFilter(this);
            handle->installEventFilter(this);
        }
    } else if (watched == handle && event->type() == QEvent::Show) {
        // The window goes on the screen with the size it has now: one request for where, with that size.
        centre();
    } else if (watched == handle && event->type() == QEvent::Expose && !settled && window->isVisible()) {
        // The window manager's frame goes round the window without moving it on the screen, and the
        // window hears nothing of it; its first paint comes after.
        centre();
    } else if (watched == window && event->type() == QEvent::Resize && !event->spontaneous() && handle &&
               handle->isVisible()) {
        // A size the program gives the window on the screen keeps it centred.
        centre();
    }
    return QObject::eventFilter(watched, event);
}
