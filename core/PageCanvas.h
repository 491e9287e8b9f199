#pragma once

#include <QString>

// What the pagination draws on: a printer, or a recording in the tests. Sizes in device pixels.
class PageCanvas
{
public:
    virtual ~PageCanvas() = default;
    // The height of one line of text.
    virtual int lineHeight() = 0;
    virtual int pageHeight() = 0;
    virtual void begin(const QString &title) = 0;
    virtual void newPage() = 0;
    virtual void drawText(int x, int y, const QString &text) = 0;
    // The pages finished so far of all the job's pages, 0 before the first; false when the user
    // has cancelled the job.
    virtual bool pageDone(qsizetype done, qsizetype total) = 0;
    virtual void end() = 0;
    // Ends a job that failed or was cancelled midway, so that nothing half-made reaches the printer.
    virtual void abort() = 0;
};
