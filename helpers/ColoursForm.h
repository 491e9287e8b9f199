#pragma once

#include "helpers/HelperWindow.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The colour chart: HTML colour codes to read off, above every other window.
class TForm3 : public HelperWindow
{
    Q_OBJECT

public:
    TForm3();

    static const QStringList lines;

    QLabel *Label1;
    QPlainTextEdit *Memo1;
    QPushButton *Button1; // "Close"

public slots:
    void Button1Click();
};
