#pragma once

class AboutBox;
class ColourChart;
class FrameHelper;
class ImageHelper;
class LinkHelper;
class MainFrame;
class TextHelper;

// The program-wide handles of the permanent windows, set in creation order.
extern MainFrame *mainFrame;
extern AboutBox *aboutBox;
extern FrameHelper *frameHelper;
extern ImageHelper *imageHelper;
extern LinkHelper *linkHelper;
extern TextHelper *textHelper;
extern ColourChart *colourChart;

class FormSet
{
public:
    // Titles the application; called before any window exists.
    static void setUpApplication();
    // Creates the permanent windows in their fixed order; only the frame is shown later.
    static void create();
    // Destroys every window, documents included, in reverse order.
    static void destroy();
};
