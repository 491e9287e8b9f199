#pragma once

#include "helpers/HelperWindow.h"

// The About box: logo, name, version, the rights holder and the disclaimer.
class AboutBox : public HelperWindow
{
    Q_OBJECT

public:
    AboutBox();
};
