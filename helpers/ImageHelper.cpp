/*
 * Joins a file browser and a text field in one window that inserts code for the chosen image. The
 * browser keeps the folder, mask and selection, while this class places its controls and reads the
 * selection at the click. The first showing fills the browser's lists, and later ones only clear
 * the text.
 */
#include "helpers/ImageHelper.h"

#include "common/Widgets.h"
#include "core/Fragments.h"
#include "core/TextFile.h"
#include "helpers/FileBrowser.h"

#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

ImageHelper::ImageHelper(DocumentFinder activeDocument)
    : HelperWindow(QStringLiteral("ImageForm"), QStringLiteral("Image Helper"), {465, 373}, std::move(activeDocument)),
      panel(this, QStringLiteral("All files (*.*)|*.*|GIF (*.gif)|*.gif|JPG (*.jpg)|*.jpg"), QStringLiteral("Image"),
            QStringLiteral("ALT"))
{
    // These names bind by position, so their order must follow the panel's members.
    auto &[browser, group, textLabel, textEdit, addButton, cancelButton] = panel;
    labelField(textLabel, textEdit);
    connect(addButton, &QPushButton::clicked, this, [this] { addCode([this] { return code(); }, Hide::AfterInserting); });
    connect(cancelButton, &QPushButton::clicked, this, &ImageHelper::cancel);

    // Two columns: the folders above the ALT group on the left, the files down the right.
    auto *layout = new QGridLayout(this);
    layout->addWidget(browser->driveBox(), 0, 0, Qt::AlignHCenter);
    layout->addWidget(browser->filterBox(), 0, 1, Qt::AlignHCenter);
    layout->addWidget(browser->folderList(), 1, 0);
    // Spans rows 1 and 2, beside both the folders and the group.
    layout->addWidget(browser->fileList(), 1, 1, 2, 1);
    auto *column = new QVBoxLayout(group);
    column->addWidget(textLabel);
    column->addWidget(textEdit);
    column->addStretch();
    column->addWidget(addButton, 0, Qt::AlignHCenter);
    layout->addWidget(group, 2, 0);
    layout->addWidget(cancelButton, 3, 0, 1, 2, Qt::AlignHCenter);
    layout->setRowStretch(1, 1);
    // The stretch factors repeat the two lists' minimum widths, so extra width is shared 244 to
    // 213.
    layout->setColumnStretch(0, 244);
    layout->setColumnStretch(1, 213);
    // Only stored here; the base class scales and applies the sizes when the window opens.
    keepMinimumSizes({{browser->driveBox(), {217, 22}}, {browser->folderList(), {244, 168}},
                       {browser->fileList(), {213, 290}}, {browser->filterBox(), {179, 24}}, {group, {232, 114}},
                       {textEdit, {216, 24}}, {addButton, {200, 24}}, {cancelButton, {75, 24}}});
    Widgets::setTabOrders({browser->driveBox(), browser->folderList(), browser->fileList(), browser->filterBox(),
                           addButton, textEdit, cancelButton});
}

// The selected file and folder survive a reopening.
void ImageHelper::resetFields()
{
    panel.textEdit->clear();
}

// With no file selected the path is empty, and the code is still built.
QString ImageHelper::code() const
{
    return Fragments::imageCode(TextFile::fileNamePart(panel.browser->selectedPath()), panel.textEdit->text());
}
