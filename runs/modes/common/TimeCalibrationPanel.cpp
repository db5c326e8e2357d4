/*
 * Finds the card's width of one channel and writes a width into the status bar's TCAL panel.
 */
#include "TimeCalibrationPanel.h"
#include "CDAQCard.h"
#include "ITDCCardRole.h"
#include "MGlobalsTables.h"
#include "ModeWindow.h"
#include "TimeCalibration.h"
#include "Vb.h"

float CardNsPerChannel(ModeWindow& context) {
    if (CDAQCard* card = context.Card(); card && card->ActiveCardType() == DAQCardType::TDC) {
        if (ITDCCardRole* role = card->TDCCard())
            if (const double ns = role->NsPerChannel(); ns > 0.0) return static_cast<float>(ns);
        // A TDC card reporting no positive width falls back to the window's present calibration,
        // which may itself be 0.
        return context.PresentTimeCalibration().NsPerChannel;
    }
    const VbArray<float>& table = MGlobals::TCalTable;
    const qint16 i = MGlobals::TACRangeIndex;
    // An undimensioned or empty table, or a range index outside its bounds, gives 0.
    if (!table.IsDimensioned() || table.Count() == 0 || i < table.LBound() || i > table.UBound()) return 0.0f;
    return table(i);
}

void ShowTCalPanel(ModeWindow& context, float nsPerChannel) {
    context.SetStatusPanel(QStringLiteral("TCAL"), QStringLiteral("TCal: ") + Vb::CStr(nsPerChannel) + QStringLiteral("ns/ch"), QString(),
                           false, true);
}
