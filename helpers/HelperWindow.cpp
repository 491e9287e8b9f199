#include "helpers/HelperWindow.h"

#include "common/ScreenCentring.h"

#include "common/Widgets.h"
#include "editor/DocumentWindow.h"

#include <QAccessibleWidget>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>

namespace {

// Qt offers a plain top-level widget to a screen reader as a filler: it would be neither announced by
// its caption nor followed as the active window.
class WindowAccessible : public QAccessibleWidget
{
public:
    explicit WindowAccessible(QWidget *window) : QAccessibleWidget(window, QAccessible::Window) {}

    // Active while it has the focus. The notices of a change of focus go out before the application's
    // active window follows it, and would tell of the window losing the focus as the active one.
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        const QWindow *handle = widget()->windowHandle();
        state.active = handle && QGuiApplication::focusWindow() == handle;
        return state;
    }
};

QAccessibleInterface *windowAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("HelperWindow"))
        return new WindowAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

HelperWindow::HelperWindow(const QString &name, const QString &caption, QSize size, DocumentFinder finder,
                           Frame frame, Qt::WindowFlags extra)
    : QWidget(nullptr, Qt::Window | extra |
                           (frame == Frame::CloseBoxOnly ? Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                               Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                                                         : Qt::WindowFlags())),
      activeDocument(std::move(finder))
{
    static const bool accessibleAsWindows = [] {
        QAccessible::installFactory(windowAccessible);
        return true;
    }();
    Q_UNUSED(accessibleAsWindows);
    setObjectName(name);
    setWindowTitle(caption);
    resize(Widgets::scaled(size.width()), Widgets::scaled(size.height()));
    // Centred on the screen each time it opens, wherever the user left it before.
    new ScreenCentring(this);
}

void HelperWindow::bringUp()
{
    show();
    raise();
    activateWindow();
}

void HelperWindow::labelField(QLabel *label, QWidget *field)
{
    label->setBuddy(field);
    field->setAccessibleName(label->text());
}

void HelperWindow::keepMinimumSizes(std::initializer_list<std::pair<QWidget *, QSize>> sizes)
{
    minimumSizes.assign(sizes);
}

void HelperWindow::showEvent(QShowEvent *event)
{
    // show() on a hidden window sends one of these; restoring from minimised sends a spontaneous one.
    if (!event->spontaneous()) {
        // The platform's fonts decide the last word: never smaller than what the controls need. The
        // controls are polished by now, so their hints are those of the fonts they are shown in.
        for (const auto &[widget, size] : minimumSizes)
            widget->setMinimumSize(QSize(Widgets::scaled(size.width()), Widgets::scaled(size.height()))
                                       .expandedTo(widget->minimumSizeHint()));
        if (layout())
            layout()->setSizeConstraint(QLayout::SetMinimumSize);
        resize(size().expandedTo(minimumSizeHint()));
        resetFields();
    }
    QWidget::showEvent(event);
}

void HelperWindow::keyPressEvent(QKeyEvent *event)
{
    // A button without the default role leaves Enter to its window; a field leaves it too, and there it
    // means nothing.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto *button = qobject_cast<QPushButton *>(focusWidget()); button && button->isEnabled()) {
            button->click();
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void HelperWindow::addCode(const std::function<QString()> &build, Hide when)
{
    DocumentWindow *active = document();
    const QString text = build();
    if (when == Hide::BeforeInserting)
        hide();
    if (active)
        active->insertText(text);
    if (when == Hide::AfterInserting)
        hide();
    if (active)
        active->focusEditor();
}

void HelperWindow::cancel()
{
    DocumentWindow *active = document();
    hide();
    if (active)
        active->focusEditor();
}
