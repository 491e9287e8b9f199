#pragma once

#include <QString>

#include <functional>

class PageCanvas;

// The document's lines in pages: a fixed number of lines per page worked out from the line height,
// copies made by printing the pages again, collated (1, 2, 1, 2) or not (1, 1, 2, 2).
class Printing
{
public:
    struct Lines
    {
        std::function<qsizetype()> count;
        std::function<QString(qsizetype)> text;
    };

    static constexpr int left = 20;

    // Lines per page on the target: the page height in lines, less one, and at least one.
    static int linesPerPage(PageCanvas &target);
    // Prints the whole job and returns true, or false when the user cancelled it at the target; either
    // way of ending early, a failure (thrown on) or a cancel, aborts the job at the target.
    static bool print(PageCanvas &target, const Lines &lines, int copies, bool collate, const QString &title);
};
