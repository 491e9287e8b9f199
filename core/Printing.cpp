/*
 * Prints a text on a PageCanvas in pages of a fixed number of lines. The page loop runs inside one
 * loop over copies and around another, and collate decides which of the two does the repeating. A
 * cancel is an exception local to print, so it leaves all the loops at once and ends in abort as a
 * failure does.
 */
#include "core/Printing.h"

#include "common/KavelError.h"
#include "core/PageCanvas.h"

// The line taken off leaves room for the first page to start one line down: a height of 1000 with
// lines of 20 gives 50 - 1 = 49, which fill slots 1 to 49 there.
int Printing::linesPerPage(PageCanvas &target)
{
    const int height = std::max(1, target.lineHeight());
    // A page shorter than two lines still prints one line per page.
    return std::max(1, target.pageHeight() / height - 1);
}

bool Printing::print(PageCanvas &target, const Lines &lines, int copies, bool collate, const QString &title)
{
    const int perPage = linesPerPage(target);
    const int height = target.lineHeight();
    const int outer = collate ? copies : 1;
    const int inner = collate ? 1 : copies;
    // Rounds up: 100 lines at 49 a page give 148 / 49 = 3 pages, and 2 copies make 6. An empty
    // text counts as one page, since the do loop runs once even then.
    const qsizetype total = std::max<qsizetype>(1, (lines.count() + perPage - 1) / perPage) * copies;
    qsizetype done = 0;
    struct Cancelled {};
    const auto report = [&] {
        if (!target.pageDone(done, total))
            throw Cancelled();
    };
    target.begin(title);
    try {
        report();
        bool started = false;
        // The first line of the whole job stands one line down; every later page starts at the top.
        int slot = 1;
        for (int copy = 0; copy < outer; ++copy) {
            qsizetype page = 1;
            qsizetype last = 0;
            do {
                for (int repeat = 0; repeat < inner; ++repeat) {
                    if (started) {
                        target.newPage();
                        slot = 0;
                    }
                    started = true;
                    const qsizetype first = (page - 1) * perPage;
                    last = std::min(page * perPage, lines.count());
                    for (qsizetype i = first; i < last; ++i) {
                        const QString text = lines.text(i);
                        if (!text.isEmpty())
                            target.drawText(left, height * slot, text);
                        // An empty line is not drawn but still takes its slot.
                        ++slot;
                    }
                    ++done;
                    report();
                }
                ++page;
            } while (lines.count() > last);
        }
        target.end();
    } catch (const Cancelled &) {
        target.abort();
        return false;
    } catch (...) {
        target.abort();
        throw;
    }
    return true;
}
