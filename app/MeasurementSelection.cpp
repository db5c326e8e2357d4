// The window's measurement-selection hooks, answered by the host's objects. What the objects
// of this build cannot answer stays unset, which the procedures take as "not there".
#include "MeasurementSelection.h"
#include "AFMain.h"
#include "AppError.h"
#include "HardwareTreeModel.h"
#include "FNewMeasurement.h"
#include "ICelvista.h"
#include "IDevices.h"
#include "IKVHub.h"
#include "ILightSource.h"
#include "IQV.h"
#include "ITavorin.h"
#include "ITempControl.h"
#include "MainWindowHost.h"
#include "MeasurementCaptions.h"
#include "NewMeasurementRule.h"
#include "Prompt.h"

namespace {

// The object, or the absent one of its kind when there is none. The absent objects hold no
// state, so one of each serves every caller.
template <class Absent, class Interface>
Interface* OrAbsent(Interface* object) {
    static Absent absent;
    return object ? object : &absent;
}

} // namespace

NewMeasurementRule::Sources ChooserSources(const MainWindowHost& host) {
    NewMeasurementRule::Sources sources;
    sources.Card = host.DAQCard();
    sources.Devices = OrAbsent<AbsentDevices>(host.Devices());
    sources.Celvista = OrAbsent<AbsentCelvista>(host.Celvista());
    sources.Tavorin = OrAbsent<AbsentTavorin>(host.Tavorin());
    sources.TempControl = OrAbsent<AbsentTempControl>(host.TempControl());
    sources.Hub = OrAbsent<AbsentKVHub>(host.KVHub());
    return sources;
}

void ConnectMeasurementSelection(MainWindowHost& host) {
    AFMain& w = host.Window();
    AFMain::SelectionHooks& s = w.SelectionProcs;

    s.ChooseMeasurement = [&host, &w]() -> QString {
        const NewMeasurementRule::Inputs inputs = NewMeasurementRule::ReadInputs(ChooserSources(host));
        FNewMeasurement chooser(inputs, &MeasurementCaptions::IsCaptionBuilt, &w.fastMCSmode, &w);
        Ui::Prompt::Current().ShowModal(chooser);
        return chooser.Cancel() ? QString() : chooser.Selected();
    };

    s.HubPresent = [&host] { return host.KVHub() && host.KVHub()->HubPresent(); };
    s.HubValid = [&host] { return host.KVHub() && host.KVHub()->HubValid(); };
    s.BVPowerOn = [&host] { return host.KVHub() && host.KVHub()->BVPowerOn(); };
    s.GetTACRangeStr = [&host] { return host.KVHub() ? host.KVHub()->GetTACRangeStr() : QString(); };
    s.NsDelay = [&host] { return host.KVHub() ? host.KVHub()->NsDelay() : 0; };
    s.DisplayStatusMessage = [&host](const QString& line) {
        if (host.KVHub()) host.KVHub()->DisplayStatusMessage(line);
    };
    s.XePower = [&host] { return host.QV() && host.QV()->XePower(); };
    s.SetXePower = [&host](bool on) {
        if (host.QV()) host.QV()->SetXePower(on);
    };
    s.SetPhosLampIn = [&host](bool in) {
        if (host.QV()) host.QV()->SetPhosLampIn(in);
    };
    s.LightSource = [&host] { return host.LightSource() ? host.LightSource()->Source() : QString(); };
    s.TACPresent = [&host] { return host.KVHub() && host.KVHub()->TACPresent(); };
    s.GetTACRange = [&host] { return host.KVHub() ? host.KVHub()->GetTACRange() : 0.0; };
    s.QVExists = [&host] { return host.QV() != nullptr; };
    s.fBrisquelUSB = [&host] { return host.QV() && host.QV()->fBrisquelUSB(); };
    s.TavorinConnected = [&host] { return host.Tavorin() && host.Tavorin()->fConnected(); };
    s.InitHardwareTree = [&host](qint32 mode) {
        if (host.Procedures.InitHardwareTree) host.Procedures.InitHardwareTree(mode);
    };
    s.UpdateHardwareTree = [&host] {
        if (host.Procedures.UpdateHardwareTree) host.Procedures.UpdateHardwareTree();
    };
    s.ReverseX = [&host] { return host.fReverseX; };

    host.Procedures.NewMeasurement = [&w] { w.NewMeasurement(); };
    // Hardware tree: the window's own procedures.
    host.Procedures.InitHardwareTree = [&w](qint32 mode) { w.InitHardwareTree(mode); };
    host.Procedures.UpdateHardwareTree = [&w] { w.UpdateHardwareTree(); };
    s.RemoveNodeGroup = [&w](const QString& key) { w.RemoveNodeGroup(key); };
    s.AddHardwareNode = [&w](const QString& parent, const QString& key, const QString& text, const QString& image) {
        try {
            w.HardwareTree().Add(parent, key, text, image);
            return true;
        } catch (const AppError&) {
            return false;   // the key exists already, or its group does not
        }
    };
    s.InitBiasAmp = [&w] { w.InitBiasAmp(); };
    s.TurnOffBrevita = [&w] { w.TurnOffBrevita(); };
    host.Procedures.UpdateTCalValue = [&w] { w.UpdateTCalValue(); };
}

void DisconnectMeasurementSelection(MainWindowHost& host) {
    host.Window().SelectionProcs = AFMain::SelectionHooks{};
}
