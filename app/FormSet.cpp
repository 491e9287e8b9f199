#include "app/FormSet.h"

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

#include <utility>

MainFrame *mainFrame = nullptr;
AboutBox *aboutBox = nullptr;
FrameHelper *frameHelper = nullptr;
ImageHelper *imageHelper = nullptr;
LinkHelper *linkHelper = nullptr;
TextHelper *textHelper = nullptr;
ColourChart *colourChart = nullptr;

void FormSet::setUpApplication()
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

void FormSet::create()
{
    mainFrame = new MainFrame;
    aboutBox = new AboutBox;
    // The helpers that insert code reach the document active in the frame; the frame outlives them.
    const HelperWindow::DocumentFinder activeDocument = [frame = mainFrame] { return frame->activeDocument(); };
    frameHelper = new FrameHelper(activeDocument);
    imageHelper = new ImageHelper(activeDocument);
    linkHelper = new LinkHelper(activeDocument);
    textHelper = new TextHelper(activeDocument);
    colourChart = new ColourChart;

    textHelper->setColourChart(colourChart);
    mainFrame->setHelpers({aboutBox, frameHelper, imageHelper, linkHelper, textHelper, colourChart});
}

void FormSet::destroy()
{
    delete std::exchange(colourChart, nullptr);
    delete std::exchange(textHelper, nullptr);
    delete std::exchange(linkHelper, nullptr);
    delete std::exchange(imageHelper, nullptr);
    delete std::exchange(frameHelper, nullptr);
    delete std::exchange(aboutBox, nullptr);
    delete std::exchange(mainFrame, nullptr);
}
