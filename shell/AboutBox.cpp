#include "shell/AboutBox.h"

#include "common/Version.h"
#include "common/Widgets.h"

#include <QFrame>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

AboutBox::AboutBox() : HelperWindow(QStringLiteral("Form1"), QStringLiteral("About"), {357, 244})
{
    using namespace Widgets;
    auto *panel = named(new QFrame, "Panel1");
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto *logo = named(new QLabel, "Image1");
    // The fixed size comes first because it resizes the label at once, and the picture is scaled
    // to that size. The proportions are kept: at a scale of 1, a picture twice as wide as it is
    // high becomes 120 by 60 in the 120 by 112 box.
    logo->setFixedSize(scaled(120), scaled(112));
    logo->setPixmap(QPixmap(QStringLiteral(":/logo.png"))
                        .scaled(logo->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    logo->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto *name = named(new QLabel(QStringLiteral("Kavel Pad")), "Label1");
    QFont serif(QStringLiteral("serif"));
    serif.setStyleHint(QFont::Serif);
    serif.setPixelSize(scaled(30));
    name->setFont(serif);
    QPalette teal = name->palette();
    teal.setColor(QPalette::WindowText, QColor(0, 128, 128));
    name->setPalette(teal);
    // The version macro must expand to a string literal, since it is joined to the text before it
    // at compile time.
    auto *version = named(new QLabel(QStringLiteral("Version: " KAVEL_ABOUT_VERSION)), "Label3");
    auto *copyright = named(new QLabel(QStringLiteral("Copyright 2026 the Kavel Pad authors")), "Label2");
    disclaimer = named(new QLabel(QStringLiteral(
        "You expressly acknowledge and agree that use of the Software is at your sole risk. The Software and any "
        "related documentation or materials are provided \"AS IS\" and without warranty of any kind.")), "Comments");
    disclaimer->setWordWrap(true);

    auto *grid = new QGridLayout(panel);
    grid->addWidget(logo, 0, 0, 3, 1);
    grid->addWidget(name, 0, 1, Qt::AlignHCenter);
    grid->addWidget(version, 1, 1, Qt::AlignHCenter);
    grid->addWidget(copyright, 2, 1, Qt::AlignHCenter);
    grid->addWidget(disclaimer, 3, 0, 1, 2);
    // Row 4 holds nothing and takes the spare height, which keeps the rows above it together at
    // the top.
    grid->setRowStretch(4, 1);

    auto *closeButton = button("BitBtn1", QStringLiteral("Close"));
    QIcon check;
    check.addPixmap(QPixmap(QStringLiteral(":/check.png")), QIcon::Normal);
    check.addPixmap(QPixmap(QStringLiteral(":/check-disabled.png")), QIcon::Disabled);
    closeButton->setIcon(check);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(panel, 1);
    layout->addWidget(closeButton, 0, Qt::AlignHCenter);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
}

void AboutBox::fitDisclaimer()
{
    // The disclaimer is shown whole, whatever the font: wrapped to the width it has now, it asks for the
    // height of all its lines, and the window grows to that (its layout keeps it at least that tall).
    const int needed = disclaimer->heightForWidth(disclaimer->width());
    if (needed > 0 && needed != disclaimer->minimumHeight())
        disclaimer->setMinimumHeight(needed);
}

void AboutBox::showEvent(QShowEvent *event)
{
    HelperWindow::showEvent(event);
    // Its whole height, that of the wrapped disclaimer, before it goes on the screen: a window that
    // grows while the window manager takes it into its frame is put back with the size it had, and
    // moved out of place.
    if (!event->spontaneous()) {
        layout()->activate();
        fitDisclaimer();
        layout()->invalidate();
        layout()->activate();
        if (layout()->hasHeightForWidth())
            resize(width(), std::max(height(), layout()->totalHeightForWidth(width())));
    }
}

void AboutBox::resizeEvent(QResizeEvent *event)
{
    fitDisclaimer();
    HelperWindow::resizeEvent(event);
}
