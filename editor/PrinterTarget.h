#pragma once

#include "editor/PrintTarget.h"

#include <QFont>
#include <QPainter>

class QPrinter;

// Printing on a QPrinter in the printer's default font: the interface font at 8 points, measured at
// the printer's resolution.
class PrinterTarget : public PrintTarget
{
public:
    explicit PrinterTarget(QPrinter &printer);

    int textHeight(const QString &text) override;
    int pageHeight() override;
    void begin(const QString &title) override;
    void newPage() override;
    void textOut(int x, int y, const QString &text) override;
    void end() override;
    void abort() override;

private:
    QPrinter &printer;
    QFont font;
    QPainter painter;
    int lineHeight = 0;
    int pageWidth = 0;
};
