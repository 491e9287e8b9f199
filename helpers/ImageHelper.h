#pragma once

#include "helpers/HelperWindow.h"

class FileBrowser;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// The Image Helper: an IMG tag naming the file picked in the browser, with its ALT text.
class TImageForm : public HelperWindow
{
    Q_OBJECT

public:
    TImageForm();

    FileBrowser *browser;
    QComboBox *DriveComboBox1;
    QListWidget *DirectoryListBox1;
    QListWidget *FileListBox1;
    QComboBox *FilterComboBox1;
    QPushButton *Button1; // "Add Code"
    QGroupBox *GroupBox1;
    QLabel *Label1;
    QLineEdit *Edit1;     // ALT, or the Link Helper's link text
    QPushButton *Button2; // "Cancel"

public slots:
    virtual void Button1Click();
    virtual void Button2Click();

protected:
    // The group holds the one field of the Image Helper, or the link text and URL of the Link Helper.
    TImageForm(const QString &name, const QString &caption, QSize size, const QString &filter,
               const QString &groupTitle, const QString &fieldLabel);
    void FormShow() override;
};
