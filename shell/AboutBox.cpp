#include "shell/AboutBox.h"

#include "common/Version.h"
#include "common/Widgets.h"

#include <QFrame>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

const QString TForm1::disclaimer = QStringLiteral(
    "You expressly acknowledge and agree that use of the Software is at your sole risk. The Software and any "
    "related documentation or materials are provided \"AS IS\" and without warranty of any kind.");

TForm1::TForm1() : HelperWindow(QStringLiteral("Form1"), QStringLiteral("About"), {357, 244})
{
    using namespace Widgets;
    Panel1 = named(new QFrame, "Panel1");
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Image1 = named(new QLabel, "Image1");
    Image1->setFixedSize(scaled(120), scaled(112));
    Image1->setPixmap(QPixmap(QStringLiteral(":/logo.png"))
                          .scaled(Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Label1 = named(new QLabel(QStringLiteral("Kavel Pad")), "Label1");
    QFont serif(QStringLiteral("serif"));
    serif.setStyleHint(QFont::Serif);
    serif.setPixelSize(scaled(30));
    Label1->setFont(serif);
    QPalette teal = Label1->palette();
    teal.setColor(QPalette::WindowText, QColor(0, 128, 128));
    Label1->setPalette(teal);
    Label3 = named(new QLabel(QStringLiteral("Version: " KAVEL_ABOUT_VERSION)), "Label3");
    Label2 = named(new QLabel(QStringLiteral("Copyright 2026 the Kavel Pad authors")), "Label2");
    Comments = named(new QLabel(disclaimer), "Comments");
    Comments->setWordWrap(true);
    // Shown whole: room for the wrapped lines whatever the platform's font.
    Comments->setMinimumHeight(Comments->fontMetrics().lineSpacing() * 4);

    auto *panel = new QGridLayout(Panel1);
    panel->addWidget(Image1, 0, 0, 3, 1);
    panel->addWidget(Label1, 0, 1, Qt::AlignHCenter);
    panel->addWidget(Label3, 1, 1, Qt::AlignHCenter);
    panel->addWidget(Label2, 2, 1, Qt::AlignHCenter);
    panel->addWidget(Comments, 3, 0, 1, 2);
    panel->setRowStretch(4, 1);

    BitBtn1 = button("BitBtn1", QStringLiteral("Close"));
    QIcon check;
    check.addPixmap(QPixmap(QStringLiteral(":/check.png")), QIcon::Normal);
    check.addPixmap(QPixmap(QStringLiteral(":/check-disabled.png")), QIcon::Disabled);
    BitBtn1->setIcon(check);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Panel1, 1);
    layout->addWidget(BitBtn1, 0, Qt::AlignHCenter);
    connect(BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
}

void TForm1::BitBtn1Click()
{
    close();
}
