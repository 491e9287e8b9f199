#include "helpers/ImageHelper.h"

#include "helpers/FileBrowser.h"
#include "core/Fragments.h"
#include "common/Widgets.h"

#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TImageForm::TImageForm()
    : TImageForm(QStringLiteral("ImageForm"), QStringLiteral("Image Helper"), {465, 373},
                 QStringLiteral("All files (*.*)|*.*|GIF (*.gif)|*.gif|JPG (*.jpg)|*.jpg"), QStringLiteral("Image"),
                 QStringLiteral("ALT"))
{
    // Two columns as described: the folders above the ALT group on the left, the files down the right.
    auto *layout = new QGridLayout(this);
    layout->addWidget(DriveComboBox1, 0, 0, Qt::AlignHCenter);
    layout->addWidget(FilterComboBox1, 0, 1, Qt::AlignHCenter);
    layout->addWidget(DirectoryListBox1, 1, 0);
    layout->addWidget(FileListBox1, 1, 1, 2, 1);
    auto *group = new QVBoxLayout(GroupBox1);
    group->addWidget(Label1);
    group->addWidget(Edit1);
    group->addStretch();
    group->addWidget(Button1, 0, Qt::AlignHCenter);
    layout->addWidget(GroupBox1, 2, 0);
    layout->addWidget(Button2, 3, 0, 1, 2, Qt::AlignHCenter);
    layout->setRowStretch(1, 1);
    layout->setColumnStretch(0, 244);
    layout->setColumnStretch(1, 213);
    keepDescribedSizes({{DriveComboBox1, {217, 22}}, {DirectoryListBox1, {244, 168}}, {FileListBox1, {213, 290}},
                        {FilterComboBox1, {179, 24}}, {GroupBox1, {232, 114}}, {Edit1, {216, 24}},
                        {Button1, {200, 24}}, {Button2, {75, 24}}});
    Widgets::setTabOrders({DriveComboBox1, DirectoryListBox1, FileListBox1, FilterComboBox1, Button1, Edit1, Button2});
}

TImageForm::TImageForm(const QString &name, const QString &caption, QSize size, const QString &filter,
                       const QString &groupTitle, const QString &fieldLabel)
    : HelperWindow(name, caption, size)
{
    using namespace Widgets;
    // The browser starts in the folder that is current when the window is made, at start-up.
    browser = new FileBrowser(this, filter, QDir::currentPath());
    DriveComboBox1 = browser->DriveComboBox1;
    DirectoryListBox1 = browser->DirectoryListBox1;
    FileListBox1 = browser->FileListBox1;
    FilterComboBox1 = browser->FilterComboBox1;
    Button1 = button("Button1", QStringLiteral("Add Code"));
    GroupBox1 = named(new QGroupBox(groupTitle), "GroupBox1");
    Label1 = named(new QLabel(fieldLabel), "Label1");
    Edit1 = lineEdit("Edit1");
    labelField(Label1, Edit1);
    Button2 = button("Button2", QStringLiteral("Cancel"));
    // Virtual: the Link Helper's own handlers take the place of these for its window.
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
}

void TImageForm::FormShow()
{
    Edit1->clear();
}

void TImageForm::Button1Click()
{
    addCode([this] { return Fragments::BuildImageCode(Fragments::SelectedFileName(browser->FileName()), Edit1->text()); },
            Hide::AfterInserting);
}

void TImageForm::Button2Click()
{
    cancel();
}
