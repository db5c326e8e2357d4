// screenshot <name> <out.png> | --list
// Renders a window or dialog of the program offscreen and saves it as a PNG, so anyone can see
// what the program shows without a display. Names come from ScreenshotRegistry; "main" is the
// main window and "menu.<band>" one of its menus.
// With QT_QPA_PLATFORM=xcb on a display (Xvfb) it takes the screen's pixels of the window
// instead, so what OpenGL draws (the mapping window's 3-D surfaces) shows too.
#include "AFMain.h"
#include "AFMain_ModeHost.h"
#include "ICelvista.h"
#include "IInstrumentObjects.h"
#include "IDevices.h"
#include "IQV.h"
#include "ITavorin.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "MRegistryUtil.h"
#include "MeasurementTree.h"
#include "Mode.h"
#include "ModeTable.h"
#include "Oculith3DMaps.h"
#include "OculithPhotoView.h"
#include "OculithWindows.h"
#include "SimOculith.h"
#include "AnisotropyScreenshot.h"
#include "TresScreenshot.h"
#include "MappingScreenshot.h"
#include "FFastMappingProgress.h"
#include "TresShots.h"
#include "TresScanMode.h"
#include "FInstructions.h"
#include "CorrectedScanShot.h"
#include "GraphScreenshots.h"
#include "MainWindowHost.h"
#include "ScreenshotRegistry.h"
#include "FRQConfig.h"
#include "StatusPanelBar.h"
#include "ToolBarBinding.h"
#include "ToolBarModel.h"
#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QFont>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QHelpEvent>
#include <QPixmap>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTextStream>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>
#include <memory>
#include <optional>

