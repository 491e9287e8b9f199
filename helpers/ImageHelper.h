#pragma once

#include "helpers/BrowserPanel.h"
#include "helpers/HelperWindow.h"

// The Image Helper: an IMG tag naming the file picked in the browser, with its ALT text.
class ImageHelper : public HelperWindow
{
    Q_OBJECT

public:
    explicit ImageHelper(DocumentFinder activeDocument);

protected:
    void resetFields() override;

private:
    // What "Add Code" inserts.
    QString code() const;

    BrowserPanel panel;
};
