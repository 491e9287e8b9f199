#pragma once

#include "core/PageCanvas.h"

#include <QFont>
#include <QPainter>

#include <memory>

class QPrinter;
class QProgressDialog;
class QWidget;

// Printing on a QPrinter in the printer's default font: the interface font at 8 points, measured at
// the printer's resolution. A job that takes longer than half a second shows its progress in a window
// over the given one, whose Cancel ends the job.
class PrinterCanvas : public PageCanvas
{
public:
    explicit PrinterCanvas(QPrinter &printer, QWidget *window = nullptr);
    ~PrinterCanvas() override;

    int lineHeight() override;
    int pageHeight() override;
    void begin(const QString &title) override;
    void newPage() override;
    void drawText(int x, int y, const QString &text) override;
    bool pageDone(qsizetype done, qsizetype total) override;
    void end() override;
    void abort() override;

    // How long a job runs before its progress shows, in milliseconds.
    static constexpr int progressDelay = 500;

private:
    QPrinter &printer;
    QWidget *window;
    QFont font;
    QPainter painter;
    std::unique_ptr<QProgressDialog> progress;
    int rowHeight = 0;
    int pageWidth = 0;
};
