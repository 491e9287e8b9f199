#include "helpers/ColourChart.h"

#include "common/Widgets.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

const QStringList chartLines = {
    QStringLiteral("RRGGBB"),         QStringLiteral("R=Red"),          QStringLiteral("G=Green"),
    QStringLiteral("B=Blue"),         QString(),                        QStringLiteral("Black\t#000000"),
    QStringLiteral("Blue\t#0000FF"),  QStringLiteral("Red\t#FF0000"),   QStringLiteral("Green\t#00FF00"),
    QStringLiteral("Yellow\t#FFFF00"), QStringLiteral("Brown\t#A52A2A"), QStringLiteral("Purple\t#FF00FF"),
    QStringLiteral("Orange\t#FFA500"), QStringLiteral("Cyan\t#00FFFF"),  QStringLiteral("Grey\t#BEBEBE"),
    QStringLiteral("White\t#FFFFFF"),
};

} // namespace

ColourChart::ColourChart()
    : HelperWindow(QStringLiteral("Form3"), QStringLiteral("Colours"), {157, 360}, {}, Frame::Default,
                   Qt::WindowStaysOnTopHint)
{
    using namespace Widgets;
    auto *title = named(new QLabel(QStringLiteral("Colours")), "Label1");
    QFont big = title->font();
    big.setPixelSize(scaled(20));
    title->setFont(big);
    QPalette purple = title->palette();
    purple.setColor(QPalette::WindowText, QColor(128, 0, 128));
    title->setPalette(purple);

    auto *chart = named(new QPlainTextEdit, "Memo1");
    labelField(title, chart);
    chart->setReadOnly(true);
    chart->setPlainText(chartLines.join(u'\n'));
    // A vertical scroll bar only; a line that does not fit wraps rather than hiding its code.
    chart->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chart->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The codes line up at one tab stop behind the longest name, and the chart is wide enough for them
    // and high enough for every line, so that it is read at a glance.
    const QFontMetrics metrics(chart->font());
    int names = 0;
    for (const QString &line : chartLines)
        names = std::max(names, metrics.horizontalAdvance(line.section(u'\t', 0, 0) + u' '));
    chart->setTabStopDistance(names);
    const int margins = 2 * (chart->frameWidth() + int(chart->document()->documentMargin()));
    chart->setMinimumSize(int(chart->tabStopDistance()) + metrics.horizontalAdvance(QStringLiteral("#FFFFFF")) +
                              chart->verticalScrollBar()->sizeHint().width() + margins + 8,
                          std::max(scaled(280), int(chartLines.size()) * metrics.lineSpacing() + margins + 2));

    auto *closeButton = button("Button1", QStringLiteral("Close"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addWidget(chart, 1);
    layout->addWidget(closeButton, 0, Qt::AlignHCenter);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
}
