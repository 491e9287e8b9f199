/*
 * Sends text to a QPrinter through one QPainter that stays open for the whole job. begin() has to
 * come before newPage() and textOut(), as it starts the painter and measures the row height and
 * page width that textOut() draws with. The job finishes with end() or is dropped with abort().
 */
#include "editor/PrinterTarget.h"

#include "app/KavelError.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPrinter>

PrinterTarget::PrinterTarget(QPrinter &printer) : printer(printer), font(QApplication::font())
{
    font.setPointSize(8);
}

// The text is ignored: each row is as high as the font.
int PrinterTarget::textHeight(const QString &)
{
    return QFontMetrics(font, &printer).height();
}

int PrinterTarget::pageHeight()
{
    return printer.pageLayout().paintRectPixels(printer.resolution()).height();
}

void PrinterTarget::begin(const QString &title)
{
    printer.setDocName(title);
    if (!painter.begin(&printer))
        throw KavelError(QStringLiteral("Cannot print %1: the printer did not start the job").arg(title));
    painter.setFont(font);
    lineHeight = QFontMetrics(font, &printer).height();
    pageWidth = printer.pageLayout().paintRectPixels(printer.resolution()).width();
}

void PrinterTarget::newPage()
{
    if (!printer.newPage())
        throw KavelError(QStringLiteral("Printing failed midway and was cancelled"));
}

void PrinterTarget::textOut(int x, int y, const QString &text)
{
    // In one piece: tabs are not expanded, and what passes the right edge is cut off by the page.
    painter.drawText(QRect(x, y, std::max(1, pageWidth - x), lineHeight),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

void PrinterTarget::end()
{
    if (!painter.end())
        throw KavelError(QStringLiteral("Printing failed and was cancelled"));
}

void PrinterTarget::abort()
{
    // The printer is aborted before the painter ends, since ending it first would complete the
    // job.
    printer.abort();
    if (painter.isActive())
        painter.end();
}
