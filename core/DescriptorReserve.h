#pragma once

// A few descriptors held back for the moment the process has none left: an open or a save that fails
// for want of descriptors lets them go, so that the error box can still be made and shown (its
// event loop needs descriptors of its own), and the next file operation takes them again.
class DescriptorReserve
{
public:
    // Takes the reserve if it is not held.
    static void keep();
    // Lets the reserve go when error means the process or the system has no descriptor left.
    static void releaseOn(int error);
};
