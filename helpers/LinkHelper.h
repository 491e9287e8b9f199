#pragma once

#include "helpers/ImageHelper.h"

// The Link Helper: the Image Helper's browser and buttons, rearranged, with a URL field that a
// picked file's name can fill.
class LinkHelper : public ImageHelper
{
    Q_OBJECT

public:
    explicit LinkHelper(DocumentFinder activeDocument);

protected:
    void resetFields() override;
    QString code() const override;

private:
    // "Add to URL" and a double-click on a file: the URL becomes the picked file's name.
    void addFileToUrl();

    QLineEdit *urlEdit;
};
