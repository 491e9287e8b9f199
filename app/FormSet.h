#pragma once

class TFrameForm;

// The program-wide handles of the permanent windows, set in creation order.
extern TFrameForm *FrameForm;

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
