#include "editor/PrinterCanvas.h"

#include "common/KavelError.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>

#include <QPrinter>
#include <QProgressBar>
#include <QProgressDialog>

#include <limits>

PrinterCanvas::PrinterCanvas(QPrinter &printer, QWidget *window)
    : printer(printer), window(window), font(QApplication::font())
{
    font.setPointSize(8);
    // Each character comes out as itself: shaping would join "fi" into one ligature glyph, which a
    // reader of the printed file then finds as a character the document does not hold. Scripts that
    // cannot be read without shaping are still shaped.
    font.setStyleStrategy(QFont::PreferNoShaping);
}

PrinterCanvas::~PrinterCanvas() = default;

int PrinterCanvas::lineHeight()
{
    return QFontMetrics(font, &printer).height();
}

int PrinterCanvas::pageHeight()
{
    return printer.pageLayout().paintRectPixels(printer.resolution()).height();
}

void PrinterCanvas::begin(const QString &title)
{
    printer.setDocName(title);
    if (!painter.begin(&printer))
        throw KavelError(QStringLiteral("Cannot print %1: the printer did not start the job").arg(title));
    painter.setFont(font);
    rowHeight = lineHeight();
    pageWidth = printer.pageLayout().paintRectPixels(printer.resolution()).width();

    progress = std::make_unique<QProgressDialog>(window);
    progress->setObjectName(QStringLiteral("PrintProgress"));
    progress->setWindowTitle(QCoreApplication::applicationName());
    progress->setLabelText(QStringLiteral("Printing %1").arg(title));
    auto *bar = new QProgressBar(progress.get());
    bar->setFormat(QStringLiteral("Page %v of %m"));
    progress->setBar(bar);
    // While the job runs nothing else may change or close the document it prints.
    progress->setWindowModality(Qt::ApplicationModal);
    progress->setMinimumDuration(progressDelay);
    progress->setAutoReset(false);
    progress->setAutoClose(false);
}

void PrinterCanvas::newPage()
{
    if (!printer.newPage())
        throw KavelError(QStringLiteral("Printing failed midway and was cancelled"));
}

void PrinterCanvas::drawText(int x, int y, const QString &text)
{
    // In one piece: tabs are not expanded, and what passes the right edge is cut off by the page.
    painter.drawText(QRect(x, y, std::max(1, pageWidth - x), rowHeight),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

bool PrinterCanvas::pageDone(qsizetype done, qsizetype total)
{
    const qsizetype limit = std::numeric_limits<int>::max();
    progress->setMaximum(int(std::min(std::max(done, total), limit)));
    // Once the window shows, this also lets it handle the user's Cancel.
    progress->setValue(int(std::min(done, limit)));
    return !progress->wasCanceled();
}

void PrinterCanvas::end()
{
    progress.reset();
    if (!painter.end())
        throw KavelError(QStringLiteral("Printing failed and was cancelled"));
}

void PrinterCanvas::abort()
{
    progress.reset();
    printer.abort();
    if (painter.isActive())
        painter.end();
    // A job into a file leaves a broken file when it ends early: it goes with the job. Only a regular
    // file: a device or a pipe named as the output is not the job's to remove.
    const QFileInfo output(printer.outputFileName());
    if (!printer.outputFileName().isEmpty() && output.isFile())
        QFile::remove(output.canonicalFilePath());
}
