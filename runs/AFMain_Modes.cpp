// The New command: the presets kept before it, the chooser, the lamp question, the reset and
// the set-up of the chosen mode; and the hub TDC card's acquisition mode for the TCSPC modes.
#include "AFMain_Modes.h"
#include "AFMain.h"
#include "CDAQCard.h"
#include "ITDCCardRole.h"
#include "CTreeItemStorageIUnknown.h"
#include "FNewMeasurement.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "MeasurementCaptions.h"
#include "Prompt.h"
#include "StatusPanelBar.h"
#include "Tool.h"
#include "ToolBarModel.h"
#include "Vb.h"
#include "VersionInfo.h"
#include "WindowInstruments.h"
#include <QFile>

namespace {

using MDebug::Log;

void InfoPanelVisible(AFMain& w, bool visible) {
    if (w.sbarInfo)
        if (StatusPanel* p = w.sbarInfo->Panel(QStringLiteral("LIFETIME"))) p->SetVisible(visible);
}

// The object, or the absent one of its kind when there is none. The absent objects hold no
// state, so one of each serves every caller.
template <class Absent, class Interface>
Interface* OrAbsent(Interface* object) {
    static Absent absent;
    return object ? object : &absent;
}

// The modes after which the pulsed LED source is already off.
bool InLedOffSet(qint16 mode) {
    switch (mode) {
    case 3: case 6: case 9: case 10: case 12: case 17: case 18: return true;
    default: return false;
    }
}

} // namespace

NewMeasurementRule::Sources ChooserSources(const AFMain& w) {
    NewMeasurementRule::Sources sources;
    sources.Card = w.DAQCard;
    sources.Devices = &Devices(w);
    sources.Celvista = OrAbsent<AbsentCelvista, ICelvista>(Celvista(w));
    sources.Tavorin = &Tavorin(w);
    sources.TempControl = OrAbsent<AbsentTempControl, ITempControl>(TempControl(w));
    sources.Hub = &Hub(w);
    return sources;
}

bool AFMain::SaveTCSPCPresets() {
    const qint16 mode = MGlobals::CurrentMode;
    if ((mode == 1 || mode == 13 || mode == 14) && DAQCard) {
        const QString app = VersionInfo::Title();
        const QString section = QStringLiteral("Settings\\TCSPC");
        MGlobals::SaveSetting(app, section, QStringLiteral("RTPreset"), DAQCard->rtpreset());
        MGlobals::SaveSetting(app, section, QStringLiteral("PeakPreset"), DAQCard->PeakPreset());
    }
    return true;
}

void AFMain::SetTDCNewMeasurementMode() {
    if (ITDCCardRole* tdc = DAQCard ? DAQCard->TDCCard() : nullptr) tdc->SetAcquisitionMode(2);
}

