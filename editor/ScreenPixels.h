#pragma once

#include <QGuiApplication>
#include <QPoint>
#include <QRect>
#include <QScreen>
#include <QWidget>

// Where an accessible object is, in the pixels of the X screen that a screen reader counts in. Qt's
// pixels are the screen's divided by the scale factor (QT_SCALE_FACTOR, or the desktop's own); Qt's
// bridge to the accessibility bus hands them on unscaled, so our own objects scale them themselves.
// Qt keeps each screen's top left corner the same in both. Elsewhere than on X (Wayland has no
// positions on the screen to tell) Qt's pixels are given.
namespace ScreenPixels {

inline qreal factor(const QWidget *widget)
{
    return QGuiApplication::platformName() == QLatin1String("xcb") ? widget->devicePixelRatioF() : 1.0;
}

inline QPoint screenOrigin(const QWidget *widget)
{
    const QScreen *screen = widget->screen();
    return screen ? screen->geometry().topLeft() : QPoint();
}

// A rectangle in Qt's global pixels, on the screen.
inline QRect fromQt(const QWidget *widget, const QRect &rect)
{
    const qreal scale = factor(widget);
    if (scale == 1.0)
        return rect;
    const QPoint origin = screenOrigin(widget);
    const QPointF topLeft = QPointF(rect.topLeft() - origin) * scale + QPointF(origin);
    return QRect(topLeft.toPoint(), (QSizeF(rect.size()) * scale).toSize());
}

// A point on the screen, in Qt's global pixels.
inline QPoint toQt(const QWidget *widget, const QPoint &point)
{
    const qreal scale = factor(widget);
    if (scale == 1.0)
        return point;
    const QPoint origin = screenOrigin(widget);
    return (QPointF(point - origin) / scale + QPointF(origin)).toPoint();
}

} // namespace ScreenPixels