namespace {

void Settle(int ms);

// The main window as it looks right after start-up with no measurement chosen yet.
AFMain* NewMainWindow() {
    auto* w = new AFMain;
    w->SetCaption(QString());
    auto* root = new QTreeWidgetItem(w->tvMain, QStringList{QStringLiteral("No Measurement")});
    root->setIcon(0, w->IconPicture(QStringLiteral("PLOT")));
    w->tvMain->setIconSize(QSize(16, 16));
    if (StatusPanel* p = w->sbarMain->Panel(1)) p->SetIcon(w->IconPicture(QStringLiteral("HIGREENLED")));
    return w;
}

// The real load after the configuration file in KESTROVA_SHOT_CONFIG (if any) is read.
// extraConfig (if any) is read after it, before the window loads.
AFMain* LoadConfigured(const QString& extraConfig = QString()) {
    const QString config = qEnvironmentVariable("KESTROVA_SHOT_CONFIG");
    if (!config.isEmpty()) MRegistryUtil::LoadRegFile(config);
    if (!extraConfig.isEmpty()) MRegistryUtil::LoadRegFile(extraConfig);
    // The spectrometer's configuration chooser cannot be cancelled: its first configuration is taken.
    QTimer chooseOptics;
    chooseOptics.setInterval(50);
    QObject::connect(&chooseOptics, &QTimer::timeout, [] {
        if (auto* chooser = qobject_cast<FRQConfig*>(QApplication::activeModalWidget())) {
            // On a display without a window manager the list gets no focus, so nothing picks a
            // row by itself: without this the instrument would start with no monochromators.
            if (chooser->ConfigList()->currentRow() < 0) chooser->ConfigList()->setCurrentRow(0);
            chooser->ButtonClick(0);
        }
    });
    chooseOptics.start();
    AFMain* w = MainWindowHost::LoadForScreenshot();
    chooseOptics.stop();
    return w;
}

// KESTROVA_SHOT_LASER_ON: the laser's output is switched on (the light of a FRAP or a TRES scan).
void SwitchLaserOnIfAsked(AFMain& w) {
    if (qEnvironmentVariableIsSet("KESTROVA_SHOT_LASER_ON") && w.Instruments)
        if (ITavorin* laser = w.Instruments->Tavorin(); laser && laser->fConnected()) laser->SetPower(true);
}

// The instructions a TRES measurement shows when it is chosen, with their own text.
const bool kTresInstructions = ScreenshotRegistry::Register(QStringLiteral("FInstructions"), []() -> QWidget* {
    auto* w = new FInstructions;
    w->setWindowTitle(QStringLiteral("Instructions"));
    w->SetInstructions(TresScanMode::InstructionsText());
    return w;
});

// "main" runs the real load (the simulated card when no card is configured).
const bool kMain = ScreenshotRegistry::Register(QStringLiteral("main"), []() -> QWidget* {
    return MainWindowHost::LoadForScreenshot();
});

// An anisotropy measurement on the simulated sample with its r(t) computed and shown.
const bool kMainAnisotropy = ScreenshotRegistry::Register(QStringLiteral("main.anisotropy"), []() -> QWidget* {
    AFMain* w = MainWindowHost::LoadForScreenshot();
    AnisotropyScreenshot::ShowComputedAnisotropy(*w);
    return w;
});

// A TRES scan of three wavelengths on the loaded instrument, ended and shown as sets.
const bool kMainTres = ScreenshotRegistry::Register(QStringLiteral("main.tres"), []() -> QWidget* {
    // KESTROVA_SHOT_CONFIG: the instrument to scan on (SimulatedTRES.reg shows the sample's shift).
    AFMain* w = LoadConfigured();
    SwitchLaserOnIfAsked(*w);
    TresScreenshot::ScanThreeWavelengths(*w);
    if (QWidget* view = TresScreenshot::Tres3DView(*w)) view->hide();   // it would stand over the graph
    return w;
});

// The TRES 3-D view as the scan left it: a surface of every decay over wavelength and channel.
// Needs OpenGL: run under Xvfb with QT_QPA_PLATFORM=xcb.
const bool kMainTres3D = ScreenshotRegistry::Register(QStringLiteral("main.tres.3d"), []() -> QWidget* {
    AFMain* w = LoadConfigured();
    SwitchLaserOnIfAsked(*w);
    TresScreenshot::ScanThreeWavelengths(*w);
    QWidget* view = TresScreenshot::Tres3DView(*w);
    return view ? view : w;   // the window (kept alive as the view's owner) shows why there is none
});

// After the scan, one slice over channels KESTROVA_SHOT_SLICE ("first,last", 100,300 unless
// set) through the slice command: the graph shows the slice's spectrum.
const bool kMainTresSlice = ScreenshotRegistry::Register(QStringLiteral("main.tres.slice"), []() -> QWidget* {
    AFMain* w = LoadConfigured();
    SwitchLaserOnIfAsked(*w);
    TresScreenshot::ScanThreeWavelengths(*w);
    const QStringList range = qEnvironmentVariable("KESTROVA_SHOT_SLICE", QStringLiteral("100,300")).split(QLatin1Char(','));
    const int first = range.value(0).toInt();
    const int last = range.value(1).toInt();
    TresScreenshot::SliceChannels(*w, first, last);
    if (QWidget* view = TresScreenshot::Tres3DView(*w)) view->hide();
    return w;
});

// The 3-D view after the scan, zoomed with the main graph to the decays (KESTROVA_SHOT_TRES_ZOOM)
// and then turned by a mouse drag on its surface: the view before the drag goes to
// KESTROVA_SHOT_DURING, the camera's angles before and after are printed. Needs OpenGL (Xvfb).
const bool kMainTresRotate = ScreenshotRegistry::Register(QStringLiteral("main.tres.rotate"), []() -> QWidget* {
    AFMain* w = LoadConfigured();
    SwitchLaserOnIfAsked(*w);
    TresScreenshot::ScanThreeWavelengths(*w);
    TresShots::ZoomToDecays(*w);
    QWidget* view = TresShots::RotateByDrag(*w, qEnvironmentVariable("KESTROVA_SHOT_DURING"));
    return view ? view : w;
});

// After the scan: slices cut (KESTROVA_SHOT_SLICES), exported as text (KESTROVA_SHOT_SLICE_TEXT),
// Save, and the data set (KESTROVA_SHOT_TRES_FILE) opened again through Open: the window shows
// the reopened set with its slices. The 3-D view is moved out of the picture.
const bool kMainTresSaved = ScreenshotRegistry::Register(QStringLiteral("main.tres.saved"), []() -> QWidget* {
    AFMain* w = LoadConfigured();
    SwitchLaserOnIfAsked(*w);
    TresScreenshot::ScanThreeWavelengths(*w);
    TresShots::ZoomToDecays(*w);
    TresShots::SliceExportSaveAndOpen(*w);
    if (QWidget* view = TresScreenshot::Tres3DView(*w)) view->hide();
    return w;
});

// A point-by-point map of the simulated slide under the simulated microscope, 6 x 5 points of
// 1 s (KESTROVA_SHOT_CONFIG: an instrument whose card counts the slide where the stage stands,
// SimulatedPCA3.reg, with KESTROVA_SHOT_CAL): the 2-D lifetime map over the photo the scan's tree opens, and the main
// window with the scan's tree.
// Without a hub the TAC has no calibration: KESTROVA_SHOT_CAL names the calibration file
// (SimulatedPCA3.cal) the lifetimes are converted with.
void CalibrateIfAsked(AFMain& w) {
    QString cal = qEnvironmentVariable("KESTROVA_SHOT_CAL");
    if (cal.isEmpty()) return;
    w.ReadCalFile(cal, false);
    MGlobals::TACRangeIndex = 1;
}
const bool kMainMicroscopeMap = ScreenshotRegistry::Register(QStringLiteral("main.microscope.map"), []() -> QWidget* {
    AFMain* w = LoadConfigured();
    CalibrateIfAsked(*w);
    MappingScreenshot::MapSlide(*w, 6, 5);
    QWidget* map = MappingScreenshot::Map2DView(*w);
    return map ? map : w;   // the window (kept alive as the view's owner) shows why there is none
});
const bool kMainMicroscopeMapped = ScreenshotRegistry::Register(QStringLiteral("main.microscope.mapped"), []() -> QWidget* {
    AFMain* w = LoadConfigured();
    CalibrateIfAsked(*w);
    MappingScreenshot::MapSlide(*w, 6, 5);
    return w;
});

// The same with every band and menu shown (the runs show the mode-specific ones).
const bool kMainAllBands = ScreenshotRegistry::Register(QStringLiteral("main.allbands"), [] {
    AFMain* w = NewMainWindow();
    for (Band* band : w->abarMain->AllBands()) band->SetVisible(true);
    for (Tool* title : w->abarMain->Bands(QStringLiteral("mnuMain")).Tools()) title->SetVisible(true);
    for (const char* key : {"TEMP", "THERMO", "MCSMODE", "DEADTIME"})
        w->sbarMain->Panel(QString::fromUtf8(key))->SetVisible(true);
    return w;
});

// Sets the mode up on the loaded instrument as its chooser would: false when the mode is not
// built. Every box of the set-up and the run is answered OK from here on.
bool SetUpMode(AFMain* w, qint16 mode) {
    const ModeRow* row = ModeTable::Find(mode);
    if (!row || !ModeTable::IsModeBuilt(mode)) return false;
    // What the chooser would have found: the fast card in use.
    const auto present = [](const char* key) {
        return MGlobals::GetSettingBool(QStringLiteral("Settings"), QString::fromLatin1(key), false);
    };
    w->fastMCSmode = present("P7886Present") ? 1 : present("P7888Present") ? 3 : present("P7887Present") ? 2 : 0;
    w->MeasurementInit();
    // Answered from the set-up on: a mode's set-up may ask first (the TRES wizard).
    auto* answer = new QTimer(w);
    answer->setInterval(100);
    QObject::connect(answer, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->accept();
    });
    answer->start();
    MakeActiveMode(*w, mode)->Init(row->Captions().value(0), 0);
    // KESTROVA_SHOT_LASER_ON: the laser's output is switched on first (the light of a FRAP).
    SwitchLaserOnIfAsked(*w);
    return true;
}

