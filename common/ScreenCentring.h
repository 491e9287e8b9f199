#pragma once

#include <QMargins>
#include <QObject>

class QWidget;

// Keeps a top-level window centred on its screen each time it opens, the window manager's frame
// (title bar and borders) included. The frame is known only once the window manager has put the
// window in it: until then the window is centred with the frame of another window of the program
// that has one (the same window manager draws them alike), or by its inside; as soon as the window
// manager tells the frame, and whenever it moves the window before it has been shown centred with
// that frame, the window is centred again.
class ScreenCentring : public QObject
{
    Q_OBJECT

public:
    // Watches the window, and goes with it.
    explicit ScreenCentring(QWidget *window);

    // Centres the window now, with the frame known best.
    void centre();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *window;
    // The frame the window was last centred with, and whether that was the window manager's own.
    QMargins centredWith;
    bool settled = false;
};
