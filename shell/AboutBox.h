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
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitDisclaimer();

    QLabel *disclaimer;
};
