#pragma once
// A run test over the window's microscope scan document: the scan file lies at one path of the
// test's home and is closed after every test, so no test leaves it open for the next.
#include "AFMain_MicroScan.h"
#include "MicroScanDocument.h"
#include "MicroScanFile.h"
#include "RunFixture.h"
#include <functional>

class MicroScanWindowTest : public RunTest {
protected:
    void TearDown() override {
        if (w.MicroScanDocumentObject) WindowMicroScan(w).File.MicroScan_CloseFile();
        w.MicroScanDocumentObject.reset();
        RunTest::TearDown();
    }
    QString ScanPath() const { return home.Path() + QStringLiteral("/map.evq"); }

    // The prompt (curve 0) and three decays (curves 1 to 3, point n at x = 10 n) saved into the
    // created file `f` as the point-by-point run saves them; false when a curve was refused.
    static bool SavePromptAndThreePoints(MicroScanFile& f, const std::function<VbArray<float>(int)>& curve, float seconds) {
        if (!f.MicroScan_SavePromptData(curve(0), 1, 0, 0, 0, seconds)) return false;
        MicroScan::Maps maps = MicroScan::Maps::Dimensioned(2);
        for (int n = 1; n <= 3; ++n) {
            maps.X(n - 1) = static_cast<qint16>(10 * n);
            if (!f.MicroScan_SaveDecayData(curve(n), n, seconds, maps, n == 3)) return false;
        }
        return true;
    }
};
