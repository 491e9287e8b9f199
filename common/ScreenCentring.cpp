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
    centredWith = frame;
    QRect outer(QPoint(), window->size().grownBy(frame));
    outer.moveCenter(screen->availableGeometry().center());
    // A request for where the window is already would only cross the window manager's own moves.
    const QRect centred(outer.topLeft() + QPoint(frame.left(), frame.top()), window->size());
    if (centred != window->geometry())
        window->setGeometry(centred);
}

bool ScreenCentring::eventFilter(QObject *watched, QEvent *event)
{
    // The window manager's frame goes round the window without moving it on the screen: the window
    // hears nothing of it, but its first paint comes after.
    if (watched == window->windowHandle() && event->type() == QEvent::Expose && !settled && window->isVisible())
        centre();
    if (watched == window) {
        switch (event->type()) {
        case QEvent::Show:
            // show() sends one before the window is displayed; restoring from minimised sends a
            // spontaneous one, and the window stays where it was.
            if (!event->spontaneous()) {
                settled = false;
                if (QWindow *handle = window->windowHandle()) {
                    handle->removeEventFilter(this);
                    handle->installEventFilter(this);
                }
                centre();
            }
            break;
        case QEvent::Resize:
            // A size the program gives the window as it opens keeps it centred.
            if (window->isVisible() && (!event->spontaneous() || !settled))
                centre();
            break;
        case QEvent::Move:
            // What the window manager did as it put the window in its frame.
            if (window->isVisible() && event->spontaneous() && !settled)
                centre();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
