#include "app/Program.h"

#include "common/Version.h"
#include "helpers/ColourChart.h"
#include "helpers/FrameHelper.h"
#include "helpers/ImageHelper.h"
#include "helpers/LinkHelper.h"
#include "helpers/TextHelper.h"
#include "shell/AboutBox.h"
#include "shell/MainFrame.h"

#include <QApplication>
#include <QIcon>

namespace {

// Called before any window exists.
void titleApplication()
{
    // Not the display name: on X11 that one is appended to every window title.
    QApplication::setApplicationName(QStringLiteral("Kavel Pad"));
    QApplication::setApplicationVersion(QStringLiteral(KAVEL_FILE_VERSION));
    // The desktop entry's name, which the desktop (Wayland's app id) matches the windows against.
    QApplication::setDesktopFileName(QStringLiteral("org.kavelpad.KavelPad"));
    QIcon icon;
    icon.addFile(QStringLiteral(":/kavelpad.png"));
    icon.addFile(QStringLiteral(":/kavelpad-32.png"));
    QApplication::setWindowIcon(icon);
}

} // namespace

Program::Program()
{
    titleApplication();
    frame = std::make_unique<MainFrame>(ownSaves);
    about = std::make_unique<AboutBox>();
    // The helpers that insert code reach the document active in the frame; the frame outlives them.
    const HelperWindow::DocumentFinder activeDocument = [frame = frame.get()] { return frame->activeDocument(); };
    frameWindow = std::make_unique<FrameHelper>(activeDocument);
    imageWindow = std::make_unique<ImageHelper>(activeDocument);
    linkWindow = std::make_unique<LinkHelper>(activeDocument);
    textWindow = std::make_unique<TextHelper>(activeDocument);
    chart = std::make_unique<ColourChart>();

    textWindow->setColourChart(chart.get());
    frame->setHelpers({about.get(), frameWindow.get(), imageWindow.get(), linkWindow.get(), textWindow.get(),
                       chart.get()});
}

// Out of line: the windows' classes are complete only here.
Program::~Program() = default;
