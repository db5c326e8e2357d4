#pragma once
// Shared by the hardware-tree click files: the instrument objects (WindowInstruments.h), the
// step runner that skips a failing step, caption and image writes that find their node again by key, the input box
// of the preset nodes and the "not in this build" box.
#include "AFMain.h"
#include "AppError.h"
#include "HardwareTreeModel.h"
#include "MDebug.h"
#include "WindowInstruments.h"
#include <QString>
#include <exception>
#include <optional>

namespace HwClick {

using MDebug::Log;

// Runs one step of a click. A step that fails (the program's error, or any other exception a
// device or dialog lets out) is logged and skipped, and the click goes on with its next step.
// True when the step ran through.
template <typename Fn>
bool Step(Fn&& fn) {
    try {
        fn();
        return true;
    } catch (const AppError& e) {
        Log(QStringLiteral("AFMain.tvHardware_NodeClick: step skipped, error %1 (%2): %3")
                .arg(e.Number)
                .arg(e.Source, e.Description),
            MDebug::Warning);
    } catch (const std::exception& e) {
        Log(QStringLiteral("AFMain.tvHardware_NodeClick: step skipped: ") + QString::fromLocal8Bit(e.what()),
            MDebug::Warning);
    }
    return false;
}

// A value read from a device as one step: the fallback when the read fails.
template <typename T, typename Fn>
T Read(Fn&& fn, T fallback) {
    T value = fallback;
    Step([&] { value = fn(); });
    return value;
}

// Caption and image of a node, looked up by key at the moment of writing (a dialog or a move
// may have rebuilt the tree meanwhile); a node that is gone is left alone.
void SetText(AFMain& w, const QString& key, const QString& text);
void SetImage(AFMain& w, const QString& key, const QString& image);

// The input box of the setting nodes: nullopt for an empty answer or Cancel, otherwise a whole
// number from min to max (the number check refuses anything else with the range and asks
// again, so "abc" is never 0 and 96 never 95).
std::optional<double> AskNumber(const QString& prompt, const QString& title, const QString& defaultText, double min, double max,
                                 const QString& unit);
// The input box of the preset nodes: an answer that does not start with a number is refused
// with a warning and the box asked again (a preset of 0 means "no preset", so taking "abc" as 0
// would silently switch the preset off); the number is then limited by node and card type.
std::optional<double> AskPreset(const QString& prompt, const QString& title, const QString& defaultText);
// True when the text (blanks ignored) starts with a number as Val reads it.
bool StartsWithNumber(const QString& text);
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

// Makes the bar usable again after the microscope's point selection: the menu bar and the
// toolbars as a whole are enabled; each tool keeps its own enabled state.
void EnableBar(AFMain& w);

// Image mode (0) or time-resolved mode (1) of a microscope-equipped Raman system; nothing
// otherwise.
void SetMicroscopeMode(AFMain& w, qint32 mode);

} // namespace HwClick
