#pragma once
// The curve operations' state: the Y scale before a normalised view and the corrections
// window's choices and data.
#include "VbArray.h"
#include <QString>
#include <QtGlobal>
#include <functional>
#include <vector>

struct CurveState {
    bool fYLogBeforeNorm = false;   // the Y axis's log state before a normalised/processed view
    // The background rate meters are on: the corrections window pauses them while it is open,
    // and the window's host answers the card from it.
    bool fRatemetersOn = false;
    // Correction choices of the corrections window (set when it closes with OK).
    QString sCorrectedEquation, sSchanCorrectionFile, sRchanCorrectionFile;
    QString sSBlankCorrectionFile, sRBlankCorrectionFile;
    float rSdarkoffset = 0.0f, rRdarkoffset = 0.0f;
    // What the corrections window is given and what it gives back. Every vector is indexed by
    // tree position 1..NbPlots (element 0 unused; position 1, the root, stays empty); the
    // spectra hold their points from element 0 on.
    struct DisplayChannelData {
        qint16 NbPlots = 0;                          // tree keys, root included
        std::vector<bool> PlotValid;
        std::vector<std::vector<double>> SdataIn;    // S counts
        std::vector<std::vector<double>> RdataIn;    // R values
        std::vector<double> WLminIn, WLmaxIn, wlinc; // scan start, stop, increment, nm
        std::vector<double> rDWELLs;                 // dwell
        bool fCancel = true;                         // out: closed without OK
        QString sChannel;                            // out: the chosen display, "" none
        std::vector<std::vector<double>> DataOut;    // out: the processed spectra
    };
};
