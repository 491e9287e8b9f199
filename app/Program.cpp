#include "app/Program.h"

#include "common/ErrorBox.h"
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
#include <QPointer>
#include <QWindow>

namespace {

// Called before any window exists.
void titleApplication()
{
    // Not the display name: on X11 that one is appended to every window title.
    QApplication::setApplicationName(QStringLiteral("Kavel Pad"));
    QApplication::setApplicationVersion(QStringLiteral(KAVEL_FILE_VERSION));
    // The desktop entry's name, which the desktop (Wayland's app id) matches the windows against.
    QApplication::setDesktopFileName(QStringLiteral("org.kavelpad.KavelPad"));
}

// Decoding the icon's pictures and handing them to the window system take about as long as a third
// of the rest of start-up: where the frame shows at once, they come after its first paint.
void giveWindowIcon()
{
    QIcon icon;
    icon.addFile(QStringLiteral(":/kavelpad.png"));
    icon.addFile(QStringLiteral(":/kavelpad-32.png"));
    QApplication::setWindowIcon(icon);
}

// Runs a function once, right after the window's first paint, or before the first input that reaches
// the program (a key, a shortcut, a click, the wheel, a drop) if that comes first, so that whatever
// the input may reach is there.
class AfterFirstPaint : public QObject
{
public:
    AfterFirstPaint(QWidget *window_, std::function<void()> run_) : window(window_), run(std::move(run_))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Expose:
            // The paint happens while the window handles this event: the function runs after it.
            if (window && watched == window->windowHandle() && window->windowHandle()->isExposed())
                QMetaObject::invokeMethod(this, [this] { once(); }, Qt::QueuedConnection);
            break;
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::DragEnter:
        case QEvent::Drop:
            once();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void once()
    {
        if (!run)
            return;
        qApp->removeEventFilter(this);
        std::exchange(run, {})();
    }

    QPointer<QWidget> window;
    std::function<void()> run;
};

} // namespace

Program::Program()
{
    titleApplication();
    giveWindowIcon();
    frame = std::make_unique<MainFrame>(ownSaves);
    makeHelpers();
}

Program::Program(std::function<void()> afterThem)
{
    titleApplication();
    frame = std::make_unique<MainFrame>(ownSaves);
    // Called from an event filter: nothing may be thrown into the event loop.
    untilFirstPaint = std::make_unique<AfterFirstPaint>(frame.get(), [this, afterThem = std::move(afterThem)] {
        guarded([&] {
            giveWindowIcon();
            makeHelpers();
            if (afterThem)
                afterThem();
        });
    });
}

void Program::makeHelpers()
{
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
