/*
 * Builds the window that turns a picked file or a typed address into link code for the active
 * document. The constructor takes over the shared browser panel's widgets, adds a URL row of its
 * own and wires the buttons. A picked file goes from the browser through addFileToUrl() into the
 * URL field, where it can still be edited. Add Code passes code() to the base class's addCode(),
 * and code() builds the link from the two fields that resetFields() empties.
 */
#include "helpers/LinkHelper.h"

#include "common/Widgets.h"
#include "core/Fragments.h"
#include "core/TextFile.h"
#include "helpers/FileBrowser.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

LinkHelper::LinkHelper(DocumentFinder activeDocument)
    : HelperWindow(QStringLiteral("LinkForm"), QStringLiteral("Link Helper"), {464, 427}, std::move(activeDocument)),
      panel(this, QStringLiteral("HTML files (*.htm)|*.htm|All files (*.*)|*.*"), QStringLiteral("Link"),
            QStringLiteral("Link Text"))
{
    using namespace Widgets;
    // The names bind by position to BrowserPanel's members, so a new order there shifts them here.
    // The reference makes them the panel's own pointers, not copies.
    auto &[browser, group, textLabel, textEdit, addButton, cancelButton] = panel;
    labelField(textLabel, textEdit);
    // The code is passed as a function, so the fields are read after the click, not when the
    // window is built.
    connect(addButton, &QPushButton::clicked, this, [this] { addCode([this] { return code(); }, Hide::AfterInserting); });
    connect(cancelButton, &QPushButton::clicked, this, &LinkHelper::cancel);
    auto *urlLabel = named(new QLabel(QStringLiteral("URL")), "Label2");
    urlEdit = lineEdit("Edit2");
    labelField(urlLabel, urlEdit);
    auto *addToUrlButton = button("BitBtn1", QStringLiteral("Add to URL"));
    QIcon arrow;
    arrow.addPixmap(QPixmap(QStringLiteral(":/arrow-down.png")), QIcon::Normal);
    arrow.addPixmap(QPixmap(QStringLiteral(":/arrow-down-disabled.png")), QIcon::Disabled);
    addToUrlButton->setIcon(arrow);

    // The two lists side by side, "Add to URL" under the files, the Link group across the window.
    auto *layout = new QGridLayout(this);
    layout->addWidget(browser->driveBox(), 0, 0, Qt::AlignHCenter);
    layout->addWidget(browser->filterBox(), 0, 1, Qt::AlignHCenter);
    layout->addWidget(browser->folderList(), 1, 0);
    layout->addWidget(browser->fileList(), 1, 1);
    layout->addWidget(addToUrlButton, 2, 1, Qt::AlignHCenter);
    auto *column = new QVBoxLayout(group);
    column->addWidget(textLabel);
    column->addWidget(textEdit);
    column->addWidget(urlLabel);
    column->addWidget(urlEdit);
    column->addWidget(addButton, 0, Qt::AlignHCenter);
    layout->addWidget(group, 3, 0, 1, 2);
    layout->addWidget(cancelButton, 4, 0, 1, 2, Qt::AlignHCenter);
    layout->setRowStretch(1, 1);
    // The stretch factors repeat the minimum widths of the two lists, so a wider window keeps
    // their 244 to 213 proportion.
    layout->setColumnStretch(0, 244);
    layout->setColumnStretch(1, 213);
    keepMinimumSizes({{browser->driveBox(), {217, 22}}, {browser->folderList(), {244, 168}},
                       {browser->fileList(), {213, 171}}, {browser->filterBox(), {179, 24}}, {addToUrlButton, {105, 24}},
                       {group, {450, 153}}, {textEdit, {434, 21}}, {urlEdit, {432, 24}}, {addButton, {200, 24}},
                       {cancelButton, {75, 24}}});
    setTabOrders({browser->driveBox(), browser->folderList(), browser->fileList(), browser->filterBox(), addButton,
                  textEdit, urlEdit, cancelButton, addToUrlButton});

    connect(addToUrlButton, &QPushButton::clicked, this, &LinkHelper::addFileToUrl);
    connect(browser, &FileBrowser::fileDoubleClicked, this, &LinkHelper::addFileToUrl);
}

void LinkHelper::resetFields()
{
    panel.textEdit->clear();
    urlEdit->clear();
}

void LinkHelper::addFileToUrl()
{
    // Replaces whatever the URL field held. The folder is dropped, so /site/news.htm becomes
    // news.htm, which a browser looks for beside the page itself.
    urlEdit->setText(TextFile::fileNamePart(panel.browser->selectedPath()));
}

QString LinkHelper::code() const
{
    // The URL goes first and the text second; both are strings, so a swap would still compile.
    return Fragments::linkCode(urlEdit->text(), panel.textEdit->text());
}