// A measurement running on the simulated instrument: the configuration file in
// KESTROVA_SHOT_CONFIG is loaded first, the mode KESTROVA_SHOT_MODE (a number) is set up and
// started; after KESTROVA_SHOT_RUN_MS (4000) the window is saved to KESTROVA_SHOT_DURING while
// the run goes on, then Stop ends it. The picture is of the stopped measurement (or of the
// one KESTROVA_SHOT_NEXT_MODE sets up after it). Every box the run shows is answered OK.
// KESTROVA_SHOT_LASER_ON switches the laser's output on first.
const bool kMainRun = ScreenshotRegistry::Register(QStringLiteral("main.run"), []() -> QWidget* {
    AFMain* w = LoadConfigured();
    const qint16 mode = static_cast<qint16>(qEnvironmentVariableIntValue("KESTROVA_SHOT_MODE"));
    if (!SetUpMode(w, mode)) return w;
    // Before the tool's first look at the window: the run holds the event loop until it ends.
    const int runMs = qEnvironmentVariableIsSet("KESTROVA_SHOT_RUN_MS") ? qEnvironmentVariableIntValue("KESTROVA_SHOT_RUN_MS") : 4000;
    QTimer::singleShot(0, w, [w, runMs] {
        w->DispatchTool(QStringLiteral("Start"));
        // KESTROVA_SHOT_NEXT_MODE: once the stopped run has ended (its boxes answered), the next
        // measurement is set up as New does, its LIFETIME panel hidden first; the picture shows
        // what it starts from.
        const qint16 next = static_cast<qint16>(qEnvironmentVariableIntValue("KESTROVA_SHOT_NEXT_MODE"));
        if (next == 0) return;
        Settle(runMs + 2000);
        if (StatusPanel* p = w->sbarInfo->Panel(QStringLiteral("LIFETIME"))) p->SetVisible(false);
        SetUpMode(w, next);
    });
    QTimer::singleShot(runMs, w, [w] {
        const QString during = qEnvironmentVariable("KESTROVA_SHOT_DURING");
        if (!during.isEmpty()) w->grab().save(during, "PNG");
        w->DispatchTool(QStringLiteral("Stop"));
    });
    return w;
});

