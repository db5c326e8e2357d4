#pragma once
// Until the window's TRES document is part of this build: the run's prompt and decay nodes,
// and a log line for the document's views the run hands over to.
#include <QtGlobal>

class AFMain;

namespace TresScanHost {
qint32 AddPromptItem(AFMain& w, qint32 n);
qint32 AddDecayItem(AFMain& w, qint32 n, qint16 wavelength);
void NotBuilt(const char* procedure);
}
