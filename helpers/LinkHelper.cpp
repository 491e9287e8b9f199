#include "helpers/LinkHelper.h"

#include "helpers/FileBrowser.h"
#include "core/Fragments.h"
#include "common/Widgets.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TLinkForm::TLinkForm()
    : TImageForm(QStringLiteral("LinkForm"), QStringLiteral("Link Helper"), {464, 427},
                 QStringLiteral("HTML files (*.htm)|*.htm|All files (*.*)|*.*"), QStringLiteral("Link"),
                 QStringLiteral("Link Text"))
{
    using namespace Widgets;
    Label2 = named(new QLabel(QStringLiteral("URL")), "Label2");
    Edit2 = lineEdit("Edit2");
    labelField(Label2, Edit2);
    BitBtn1 = button("BitBtn1", QStringLiteral("Add to URL"));
    QIcon arrow;
    arrow.addPixmap(QPixmap(QStringLiteral(":/arrow-down.png")), QIcon::Normal);
    arrow.addPixmap(QPixmap(QStringLiteral(":/arrow-down-disabled.png")), QIcon::Disabled);
    BitBtn1->setIcon(arrow);

    // The two lists side by side, "Add to URL" under the files, the Link group across the window.
    auto *layout = new QGridLayout(this);
    layout->addWidget(DriveComboBox1, 0, 0, Qt::AlignHCenter);
    layout->addWidget(FilterComboBox1, 0, 1, Qt::AlignHCenter);
    layout->addWidget(DirectoryListBox1, 1, 0);
    layout->addWidget(FileListBox1, 1, 1);
    layout->addWidget(BitBtn1, 2, 1, Qt::AlignHCenter);
    auto *group = new QVBoxLayout(GroupBox1);
    group->addWidget(Label1);
    group->addWidget(Edit1);
    group->addWidget(Label2);
    group->addWidget(Edit2);
    group->addWidget(Button1, 0, Qt::AlignHCenter);
    layout->addWidget(GroupBox1, 3, 0, 1, 2);
    layout->addWidget(Button2, 4, 0, 1, 2, Qt::AlignHCenter);
    layout->setRowStretch(1, 1);
    layout->setColumnStretch(0, 244);
    layout->setColumnStretch(1, 213);
    keepDescribedSizes({{DriveComboBox1, {217, 22}}, {DirectoryListBox1, {244, 168}}, {FileListBox1, {213, 171}},
                        {FilterComboBox1, {179, 24}}, {BitBtn1, {105, 24}}, {GroupBox1, {450, 153}},
                        {Edit1, {434, 21}}, {Edit2, {432, 24}}, {Button1, {200, 24}}, {Button2, {75, 24}}});
    setTabOrders({DriveComboBox1, DirectoryListBox1, FileListBox1, FilterComboBox1, Button1, Edit1, Edit2, Button2,
                  BitBtn1});

    connect(BitBtn1, &QPushButton::clicked, this, &TLinkForm::BitBtn1Click);
    connect(browser, &FileBrowser::fileDoubleClicked, this, &TLinkForm::FileListBox1DblClick);
}

void TLinkForm::FormShow()
{
    Edit1->clear();
    Edit2->clear();
}

void TLinkForm::BitBtn1Click()
{
    Edit2->setText(Fragments::SelectedFileName(browser->FileName()));
}

void TLinkForm::FileListBox1DblClick()
{
    BitBtn1Click();
}

void TLinkForm::Button1Click()
{
    addCode([this] { return Fragments::BuildLinkCode(Edit2->text(), Edit1->text()); }, Hide::AfterInserting);
}

void TLinkForm::Button2Click()
{
    cancel();
}