// A steady-state scan on the instrument of KESTROVA_SHOT_CONFIG (SimulatedCounterBoard.reg), with
// the spectrometer optics added (the dark offset is measured through them), of 300 to 420 nm by
// 10 nm at 0.2 s, run to its end and corrected in the corrections window as a scientist would: a correction file
// (the program's own text export of a curve rising from 1 to 3 over the scan) typed in for S and
// applied, the dark offset measured on the counter board and applied to S, Sc chosen, OK. The
// corrections window is saved to KESTROVA_SHOT_DURING (if set) before OK.
const bool kMainSSCorrected = ScreenshotRegistry::Register(QStringLiteral("main.ss.corrected"), []() -> QWidget* {
    AFMain* w = LoadConfigured(CorrectedScanShot::SpectrometerAndScanConfig());
    if (!SetUpMode(w, MGlobals::EMode::SteadyState)) return w;
    QTimer::singleShot(0, w, [w] {
        w->DispatchTool(QStringLiteral("Start"));   // returns when the scan has ended
        CorrectedScanShot::CorrectRecordedSpectrum(*w, qEnvironmentVariable("KESTROVA_SHOT_DURING"));
    });
    return w;
});

// Lets the program run for `ms` (card events, the library's queued events).
void RunFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A left click on the measurement tree's node of `key`, as the tree hands it to the mode.
void ClickNode(AFMain& w, const char* key) {
    const qint32 h = w.TreeModel ? w.TreeModel->HandleByKey(QString::fromLatin1(key)) : 0;
    if (!h) return;
    w.TreeModel->SetSelected(h);
    ActiveMode(w)->ItemClick(h, false);
}

// The light on (the laser's output, the shutter open), the decay item counted for
// KESTROVA_SHOT_RUN_MS (3000), stopped, and shown again as a click on it shows it.
void CountIntoTheDecay(AFMain& w) {
    if (w.Instruments) {
        if (ITavorin* laser = w.Instruments->Tavorin(); laser && laser->fConnected()) laser->SetPower(true);
        if (IQV* qv = w.Instruments->QV()) qv->SetShutter(EShutter::ShutterOpen);
    }
    ClickNode(w, "Plot-2");
    w.DispatchTool(QStringLiteral("Start"));
    RunFor(qEnvironmentVariableIsSet("KESTROVA_SHOT_RUN_MS") ? qEnvironmentVariableIntValue("KESTROVA_SHOT_RUN_MS") : 3000);
    w.DispatchTool(QStringLiteral("Stop"));
    RunFor(300);
    ClickNode(w, "ROOT");
    ClickNode(w, "Plot-2");
}

