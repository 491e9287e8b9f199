#pragma once

#include <QWidget>

#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

class DocumentWindow;
class QLabel;

// A secondary window of the program: top level and modeless, created hidden and only hidden when
// closed. Enter and keypad Enter press the button that has the focus and mean nothing elsewhere;
// Escape means nothing. To a screen reader it is a window named by its caption.
class HelperWindow : public QWidget
{
    Q_OBJECT

public:
    // How a window finds the document active in the frame at the moment it asks.
    using DocumentFinder = std::function<DocumentWindow *()>;
    enum class Frame { CloseBoxOnly, Default };

    // The size is the client size, in units of 1/120 inch (Widgets::scaled). A window that
    // inserts code is given the way to the active document; one that does not needs none.
    HelperWindow(const QString &name, const QString &caption, QSize size, DocumentFinder finder = {},
                 Frame frame = Frame::CloseBoxOnly, Qt::WindowFlags extra = {});

    // Shows the window, or only brings it to the front when it is open already.
    void bringUp();

protected:
    // Runs when the window changes from hidden to visible, before it is displayed.
    virtual void resetFields() {}
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

    enum class Hide { BeforeInserting, AfterInserting };
    // "Add Code": takes the document active at the click, then builds the text, inserts it in place of
    // the selection, hides this window and gives the document's Editor the focus. With no document it
    // only hides.
    void addCode(const std::function<QString()> &build, Hide when);
    // "Cancel": hides this window and gives the focus back to the active document.
    void cancel();

    // A label names the field beside it, for a screen reader too.
    static void labelField(QLabel *label, QWidget *field);
    // Controls that keep at least the given size (in units of 1/120 inch), grown to what their text
    // needs in the platform's fonts.
    void keepMinimumSizes(std::initializer_list<std::pair<QWidget *, QSize>> sizes);

private:
    DocumentWindow *document() const { return activeDocument ? activeDocument() : nullptr; }

    DocumentFinder activeDocument;
    std::vector<std::pair<QWidget *, QSize>> minimumSizes;
};
