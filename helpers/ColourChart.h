#pragma once

#include "helpers/HelperWindow.h"

// The colour chart: HTML colour codes to read off, above every other window.
class ColourChart : public HelperWindow
{
    Q_OBJECT

public:
    ColourChart();
};
