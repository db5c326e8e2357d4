// The New command: the presets kept before it, the chooser, the lamp question, the reset and
// the set-up of the chosen mode; and the hub TDC card's acquisition mode for the TCSPC modes.
#include "AFMain_Modes.h"
#include "TresDataSet.h"
#include "AFMain_Tres.h"
#include "AFMain.h"
#include "AFMain_MicroScan.h"
#include "MicroScanDocument.h"
#include "IInstrumentObjects.h"
#include "OculithCall.h"
#include "OculithMap2DView.h"
#include "AFMain_ModeHost.h"
#include "AppPaths.h"
#include "MFile.h"
#include "Mode.h"
#include "ModeTable.h"
#include "CDAQCard.h"
#include "ITDCCardRole.h"
#include "MTDC.h"
#include "MeasurementSetUp.h"
#include "RunGuard.h"
#include "CTreeItemStorageIUnknown.h"
#include "FNewMeasurement.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "Prompt.h"
#include "StatusPanelBar.h"
#include "Tool.h"
#include "ToolBarModel.h"
#include "Vb.h"
#include "VersionInfo.h"
#include "WindowInstruments.h"
#include <QFile>
#include <QFileInfo>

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

} // namespace

NewMeasurementRule::Surroundings ChooserSurroundings(const AFMain& w) {
    NewMeasurementRule::Surroundings sources;
    sources.Card = w.DAQCard;
    sources.Devices = &Devices(w);
    sources.Celvista = OrAbsent<AbsentCelvista, ICelvista>(Celvista(w));
    sources.Tavorin = &Tavorin(w);
    sources.TempControl = OrAbsent<AbsentTempControl, ITempControl>(TempControl(w));
    sources.Hub = &Hub(w);
    return sources;
}

bool AFMain::SaveTCSPCPresets() {
    if (PresentRow(*this).KeepsTCSPCPresets && DAQCard) {
        const QString app = VersionInfo::Title();
        const QString section = QStringLiteral("Settings\\TCSPC");
        const MGlobals::ProgramSettingWrite record;   // the card's presets, kept as they stand, in one write
        MGlobals::OneSettingsWrite presets;
        MGlobals::SaveSetting(app, section, QStringLiteral("RTPreset"), DAQCard->rtpreset());
        MGlobals::SaveSetting(app, section, QStringLiteral("PeakPreset"), DAQCard->PeakPreset());
        presets.End();
    }
    return true;
}

void AFMain::SetTDCNewMeasurementMode() {
    if (ITDCCardRole* tdc = DAQCard ? DAQCard->TDCCard() : nullptr) tdc->SetAcquisitionMode(2);
}

