#pragma once

#include "core/OwnSaves.h"

#include <functional>
#include <memory>

class AboutBox;
class ColourChart;
class FrameHelper;
class ImageHelper;
class LinkHelper;
class MainFrame;
class QObject;
class TextHelper;

// The running program: it titles the application, then makes the permanent windows in their fixed
// order, wires them together and owns them. They go with it in reverse order, documents included.
// Only the frame is shown, by whoever made the program.
class Program
{
public:
    // Every window at once.
    Program();
    // At start-up only the frame, which its maker shows; the other windows are made right after its
    // first paint, or at the first input that reaches the program before it, whichever comes first;
    // then afterThem runs.
    explicit Program(std::function<void()> afterThem);
    ~Program();
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    MainFrame *mainFrame() const { return frame.get(); }
    AboutBox *aboutBox() const { return about.get(); }
    FrameHelper *frameHelper() const { return frameWindow.get(); }
    ImageHelper *imageHelper() const { return imageWindow.get(); }
    LinkHelper *linkHelper() const { return linkWindow.get(); }
    TextHelper *textHelper() const { return textWindow.get(); }
    ColourChart *colourChart() const { return chart.get(); }

private:
    void makeHelpers();

    // Declared in the order they are made; members go in reverse.
    // What the program's own saves left, for every document: no document takes one for another
    // program's change.
    OwnSaves ownSaves;
    std::unique_ptr<MainFrame> frame;
    std::unique_ptr<AboutBox> about;
    std::unique_ptr<FrameHelper> frameWindow;
    std::unique_ptr<ImageHelper> imageWindow;
    std::unique_ptr<LinkHelper> linkWindow;
    std::unique_ptr<TextHelper> textWindow;
    std::unique_ptr<ColourChart> chart;
    // What waits for the frame's first paint, until it has come.
    std::unique_ptr<QObject> untilFirstPaint;
};
