#pragma once

#include "helpers/HelperWindow.h"

class QFrame;
class QLabel;
class QPushButton;

// The About box: logo, name, version, the rights holder and the disclaimer.
class TForm1 : public HelperWindow
{
    Q_OBJECT

public:
    TForm1();

    static const QString disclaimer;

    QFrame *Panel1;
    QLabel *Comments;
    QLabel *Image1;
    QLabel *Label1;
    QLabel *Label2;
    QLabel *Label3;
    QPushButton *BitBtn1; // "Close"

public slots:
    void BitBtn1Click();
};