void AFMain::NewMeasurement() {
    namespace MC = MeasurementCaptions;
    const SelectionHooks& h = SelectionProcs;
    Log(QStringLiteral("AFMain.NewMeasurement: selecting new measurement"));
    qint16 outgoing = MGlobals::CurrentMode;

    bool tresClosed = false, microClosed = false;
    if (outgoing == 4 && h.TRES_CloseFile) tresClosed = h.TRES_CloseFile();
    if ((outgoing == 14 || outgoing == 18) && h.MicroScan_CloseFile) microClosed = h.MicroScan_CloseFile();

    InfoPanelVisible(*this, false);

    const auto finish = [this] {
        if (abarMain)
            if (Band* view = abarMain->FindBand(QStringLiteral("mnuView"))) {
                if (Tool* t = view->FindTool(QStringLiteral("Points"))) t->SetChecked(true);
                if (Tool* t = view->FindTool(QStringLiteral("Lines"))) t->SetChecked(false);
            }
    };
    // Cancel: the outgoing measurement stays, its data-set file open again.
    const auto keepOutgoing = [&] {
        if (tresClosed && h.TRES_OpenFile) h.TRES_OpenFile();
        if (microClosed && h.MicroScan_OpenFile) h.MicroScan_OpenFile();
        finish();
    };

    // The chooser, modal: the chosen caption, empty for Cancel.
    QString caption;
    {
        FNewMeasurement chooser(NewMeasurementRule::ReadInputs(ChooserSources(*this)), &MC::IsCaptionBuilt,
                                &fastMCSmode, this);
        Ui::Prompt::Current().ShowModal(chooser);
        if (!chooser.Cancel()) caption = chooser.Selected();
    }
    if (caption.isEmpty()) {
        Log(QStringLiteral("AFMain.NewMeasurement: new measurement cancelled"));
        keepOutgoing();
        return;
    }
    const qint16 chosenMode = MC::ModeOfCaption(caption);
    if (chosenMode != 0 && (!MC::IsModeBuilt(chosenMode) || (chosenMode != 1 && !h.ModeInits.contains(chosenMode)))) {
        Log(QStringLiteral("AFMain.NewMeasurement: measurement not available in this build: ") + caption, MDebug::Warning);
        Ui::Prompt::Current().MsgBox(QStringLiteral("The measurement \"") + caption +
                                         QStringLiteral("\" is not available in this build."),
                                     Ui::Information, QStringLiteral("New Measurement"));
        keepOutgoing();
        return;
    }
    Log(QStringLiteral("AFMain.NewMeasurement: measurement chosen: ") + caption);

    // Lamp handling: lifetime experiments run with the xenon lamp off.
    IQV* qv = QV(*this);
    if (qv && caption != MC::SteadyState) {
        const bool hubTDC = DAQCard && DAQCard->cardType() == DAQCardType::TDC;
        const double tacRange = Hub(*this).GetTACRange();
        const bool phosLamp = LightSource(*this).Source() == QStringLiteral("PhosLamp");
        const bool outgoingMCS = MGlobals::IsMCSMode(outgoing);
        if (qv->XePower()) {
            const int answer = Ui::Prompt::Current().MsgBox(
                QStringLiteral("You are about to enter a Lifetime Acquisition experiment\n"
                               "The Xenon lamp will be turned off.\n"
                               "Do you wish to proceed?"),
                Ui::YesNo | Ui::Question, QStringLiteral("Lamp State"));
            if (answer != Ui::Yes) {
                Log(QStringLiteral("AFMain.NewMeasurement: new measurement cancelled"));
                keepOutgoing();
                return;
            }
            qv->SetXePower(false);
            if (outgoingMCS || (hubTDC && tacRange > 110000.0 && phosLamp)) qv->SetPhosLampIn(true);
            Log(QStringLiteral("AFMain.NewMeasurement: turning off Xe lamp"));
        }
        if (!qv->fBrisquelUSB()) {
            // Later tests override earlier ones; a test that does not apply leaves the mirror.
            int mirror = -1;
            if (outgoingMCS) mirror = 1;
            if (!outgoingMCS && !hubTDC) mirror = 0;
            if (hubTDC && tacRange > 110000.0 && phosLamp) mirror = 1;
            if (hubTDC && tacRange <= 110000.0) mirror = 0;
            if (mirror >= 0) qv->SetPhosLampIn(mirror == 1);
        }
    }

    // The photos of a single-point measurement go only once another mode has been chosen.
    if (outgoing == 13 || outgoing == 17) {
        if (h.KillAllPhotoFiles) h.KillAllPhotoFiles();
        if (TreeItemStore) TreeItemStore->Clear();
        hCurrentItem = 0;
    }

    Log(QStringLiteral("AFMain.NewMeasurement: global init"));
    MeasurementInit();
    Log(QStringLiteral("AFMain.NewMeasurement: specific init"));

    const auto deletePhoto = [this] {
        if (!sCurrentPhotoFile.isEmpty()) {
            QFile::remove(sCurrentPhotoFile);
            sCurrentPhotoFile.clear();
        }
    };
    const auto ledOff = [&] {
        if (!InLedOffSet(outgoing)) TurnOffBrevita();
    };
    const auto runInit = [&](qint16 mode) {
        if (auto it = h.ModeInits.constFind(mode); it != h.ModeInits.constEnd() && *it) (*it)();
    };

    if (caption == MC::Lifetime) {
        InitTCSPC();
        InfoPanelVisible(*this, true);
        SetTDCNewMeasurementMode();
    } else if (caption == MC::Anisotropy) {
        runInit(2);
    } else if (caption == MC::TCSPCSinglePoint || caption == MC::FRAPSinglePoint) {
        deletePhoto();
        MGlobals::CurrentMode = caption == MC::TCSPCSinglePoint ? 13 : 19;
        runInit(MGlobals::CurrentMode);
        SetTDCNewMeasurementMode();
    } else if (caption == MC::TCSPCMapping || caption == MC::TCSPCFLIM) {
        deletePhoto();
        MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\Microscope"), QStringLiteral("MappingMode"),
                              caption == MC::TCSPCMapping ? 0 : 3);
        MGlobals::CurrentMode = 14;
        runInit(14);
    } else if (caption == MC::FastMCSSinglePoint) {
        ledOff();
        deletePhoto();
        MGlobals::CurrentMode = 17;
        runInit(17);
    } else if (caption == MC::FastMCSMapping) {
        ledOff();
        deletePhoto();
        MGlobals::CurrentMode = 18;
        runInit(18);
    } else if (caption == MC::TRES) {
        runInit(4);
    } else if (caption == MC::SteadyState) {
        ledOff();
        runInit(3);
    } else if (caption == MC::TurretScan) {
        runInit(5);
    } else if (caption == MC::MCSLifetime) {
        TurnOffBrevita();
        runInit(6);
        InfoPanelVisible(*this, true);
    } else if (caption == MC::FastMCS) {
        ledOff();
        runInit(10);
    } else if (caption == MC::SequentialTCSPC) {
        runInit(7);
    } else if (caption == MC::MRVScan) {
        runInit(8);
    } else if (caption == MC::GatedSteadyState) {
        TurnOffBrevita();
        runInit(9);
    } else if (caption == MC::TempScan) {
        runInit(11);
    } else if (caption == MC::MCA3MCS) {
        ledOff();
        runInit(12);
        InfoPanelVisible(*this, true);
    } else {
        Log(QStringLiteral("AFMain.NewMeasurement: measurement unknown: ") + caption, MDebug::Warning);
        MGlobals::CurrentMode = 0;
        UpdateStatusBar(QString());
    }
    finish();
}
