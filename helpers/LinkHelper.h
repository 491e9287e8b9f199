#pragma once

#include "helpers/ImageHelper.h"

// The Link Helper: the Image Helper's browser and buttons, rearranged, with a URL field that a
// picked file's name can fill.
class TLinkForm : public TImageForm
{
    Q_OBJECT

public:
    TLinkForm();

    QPushButton *BitBtn1; // "Add to URL"
    QLineEdit *Edit2;     // the URL
    QLabel *Label2;

public slots:
    void BitBtn1Click();
    void FileListBox1DblClick();
    void Button1Click() override;
    void Button2Click() override;

protected:
    void FormShow() override;
};
