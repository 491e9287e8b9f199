#pragma once

#include <QObject>

class QWidget;

// Keeps a top-level window centred on its screen each time it opens, the window manager's frame
// (title bar and borders) included. The window is placed once, with the size it has as it goes on the
// screen: every request made while the window manager takes a window into its frame races with what
// it does there, and it may put the window back where an earlier one said. The frame is known only
// after that: until then the window is centred with the frame of another window of the program that
// has one (the same window manager draws them alike), or by its inside; at its first paint, with
// the frame the window manager tells, it is centred again where it is not. A size the program gives
// it later keeps it centred.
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
    // Whether the window was last centred with the window manager's own frame.
    bool settled = false;
};