// The microscope's point-of-interest window, open after a click on "Select point of interest".
OculithPhotoView* PointOfInterestWindow(AFMain& w) {
    auto* sim = w.Instruments ? dynamic_cast<SimOculith*>(w.Instruments->MicroscopeLibrary()) : nullptr;
    return sim && sim->Windows() ? sim->Windows()->PointOfInterest() : nullptr;
}

// A photo of the slide from the camera, then "Select point of interest" clicked: the window
// waits for the click on the point to measure.
AFMain* OpenPointOfInterest() {
    AFMain* w = LoadConfigured();
    if (!SetUpMode(w, MGlobals::EMode::MicroTCSPCSingle)) return w;
    w->show();
    if (Oculith* lib = w->Instruments ? w->Instruments->MicroscopeLibrary() : nullptr) lib->CameraWindow();
    RunFor(100);
    ClickNode(*w, "Micro");
    RunFor(300);
    return w;
}

// TCSPC at one microscope point as a scientist measures it on the instrument of
// KESTROVA_SHOT_CONFIG (SimulatedMicroscope.reg): the point of interest clicked on the photo
// (a cell right of the pinhole, camera pixel (1000, 600)), then the decay counted in the
// laser's light.
AFMain* MeasureMicroscopePoint() {
    AFMain* w = OpenPointOfInterest();
    if (OculithPhotoView* point = PointOfInterestWindow(*w)) {
        const QPointF at = point->WindowPointOf(QPointF(1000.0, 600.0));
        QMouseEvent press(QEvent::MouseButtonPress, at, point->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(point, &press);
        RunFor(300);
    }
    CountIntoTheDecay(*w);
    return w;
}

const bool kMainMicro13Point = ScreenshotRegistry::Register(QStringLiteral("main.micro13.point"), []() -> QWidget* {
    return OpenPointOfInterest();
});

// A lifetime measurement as a scientist makes it on the instrument of KESTROVA_SHOT_CONFIG
// (SimulatedInstrument.reg): the light on, a decay counted for KESTROVA_SHOT_RUN_MS (3000),
// stopped and shown with its lifetime estimate in the information bar. The window is maximised:
// QT_QPA_PLATFORM=offscreen:configfile=<file> with a screen 804 pixels wide in the file gives
// the smallest window (800), one of 1010 the design width (1006).
const bool kMainLifetime = ScreenshotRegistry::Register(QStringLiteral("main.lifetime"), []() -> QWidget* {
    AFMain* w = LoadConfigured();
    if (!SetUpMode(w, MGlobals::EMode::TCSPC)) return w;
    w->show();
    CountIntoTheDecay(*w);
    RunFor(100);
    return w;
});

const bool kMainMicro13 = ScreenshotRegistry::Register(QStringLiteral("main.micro13"), []() -> QWidget* {
    return MeasureMicroscopePoint();
});

// The same, then the photo node clicked: the microscope's photo window with the point marked.
const bool kMainMicro13Photo = ScreenshotRegistry::Register(QStringLiteral("main.micro13.photo"), []() -> QWidget* {
    AFMain* w = MeasureMicroscopePoint();
    ClickNode(*w, "Photo-1");
    auto* sim = w->Instruments ? dynamic_cast<SimOculith*>(w->Instruments->MicroscopeLibrary()) : nullptr;
    QWidget* photo = sim && sim->Windows() ? sim->Windows()->Photo() : nullptr;
    return photo ? photo : w;
});

// A FLIM map of the simulated slide: the row-scan mapping run of an 8 x 6 grid on the hub TDC
// card of KESTROVA_SHOT_CONFIG (SimulatedInstrument.reg), ended, and its 2-D lifetime map over
// the photo ("main.microscope.flim.tree": the main window with the file's tree). KESTROVA_SHOT_LASER_ON
// switches the laser's output on first (without light the slide gives only background).
const bool kMainMapFlim2D = ScreenshotRegistry::Register(QStringLiteral("main.microscope.flim"), []() -> QWidget* {
    AFMain* w = LoadConfigured();
    SwitchLaserOnIfAsked(*w);
    MappingScreenshot::MapSlide(*w, 8, 6, MappingScreenshot::Kind::RowByRow);
    QWidget* view = MappingScreenshot::Map2DView(*w);
    return view ? view : w;
});
const bool kMainMapFlim = ScreenshotRegistry::Register(QStringLiteral("main.microscope.flim.tree"), []() -> QWidget* {
    AFMain* w = LoadConfigured();
    SwitchLaserOnIfAsked(*w);
    MappingScreenshot::MapSlide(*w, 8, 6, MappingScreenshot::Kind::RowByRow);
    return w;
});

// The FLIM run's "Mapping progress - Count rate" window as it stands during the row scan of the
// simulated slide: KESTROVA_SHOT_GRID gives the grid ("8x8", the default; "64x64"), and
// KESTROVA_SHOT_AT the decays done when it is taken (0: as it opens, before any data; by
// default one row, once the maps have drawn it). On a display (Xvfb) the picture is the
// screen's, so the 3-D surfaces show.
const bool kMainMapFlimProgress = ScreenshotRegistry::Register(QStringLiteral("main.microscope.flim.progress"), []() -> QWidget* {
    AFMain* w = LoadConfigured();
    SwitchLaserOnIfAsked(*w);
    int columns = 8, rows = 8;
    if (const QStringList grid = qEnvironmentVariable("KESTROVA_SHOT_GRID").split(QLatin1Char('x')); grid.size() == 2) {
        columns = std::max(2, grid[0].toInt());
        rows = std::max(1, grid[1].toInt());
    }
    const int at = qEnvironmentVariableIsSet("KESTROVA_SHOT_AT") ? qEnvironmentVariableIntValue("KESTROVA_SHOT_AT") : columns;
    auto shot = std::make_shared<QPixmap>();
    QTimer watch;
    watch.setInterval(100);
    QObject::connect(&watch, &QTimer::timeout, [&watch, shot, at] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* progress = qobject_cast<FFastMappingProgress*>(top);
            if (!progress || !progress->isVisible() || progress->ProgressBar()->maximum() == 100) continue;
            if (progress->ProgressBar()->value() < at || (at > 0 && progress->MapShown().empty())) continue;
            watch.stop();
            // Drawn once more before it is taken.
            Settle(600);
            const bool onDisplay = QGuiApplication::platformName() == QLatin1String("xcb");
            *shot = onDisplay ? progress->screen()->grabWindow(progress->winId()) : progress->grab();
            return;
        }
    });
    watch.start();
    MappingScreenshot::MapSlide(*w, columns, rows, MappingScreenshot::Kind::RowByRow);
    watch.stop();
    if (shot->isNull()) return w;
    auto* picture = new QLabel;
    picture->setPixmap(*shot);
    picture->resize(shot->size());
    return picture;
});

