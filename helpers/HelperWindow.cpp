#include "helpers/HelperWindow.h"

#include "app/Widgets.h"
#include "editor/MdiEdit.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QShowEvent>

HelperWindow::HelperWindow(const QString &name, const QString &caption, QSize size, Frame frame,
                           Qt::WindowFlags extra)
    : QWidget(nullptr, Qt::Window | extra |
                           (frame == Frame::CloseBoxOnly ? Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                               Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                                                         : Qt::WindowFlags()))
{
    setObjectName(name);
    setWindowTitle(caption);
    resize(Widgets::scaled(size.width()), Widgets::scaled(size.height()));
}

void HelperWindow::Show()
{
    show();
    raise();
    activateWindow();
}

void HelperWindow::showEvent(QShowEvent *event)
{
    // show() on a hidden window sends one of these; restoring from minimised sends a spontaneous one.
    if (!event->spontaneous()) {
        if (!placed) {
            // The platform's fonts decide the last word: never smaller than what the controls need.
            if (layout())
                layout()->setSizeConstraint(QLayout::SetMinimumSize);
            resize(size().expandedTo(minimumSizeHint()));
            if (QScreen *screen = QGuiApplication::primaryScreen())
                move(screen->availableGeometry().center() - rect().center());
            placed = true;
        }
        FormShow();
    }
    QWidget::showEvent(event);
}

void HelperWindow::addCode(const std::function<QString()> &build, Hide when)
{
    TEditForm *document = TEditForm::activeDocument();
    const QString text = build();
    if (when == Hide::BeforeInserting)
        hide();
    if (document)
        document->insertText(text);
    if (when == Hide::AfterInserting)
        hide();
    if (document)
        document->focusEditor();
}

void HelperWindow::cancel()
{
    TEditForm *document = TEditForm::activeDocument();
    hide();
    if (document)
        document->focusEditor();
}
