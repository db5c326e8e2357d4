#pragma once
// Draws a spectrum table on a graph plot. A spectrum holds the wavelengths in row 0 and the
// values in row 1, one column per point; anything else (a plain list) is not a spectrum and
// leaves the plot as it is.
#include "IGraph.h"
#include "VbTable.h"
#include <vector>

template <typename T>
void PlotSpectrum(IGraphPlot* plot, const VbTable<T>& s)
{
    if (!plot || !s.IsDimensioned() || s.Dimensions() != 2) return;
    std::vector<double> x, y;
    for (qint32 c = s.LBound(2); c <= s.UBound(2); ++c) {
        x.push_back(static_cast<double>(s(0, c)));
        y.push_back(static_cast<double>(s(1, c)));
    }
    plot->PlotXY(std::move(x), std::move(y));
}