// The Raman video window as the hardware tree's "Video" opens it on the instrument of
// KESTROVA_SHOT_CONFIG (SimulatedRaman.reg), beside the main window (KESTROVA_SHOT_SCREEN
// shows both).
const bool kMainRamanVideo = ScreenshotRegistry::Register(QStringLiteral("main.raman.video"), []() -> QWidget* {
    AFMain* w = LoadConfigured();
    w->show();
    Settle(100);
    if (ICelvista* raman = w->Instruments ? w->Instruments->Celvista() : nullptr) raman->ShowVideo(true);
    return w;
});

// The loaded window (KESTROVA_SHOT_CONFIG, else the simulated card alone) with its greyed
// commands saying why: the File menu open with the pointer on Save As (the status bar shows its
// reason) and the tip of the SAFE Balancer button of the Pan And Zoom toolbar. The menu and the
// tip are windows of their own, so the picture puts them over the window where they stand.
// KESTROVA_SHOT_MENU_ENTRY names the File menu's entry pointed at instead of Save As (its tip shows
// too). KESTROVA_SHOT_MODE (a number) sets that measurement up first, and KESTROVA_SHOT_TIP names the
// greyed button shown instead (the pointer then rests on it, so the status bar shows its reason
// and the File menu stays closed); a measurement tree greyed with a tip shows that tip too.
const bool kMainGreyed = ScreenshotRegistry::Register(QStringLiteral("main.greyed"), []() -> QWidget* {
    AFMain* w = LoadConfigured();
    const qint16 mode = static_cast<qint16>(qEnvironmentVariableIntValue("KESTROVA_SHOT_MODE"));
    if (mode) SetUpMode(w, mode);
    const QString tipKey = qEnvironmentVariableIsSet("KESTROVA_SHOT_TIP") ? qEnvironmentVariable("KESTROVA_SHOT_TIP")
                                                                            : QStringLiteral("bStarTrek");
    const bool ownTool = qEnvironmentVariableIsSet("KESTROVA_SHOT_TIP");
    // Wide enough for the status bar to show a whole reason, as on a usual desktop.
    w->setWindowState(Qt::WindowNoState);
    w->resize(1280, 720);
    w->show();
    Settle(100);
    QPixmap shot = w->grab();
    QPainter painter(&shot);
    const auto overlay = [&](QWidget* popup, std::optional<QPoint> at = std::nullopt) {
        if (popup && popup->isVisible()) painter.drawPixmap(at.value_or(w->mapFromGlobal(popup->pos())), popup->grab());
    };
    const auto showTip = [&](QWidget* over, const QPoint& local, const QString& text) {
        QToolTip::showText(over->mapToGlobal(local), text, over);
        Settle(100);
        // Below the pointer, where a tip shows on a screen wider than the offscreen one.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->inherits("QTipLabel")) overlay(top, over->mapTo(w, local + QPoint(0, 4)));
        QToolTip::hideText();
        Settle(50);
    };
    if (w->tvMain && !w->tvMain->isEnabled() && !w->tvMain->toolTip().isEmpty())
        showTip(w->tvMain, QPoint(w->tvMain->width() / 4, w->tvMain->height() / 2), w->tvMain->toolTip());
    // The tip first: the menu closes the tips that are up when it opens.
    QToolButton* button = nullptr;
    QAction* action = w->abarBinding->Action(tipKey);
    if (action)
        for (QToolBar* bar : w->findChildren<QToolBar*>())
            if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(action)); b && b->isVisible()) button = b;
    if (button) {
        showTip(button, QPoint(button->width() / 2, button->height()), action->toolTip());
        if (ownTool) {
            // The pointer on the button: the status bar says why it is greyed.
            if (Tool* tool = w->abarMain->FindTool(tipKey)) w->abarMain_MouseEnter(tool);
            Settle(50);
            painter.drawPixmap(w->sbarMain->mapTo(w, QPoint(0, 0)), w->sbarMain->grab());
        }
    }
    QMenu* file = ownTool ? nullptr : w->abarBinding->Menu(QStringLiteral("mnuFile"));
    if (file) {
        const QRect title = w->menuBar()->actionGeometry(file->menuAction());
        file->popup(w->menuBar()->mapToGlobal(title.bottomLeft()));
        Settle(100);
        const QString entry = qEnvironmentVariableIsSet("KESTROVA_SHOT_MENU_ENTRY") ? qEnvironmentVariable("KESTROVA_SHOT_MENU_ENTRY")
                                                                                    : QStringLiteral("SaveAs");
        const QPoint at = file->actionGeometry(w->abarBinding->Action(entry)).center();
        QMouseEvent move(QEvent::MouseMove, at, file->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(file, &move);
        Settle(50);
        // The status bar now says why the entry is greyed.
        painter.drawPixmap(w->sbarMain->mapTo(w, QPoint(0, 0)), w->sbarMain->grab());
        overlay(file);
        // The pointer rests on it: the menu's tip says why as well.
        QHelpEvent ask(QEvent::ToolTip, at, file->mapToGlobal(at));
        QApplication::sendEvent(file, &ask);
        Settle(100);
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->inherits("QTipLabel") && top->isVisible())
                overlay(top, w->mapFromGlobal(file->mapToGlobal(at + QPoint(0, 12))));
    }
    painter.end();
    auto* picture = new QLabel;
    picture->setPixmap(shot);
    picture->resize(shot.size());
    return picture;
});

