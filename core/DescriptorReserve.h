#pragma once

#include <functional>

// A few descriptors held back for the moment the process has none left. A save at that moment may
// use them, and a save or an open that fails for want of descriptors lets them go, so that the error
// box can still be made and shown (its event loop needs descriptors of its own). They are taken again
// once an operation has closed what it opened.
class DescriptorReserve
{
public:
    // Takes the reserve if it is not held.
    static void keep();
    // Lets the reserve go when error means the process or the system has no descriptor left.
    static void releaseOn(int error);
    // Runs a call that makes a descriptor; where none is left, lets the reserve go and runs it once
    // more. The descriptor, or -1 with errno set.
    static int withSpare(const std::function<int()> &open);
};
