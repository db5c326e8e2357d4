/*
 * Hands out the window's one TRES data-set file, made on first call.
 */
#include "AFMain_TresFile.h"
#include "AFMain.h"
#include "TresDataSet.h"

TresDataSet& TresFileOf(AFMain& w) {
    if (!w.TRESFile) w.TRESFile = std::make_shared<TresDataSet>();
    return *w.TRESFile;
}