// Every menu and context menu of the main window ("menu.mnuFile", "menu.mnuTree", ...).
// The two menus of a click on the tree's empty area hold only commands that the mode shows
// right before it pops them up; they are shown here as a Lifetime (outside SAFE mode) and a
// steady-state measurement fill them.
const bool kMenus = [] {
    static const char* const bands[] = {"mnuFile", "mnuEdit", "mnuView", "mnuAcquire", "mnuRatemeters",
                                        "mnuTools", "mnuHelp", "mnuDiag", "mnuTree", "mnuTCSPCNew", "mnuNewSS"};
    static const std::pair<const char*, QStringList> shownByMode[] = {
        {"mnuTCSPCNew", {QStringLiteral("TCSPCPrompt"), QStringLiteral("TCSPCDecay")}},
        {"mnuNewSS", {QStringLiteral("NewSS")}},
    };
    for (const char* band : bands) {
        const QString name = QString::fromUtf8(band);
        ScreenshotRegistry::Register(QStringLiteral("menu.") + name, [name]() -> QWidget* {
            AFMain* w = NewMainWindow();  // kept alive with the menu it owns
            for (const auto& [popup, keys] : shownByMode) {
                if (name != QLatin1String(popup)) continue;
                for (const QString& key : keys)
                    if (Tool* tool = w->abarMain->Bands(name).FindTool(key)) tool->SetVisible(true);
                w->abarMain->Refresh();
            }
            return w->abarBinding->Menu(name);
        });
    }
    return true;
}();

