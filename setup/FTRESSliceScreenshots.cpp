// The TRES slice dialog for the screenshot tool: a 4096-channel card at 0.05 ns per channel,
// channels 200 to 1199 cut into 10 slices.
#include "CheckedSpinBox.h"
#include "FTRESSlice.h"
#include "ScreenshotRegistry.h"
#include <QCheckBox>

namespace {

const bool kTresSlicePicture = ScreenshotRegistry::Register(QStringLiteral("FTRESSlice"), []() -> QWidget* {
    FTRESSlice::Surroundings s;
    s.FirstChannel = 1;
    s.LastChannel = 4096;
    s.GraphXMin = 1;
    s.GraphXMax = 4096;
    s.NsPerChannel = 0.05f;
    auto* d = new FTRESSlice(s);
    d->cwStart->setValue(200);
    d->cwStop->setValue(1199);
    d->chkAutoSlice->setChecked(true);
    d->cwNumSlice->setValue(10);
    return d;
});

} // namespace
