#include "helpers/BrowserPanel.h"

#include "common/Widgets.h"
#include "helpers/FileBrowser.h"

#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

BrowserPanel::BrowserPanel(QWidget *window, const QString &filter, const QString &groupTitle,
                           const QString &textCaption)
{
    using namespace Widgets;
    // The browser starts in the folder that is current when the window is made, at start-up.
    browser = new FileBrowser(window, filter, QDir::currentPath());
    addButton = button("Button1", QStringLiteral("Add Code"));
    group = named(new QGroupBox(groupTitle), "GroupBox1");
    textLabel = named(new QLabel(textCaption), "Label1");
    textEdit = lineEdit("Edit1");
    cancelButton = button("Button2", QStringLiteral("Cancel"));
}
