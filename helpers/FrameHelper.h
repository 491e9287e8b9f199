#pragma once

#include "helpers/HelperWindow.h"

class QCheckBox;
class QLineEdit;

// The Frame Helper: a FRAMESET skeleton or a FRAME tag from a few fields.
class FrameHelper : public HelperWindow
{
    Q_OBJECT

public:
    explicit FrameHelper(DocumentFinder activeDocument);

protected:
    void resetFields() override;

private:
    void insertFrameset();
    void insertFrame();

    QCheckBox *borderBox;
    QCheckBox *columnsBox;
    QCheckBox *rowsBox;
    QLineEdit *sourceEdit;
    QLineEdit *nameEdit;
    QCheckBox *noScrollingBox;
    QCheckBox *noResizeBox;
};