void AFMain::NewMeasurement() {
    // Beside a run, or inside another set-up waiting on the hub, the measurement is not replaced.
    if (RunGuard::IsActive()) {
        Log(QStringLiteral("AFMain.NewMeasurement: another operation is running, no new measurement is set up"),
            MDebug::Warning);
        Ui::Prompt::Current().MsgBox(QStringLiteral("A new measurement cannot be set up while another operation is running."),
                                     Ui::Information, QStringLiteral("New Measurement"));
        return;
    }
    Log(QStringLiteral("AFMain.NewMeasurement: selecting new measurement"));
    qint16 outgoing = PresentRow(*this).Number;

    bool tresClosed = false, microClosed = false;
    const std::optional<MicroScan::Kind> outgoingScan = ModeTable::RowOf(outgoing).ScanFile;
    if (ModeTable::RowOf(outgoing).KeepsTresFile) tresClosed = TresFileOf(*this).TRES_CloseFile();
    if (outgoingScan) microClosed = WindowMicroScan(*this).File.MicroScan_CloseFile();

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
        if (tresClosed) TresFileOf(*this).TRES_OpenFile();
        if (microClosed) WindowMicroScan(*this).File.MicroScan_OpenFile(*outgoingScan);
        finish();
    };

    // The chooser, modal: the chosen caption, empty for Cancel.
    QString caption;
    {
        FNewMeasurement chooser(NewMeasurementRule::ReadInputs(ChooserSurroundings(*this)), ModeTable::ChooserCatalogue(),
                                &fastMCSmode, this);
        Ui::Prompt::Current().ShowModal(chooser);
        if (!chooser.Cancel()) caption = chooser.Selected();
    }
    if (caption.isEmpty()) {
        Log(QStringLiteral("AFMain.NewMeasurement: new measurement cancelled"));
        keepOutgoing();
        return;
    }
    const ModeRow* chosen = ModeTable::FindByCaption(caption);
    if (chosen && !ModeTable::IsModeBuilt(chosen->Number)) {
        Log(QStringLiteral("AFMain.NewMeasurement: measurement not available in this build: ") + caption, MDebug::Warning);
        Ui::Prompt::Current().MsgBox(QStringLiteral("The measurement \"") + caption +
                                         QStringLiteral("\" is not available in this build."),
                                     Ui::Information, QStringLiteral("New Measurement"));
        keepOutgoing();
        return;
    }
    Log(QStringLiteral("AFMain.NewMeasurement: measurement chosen: ") + caption);
    // From here the set-up waits on the hub with the event loop running.
    MeasurementSetUp settingUp;

    // Lamp handling: lifetime experiments run with the xenon lamp off; a mode whose New keeps
    // the lamp (steady state) leaves it and the mirror as they are.
    IQV* qv = QV(*this);
    if (qv && !(chosen && chosen->NewKeepsLamp)) {
        const bool hubTDC = DAQCard && DAQCard->cardType() == DAQCardType::TDC;
        const bool longRange = MTDC::IsMCSRange(TimeRangeNs(*this));
        const bool phosLamp = LightSource(*this).Source() == QStringLiteral("PhosLamp");
        if (outgoing == 0) outgoing = PresentRow(*this).Number;   // no mode before: the present one
        const bool outgoingMCS = ModeTable::RowOf(outgoing).IsMCS();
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
            if (outgoingMCS || (hubTDC && longRange && phosLamp)) qv->SetPhosLampIn(true);
            Log(QStringLiteral("AFMain.NewMeasurement: turning off Xe lamp"));
        }
        if (!qv->fBrisquelUSB()) {
            // Later tests override earlier ones; a test that does not apply leaves the mirror.
            int mirror = -1;
            if (outgoingMCS) mirror = 1;
            if (!outgoingMCS && !hubTDC) mirror = 0;
            if (hubTDC && longRange && phosLamp) mirror = 1;
            if (hubTDC && !longRange) mirror = 0;
            if (mirror >= 0) qv->SetPhosLampIn(mirror == 1);
        }
    }

    // A map's windows (its photo with the positions, its 3-D and 2-D maps) go with it: the new
    // measurement does not open under the last one's.
    if (outgoingScan) {
        if (Oculith* lib = Instruments ? Instruments->MicroscopeLibrary() : nullptr) {
            try {
                OculithCall([&] { lib->CloseMaps(); });
            } catch (const AppError& e) {
                Log(QStringLiteral("AFMain.NewMeasurement: the maps could not be closed: ") + e.Description, MDebug::Warning);
            }
        }
        if (std::unique_ptr<OculithMap2DView>& map2D = WindowMicroScan(*this).objMap2D) map2D->Close();
    }

    // The photos of a single-point measurement go only once another mode has been chosen.
    if (ModeTable::RowOf(outgoing).KeepsPointPhotos) {
        WindowMicroScan(*this).KillAllPhotoFiles();
        if (TreeItemStore) TreeItemStore->Clear();
        hCurrentItem = 0;
    }

    Log(QStringLiteral("AFMain.NewMeasurement: global init"));
    MeasurementInit();
    Log(QStringLiteral("AFMain.NewMeasurement: specific init"));

    if (chosen) {
        // The mode's set-up (the presets it keeps, the LED it switches off) is one write of the
        // settings, as a step of a run is; a box or a wizard on the way writes what was set
        // before it.
        MGlobals::OneSettingsWrite setUp;
        // The pulsed LED goes off for the modes that do not use it, and a new microscope
        // measurement does not inherit the last one's photo.
        const ModeRow::NewLedOff led = chosen->NewSwitchesLedOff;
        if (led == ModeRow::NewLedOff::Always ||
            (led == ModeRow::NewLedOff::UnlessAlreadyOff && !ModeTable::RowOf(outgoing).LedOff()))
            TurnOffBrevita();
        if (chosen->NewDeletesPhoto() && !sCurrentPhotoFile.isEmpty()) {
            if (!AppPaths::IsInProgramFolder(sCurrentPhotoFile))
                Log(QStringLiteral("AFMain.NewMeasurement: photo ") + sCurrentPhotoFile +
                    QStringLiteral(" is outside the program's folder and is not deleted"));
            else if (QFileInfo::exists(sCurrentPhotoFile) && !MFile::KillUserFile(sCurrentPhotoFile))
                Log(QStringLiteral("AFMain.NewMeasurement: could not delete the photo ") + sCurrentPhotoFile, MDebug::Warning);
            sCurrentPhotoFile.clear();
        }
        // The chosen mode becomes the present one before its own set-up runs.
        const std::shared_ptr<Mode> mode = MakeActiveMode(*this, chosen->Number);
        mode->Init(caption, outgoing);
        setUp.End();
    } else {
        Log(QStringLiteral("AFMain.NewMeasurement: measurement unknown: ") + caption, MDebug::Warning);
        ClearActiveMode(*this);
        UpdateStatusBar(QString());
    }
    settingUp.End();
    // The commands greyed for the run guard come back.
    if (abarMain) abarMain->Refresh();
    finish();
}
