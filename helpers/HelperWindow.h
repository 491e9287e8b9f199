#pragma once

#include <QWidget>

#include <functional>

// A secondary window of the program: top level and modeless, created hidden and only hidden when
// closed. Enter and Escape mean nothing here.
class HelperWindow : public QWidget
{
    Q_OBJECT

public:
    enum class Frame { CloseBoxOnly, Default };
    // The size is the client size of the window description, at 120 pixels per inch.
    HelperWindow(const QString &name, const QString &caption, QSize size, Frame frame = Frame::CloseBoxOnly,
                 Qt::WindowFlags extra = {});

    // Shows the window, or only brings it to the front when it is open already.
    void Show();

    enum class Hide { BeforeInserting, AfterInserting };
    // "Add Code": takes the document active at the click, then builds the text, inserts it in place of
    // the selection, hides this window and gives the document's Editor the focus. With no document it
    // only hides.
    void addCode(const std::function<QString()> &build, Hide when);
    // "Cancel": hides this window and gives the focus back to the active document.
    void cancel();

protected:
    // Runs when the window changes from hidden to visible, before it is displayed.
    virtual void FormShow() {}
    void showEvent(QShowEvent *event) override;

private:
    bool placed = false;
};
