#pragma once

#include "helpers/HelperWindow.h"

class QCheckBox;
class QLineEdit;

// The Text Helper: a text in a FONT tag with the chosen CENTER, BLINK, B, I and U around it.
class TextHelper : public HelperWindow
{
    Q_OBJECT

public:
    explicit TextHelper(DocumentFinder activeDocument);

    // The colour chart that "Colour List" brings up; made after this window.
    void setColourChart(HelperWindow *chart) { colourChart = chart; }

protected:
    void resetFields() override;

private:
    void insertText();
    void showColourChart();

    QLineEdit *textEdit;
    QLineEdit *colourEdit;
    QLineEdit *sizeEdit;
    QCheckBox *blinkBox;
    QCheckBox *boldBox;
    QCheckBox *underlineBox;
    QCheckBox *italicBox;
    QCheckBox *centerBox;
    HelperWindow *colourChart = nullptr;
};
