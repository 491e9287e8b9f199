#pragma once

#include "helpers/BrowserPanel.h"
#include "helpers/HelperWindow.h"

class QLineEdit;

// The Link Helper: an A HREF link with its text; the same browser as the Image Helper's, arranged
// otherwise, with a URL field that a picked file's name can fill.
class LinkHelper : public HelperWindow
{
    Q_OBJECT

public:
    explicit LinkHelper(DocumentFinder activeDocument);

protected:
    void resetFields() override;

private:
    // What "Add Code" inserts.
    QString code() const;
    // "Add to URL" and a double-click on a file: the URL becomes the picked file's name.
    void addFileToUrl();

    BrowserPanel panel;
    QLineEdit *urlEdit;
};
