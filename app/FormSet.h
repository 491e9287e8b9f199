#pragma once

class MainFrame;
class TForm1;
class TFrameHelper;
class TImageForm;
class TLinkForm;
class TForm2;
class TForm3;

// The program-wide handles of the permanent windows, set in creation order.
extern MainFrame *FrameForm;
extern TForm1 *Form1;
extern TFrameHelper *FrameHelper;
extern TImageForm *ImageForm;
extern TLinkForm *LinkForm;
extern TForm2 *Form2;
extern TForm3 *Form3;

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
