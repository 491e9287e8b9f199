#pragma once

#include "helpers/HelperWindow.h"

class FileBrowser;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The Image Helper: an IMG tag naming the file picked in the browser, with its ALT text.
class ImageHelper : public HelperWindow
{
    Q_OBJECT

public:
    explicit ImageHelper(DocumentFinder activeDocument);

protected:
    // The controls without their layout, for the Link Helper to arrange: the group holds the one text
    // field (ALT here, the link text there) and "Add Code".
    ImageHelper(const QString &name, const QString &caption, QSize size, DocumentFinder activeDocument,
                const QString &filter, const QString &groupTitle, const QString &textCaption);
    void resetFields() override;
    // What "Add Code" inserts.
    virtual QString code() const;

    FileBrowser *browser;
    QPushButton *addButton;
    QGroupBox *group;
    QLabel *textLabel;
    QLineEdit *textEdit;
    QPushButton *cancelButton;
};
