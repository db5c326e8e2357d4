#pragma once
// The compressed copy of a microscope scan file: in time, by summing groups of adjacent
// channels of every curve, and in space, by merging neighbouring map points into one point
// whose decay is the sum of theirs. The copy is built beside the chosen file under its
// temporary name and renamed over it only when complete; the open scan file is only read.
#include "VbArray.h"
#include <QString>
#include <functional>
#include <vector>

namespace MicroScanCompression {

// The fewest channels a compressed curve may keep.
constexpr qint32 kMinChannels = 16;

// Channels 1 to m = C / t of the summed channels (channels beyond m x t are dropped); an
// undimensioned array when fewer than 16 channels would remain.
VbArray<float> CompressTime(const VbArray<float>& curve, qint32 t);

// The number of map points: counting from index 1, the index of the first X that is 0; all the
// elements when none is.
qint32 PointCount(const VbArray<qint16>& xs);
// The grid step: the smallest non-zero distance of two consecutive points, starting from the
// range of the coordinates.
qint32 GridStep(const VbArray<qint16>& coords, qint32 points);

// Groups of points (each list in ascending order, groups in the order of their first point):
// walking the points in order, an unused point starts a group that takes every later unused
// point closer than s steps in X and in Y. Found through a grid of cells, the same groups as
// comparing every pair. Empty when a step is 0 (no point would be closer than it).
std::vector<std::vector<qint32>> GroupPoints(const VbArray<qint16>& xs, const VbArray<qint16>& ys, qint32 points,
                                            qint32 s, qint32 stepX, qint32 stepY);

// The merged values of one group (means rounded halves to even, sums, the mean lifetime and
// R-squared, the intensity per time from the sums).
struct Merged {
    qint16 X = 0, Y = 0, Z = 0;
    float RealTime = 0, Intensity = 0, IntensityDivTime = 0, Lifetime = 0, Rsquare = 0;
};

// Writes the compressed copy of the scan file at source. Asks for the new path (a cancelled
// dialog saves nothing) and, when a file is there, whether to replace it (No saves nothing and
// leaves that file as it was), tells progress each step ("" when it is done) and answers the new
// path, or an empty text when nothing was saved (after the box of the failure).
QString MicroScan_CompressFile2(const QString& source, qint16 timeFactor, qint16 spatialFactor,
                                const std::function<void(const QString&)>& progress);

}
