#include "helpers/ColoursForm.h"

#include "common/Widgets.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

const QStringList TForm3::lines = {
    QStringLiteral("RRGGBB"),         QStringLiteral("R=Red"),          QStringLiteral("G=Green"),
    QStringLiteral("B=Blue"),         QString(),                        QStringLiteral("Black\t#000000"),
    QStringLiteral("Blue\t#0000FF"),  QStringLiteral("Red\t#FF0000"),   QStringLiteral("Green\t#00FF00"),
    QStringLiteral("Yellow\t#FFFF00"), QStringLiteral("Brown\t#A52A2A"), QStringLiteral("Purple\t#FF00FF"),
    QStringLiteral("Orange\t#FFA500"), QStringLiteral("Cyan\t#00FFFF"),  QStringLiteral("Grey\t#BEBEBE"),
    QStringLiteral("White\t#FFFFFF"),
};

TForm3::TForm3()
    : HelperWindow(QStringLiteral("Form3"), QStringLiteral("Colours"), {157, 360}, Frame::Default,
                   Qt::WindowStaysOnTopHint)
{
    using namespace Widgets;
    Label1 = named(new QLabel(QStringLiteral("Colours")), "Label1");
    QFont big = Label1->font();
    big.setPixelSize(scaled(20));
    Label1->setFont(big);
    QPalette purple = Label1->palette();
    purple.setColor(QPalette::WindowText, QColor(128, 0, 128));
    Label1->setPalette(purple);

    Memo1 = named(new QPlainTextEdit, "Memo1");
    labelField(Label1, Memo1);
    Memo1->setReadOnly(true);
    Memo1->setPlainText(lines.join(u'\n'));
    // A vertical scroll bar only; a line that does not fit wraps rather than hiding its code.
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The codes line up at one tab stop behind the longest name, and the memo is wide enough for them
    // and high enough for every line, as the chart was meant to be read at a glance.
    const QFontMetrics metrics(Memo1->font());
    int names = 0;
    for (const QString &line : lines)
        names = std::max(names, metrics.horizontalAdvance(line.section(u'\t', 0, 0) + u' '));
    Memo1->setTabStopDistance(names);
    const int margins = 2 * (Memo1->frameWidth() + int(Memo1->document()->documentMargin()));
    Memo1->setMinimumSize(int(Memo1->tabStopDistance()) + metrics.horizontalAdvance(QStringLiteral("#FFFFFF")) +
                              Memo1->verticalScrollBar()->sizeHint().width() + margins + 8,
                          std::max(scaled(280), int(lines.size()) * metrics.lineSpacing() + margins + 2));

    Button1 = button("Button1", QStringLiteral("Close"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1, 0, Qt::AlignHCenter);
    layout->addWidget(Memo1, 1);
    layout->addWidget(Button1, 0, Qt::AlignHCenter);
    connect(Button1, &QPushButton::clicked, this, &TForm3::Button1Click);
}

void TForm3::Button1Click()
{
    close();
}
