#pragma once

#include "helpers/HelperWindow.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The Text Helper: a text in a FONT tag with the chosen CENTER, BLINK, B, I and U around it.
class TForm2 : public HelperWindow
{
    Q_OBJECT

public:
    TForm2();

    // The colour chart that "Colour List" brings up.
    void setColourChart(HelperWindow *chart) { colourChart = chart; }

    QGroupBox *GroupBox1;
    QLineEdit *Edit1; // the text to display
    QLabel *Label1;
    QLineEdit *Edit2; // the colour
    QLabel *Label2;
    QLineEdit *Edit3; // the size
    QLabel *Label3;
    QCheckBox *CheckBox1; // "Blink"
    QCheckBox *CheckBox2; // "Bold"
    QCheckBox *CheckBox3; // "Underline"
    QCheckBox *CheckBox4; // "Italic"
    QCheckBox *CheckBox5; // "Center"
    QPushButton *Button1; // "Add Code"
    QPushButton *Button2; // "Colour List"
    QPushButton *Button3; // "Cancel"

public slots:
    void Button3Click();
    void Button1Click();
    void Button2Click();

protected:
    void FormShow() override;

private:
    HelperWindow *colourChart = nullptr;
};
