#pragma once

class FileBrowser;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QString;
class QWidget;

// The controls the Image and Link Helpers share, made in their window and not yet laid out: the file
// browser, a group holding one text field (the ALT text, the link text) and "Add Code", and Cancel.
struct BrowserPanel
{
    BrowserPanel(QWidget *window, const QString &filter, const QString &groupTitle, const QString &textCaption);

    FileBrowser *browser;
    QGroupBox *group;
    QLabel *textLabel;
    QLineEdit *textEdit;
    QPushButton *addButton;
    QPushButton *cancelButton;
};
