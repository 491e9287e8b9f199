#include "app/FormSet.h"

#include "editor/Printing.h"
#include "shell/MdiFrame.h"

#include <QApplication>

#include <utility>

TFrameForm *FrameForm = nullptr;

void FormSet::setUpApplication()
{
    // Not the display name: on X11 that one is appended to every window title.
    QApplication::setApplicationName(QStringLiteral("Kavel Pad"));
}

void FormSet::create()
{
    FrameForm = new TFrameForm;
}

void FormSet::destroy()
{
    delete std::exchange(FrameForm, nullptr);
    Printing::releasePrinter();
}
