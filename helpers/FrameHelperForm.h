#pragma once

#include "helpers/HelperWindow.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The Frame Helper: a FRAMESET skeleton or a FRAME tag from a few fields.
class TFrameHelper : public HelperWindow
{
    Q_OBJECT

public:
    TFrameHelper();

    QGroupBox *GroupBox1;
    QCheckBox *CheckBox1; // "Border"
    QCheckBox *CheckBox2; // "Columns"
    QCheckBox *CheckBox3; // "Rows"
    QPushButton *Button1; // "Add Code" of FRAME SET
    QGroupBox *GroupBox2;
    QLineEdit *Edit1;     // SRC
    QCheckBox *CheckBox4; // "No Scrolling"
    QCheckBox *CheckBox5; // "No Resize"
    QLineEdit *Edit2;     // Frame Name
    QLabel *Label2;
    QLabel *Label1;
    QPushButton *Button2; // "Add Code" of FRAME SRC
    QPushButton *Button3; // "Cancel"

public slots:
    void Button3Click();
    void Button1Click();
    void Button2Click();

protected:
    void FormShow() override;
};
