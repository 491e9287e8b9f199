#pragma once

#include "helpers/HelperWindow.h"

class QLabel;

// The About box: logo, name, version, the rights holder and the disclaimer.
class AboutBox : public HelperWindow
{
    Q_OBJECT

public:
    AboutBox();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *disclaimer;
};
