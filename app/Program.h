#pragma once

#include "core/OwnSaves.h"

#include <memory>

class AboutBox;
class ColourChart;
class FrameHelper;
class ImageHelper;
class LinkHelper;
class MainFrame;
class TextHelper;

// The running program: it titles the application, then makes the permanent windows in their fixed
// order, wires them together and owns them. They go with it in reverse order, documents included.
// Only the frame is shown, by whoever made the program.
class Program
{
public:
    Program();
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
};
