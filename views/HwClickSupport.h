#pragma once
// Shared by the hardware-tree click files: the instrument objects, the step runner that skips
// a failing step, caption and image writes that find their node again by key, the input box
// of the preset nodes and the "not in this build" box.
#include "AFMain.h"
#include "AppError.h"
#include "HardwareTreeModel.h"
#include "IInstrumentObjects.h"
#include "MDebug.h"
#include <QString>
#include <optional>

class ICelvista;
class IDevices;
class IKVHub;
class ILightSource;
class IQV;
class ITavorin;

namespace HwClick {

inline IKVHub* Hub(AFMain& w) { return w.Instruments ? w.Instruments->KVHub() : nullptr; }
inline IDevices* Devices(AFMain& w) { return w.Instruments ? w.Instruments->Devices() : nullptr; }
inline ITavorin* Tavorin(AFMain& w) { return w.Instruments ? w.Instruments->Tavorin() : nullptr; }
inline IQV* QV(AFMain& w) { return w.Instruments ? w.Instruments->QV() : nullptr; }
inline ICelvista* Celvista(AFMain& w) { return w.Instruments ? w.Instruments->Celvista() : nullptr; }
inline ILightSource* LightSource(AFMain& w) { return w.Instruments ? w.Instruments->LightSource() : nullptr; }

inline void Log(const QString& text, int level = MDebug::Information) { MDebug::LogMessage(text, level); }

// Runs one step of a click. A step that raises the program's error is logged and skipped, and
// the click goes on with its next step.
template <typename Fn>
void Step(Fn&& fn) {
    try {
        fn();
    } catch (const AppError& e) {
        Log(QStringLiteral("AFMain.tvHardware_NodeClick: step skipped, error %1 (%2): %3")
                .arg(e.Number)
                .arg(e.Source, e.Description),
            MDebug::Warning);
    }
}

// Caption and image of a node, looked up by key at the moment of writing (a dialog or a move
// may have rebuilt the tree meanwhile); a node that is gone is left alone.
void SetText(AFMain& w, const QString& key, const QString& text);
void SetImage(AFMain& w, const QString& key, const QString& image);

// The input box of the setting nodes: nullopt for an empty answer or Cancel, otherwise the
// answer's leading number (text that is no number gives 0).
std::optional<double> AskNumber(const QString& prompt, const QString& title, const QString& defaultText);
// A number as a Long / Integer: out of the type's range gives 0, else rounded halves to even.
qint32 AsLong(double v);
qint16 AsInteger(double v);

// The action of a setting node's key (upper case). The acquisition and light-source keys are
// handled in AFMain_HardwareClicks.cpp, the optics, Raman and microscope keys by
// RunOpticsNodeAction (AFMain_HardwareClicksOptics.cpp), which answers False for a key it
// does not know.
void RunHardwareNodeAction(AFMain& w, const QString& nodeKey);
bool RunOpticsNodeAction(AFMain& w, const QString& key);
void ClickDetectorBias(AFMain& w);   // QVSCD
void ClickXenonLamp(AFMain& w);      // QVXE

// "<what> is not available in this build." (information box).
void NotAvailable(const QString& what);

// Image mode (0) or time-resolved mode (1) of a microscope-equipped Raman system; nothing
// otherwise.
void SetMicroscopeMode(AFMain& w, qint32 mode);

} // namespace HwClick