// The offscreen platform reports every window-manager request it cannot honour; none of that
// matters for a picture.
void QuietMessages(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    if (msg.startsWith(QStringLiteral("This plugin does not support")) || msg.contains(QStringLiteral("XDG_RUNTIME_DIR")))
        return;
    QTextStream(stderr) << msg << "\n";
}

void Settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QuietMessages);
    // Screenshots never touch the user's program folder or settings unless asked to.
    std::unique_ptr<QTemporaryDir> home;
    if (qEnvironmentVariableIsEmpty("KESTROVA_HOME")) {
        home = std::make_unique<QTemporaryDir>();
        qputenv("KESTROVA_HOME", home->path().toLocal8Bit());
        if (qEnvironmentVariableIsEmpty("KESTROVA_REGISTRY"))
            qputenv("KESTROVA_REGISTRY", (home->path() + QStringLiteral("/registry")).toLocal8Bit());
    }
    QApplication app(argc, argv);
    RegisterGraphScreenshots();
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));

    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = QApplication::arguments().mid(1);
    if (args.size() == 1 && args.at(0) == QStringLiteral("--list")) {
        for (const QString& name : ScreenshotRegistry::Names()) out << name << "\n";
        return 0;
    }
    if (args.size() != 2) {
        err << "usage: screenshot <name> <out.png>\n       screenshot --list\n";
        return 2;
    }
    QWidget* w = ScreenshotRegistry::Create(args.at(0));
    if (!w) {
        err << "screenshot: unknown name \"" << args.at(0) << "\" (see screenshot --list)\n";
        return 2;
    }
    if (auto* menu = qobject_cast<QMenu*>(w)) {
        menu->popup(QPoint(0, 0));
    } else {
        if (!w->testAttribute(Qt::WA_Resized)) w->adjustSize();
        w->show();
    }
    Settle(150);
    // On a real display (Xvfb) the screen's own pixels hold what OpenGL drew into embedded
    // windows (the 3-D surfaces), which a widget grab leaves blank.
    const bool onDisplay = QGuiApplication::platformName() == QLatin1String("xcb") && !qobject_cast<QMenu*>(w);
    if (onDisplay) Settle(850);
    // KESTROVA_SHOT_SCREEN: the whole screen, with the windows a run opens beside the main one.
    const bool wholeScreen = onDisplay && qEnvironmentVariableIsSet("KESTROVA_SHOT_SCREEN");
    const QPixmap shot = onDisplay ? w->screen()->grabWindow(wholeScreen ? 0 : w->winId()) : w->grab();
    if (shot.isNull() || !shot.save(args.at(1), "PNG")) {
        err << "screenshot: could not write " << args.at(1) << "\n";
        return 1;
    }
    out << args.at(1) << " (" << shot.width() << "x" << shot.height() << ")\n";
    return 0;
}
