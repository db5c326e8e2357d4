/*
 * Builds the Video tool window around the RamanControl's display view and runs its camera and
 * spectrum loops inside the start buttons' click handlers. Each loop polls the control through
 * waitUntil with a time-out and processes events while it waits. Clicks, closing and even the
 * window's destruction can therefore happen in the middle of a loop. Stop requests, the running
 * flag and Gone live in a LoopFlags object held by shared_ptr, so a loop reads them from its own
 * copy and can leave without touching a destroyed window. m_filling marks the times the window
 * writes instrument state into its options, so their handlers skip sending it back.
 */
#include "FOstrine_video.h"
#include "AppError.h"
#include "CCelvista.h"
#include "CCelvistaSupport.h"
#include "CheckedSpinBox.h"
#include "IDevices.h"
#include "MDebug.h"
#include "Prompt.h"
#include "RamanControl.h"
#include "Vb.h"
#include "WaitUntil.h"
#include "WindowPlacement.h"
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <cmath>

using MDebug::Log;
using CelvistaSupport::ErrorText;

namespace {

QRadioButton* VideoOption(QGroupBox* frame, const QString& text, int x, int width = 80) {
    auto* o = new QRadioButton(text, frame);
    o->setGeometry(x, 18, width, 20);
    return o;
}

// The errors of the control end the loop or action they came from.
AppError VideoControlError(const RamanControlError& e) { return AppError(CCelvista::ErrControl, QStringLiteral("PLSActiveX"), e.Text()); }

} // namespace

FOstrine_video::FOstrine_video(CCelvista& link, std::shared_ptr<RamanControl> control, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_link(link),
      m_control(std::move(control)),
      m_flags(std::make_shared<LoopFlags>()) {
    setObjectName(QStringLiteral("FOstrine_video"));
    setWindowTitle(QStringLiteral("Video"));
    Log(QStringLiteral("FOstrine_video.Form_Load: Start loading"));

    m_startVideo = new QPushButton(VideoCaption(false), this);
    m_startVideo->setObjectName(QStringLiteral("StartVideoBtn"));
    m_startVideo->setGeometry(8, 8, 110, 30);
    m_startSpec = new QPushButton(SpectrumCaption(false), this);
    m_startSpec->setObjectName(QStringLiteral("StartSpecBtn"));
    m_startSpec->setGeometry(126, 8, 110, 30);
    m_lblAccu = new QLabel(QStringLiteral("Accumulation time (s):"), this);
    m_lblAccu->setObjectName(QStringLiteral("LblAccu"));
    m_lblAccu->setGeometry(252, 13, 140, 20);
    m_accTime = new DecimalSpinBox(this);
    m_accTime->setObjectName(QStringLiteral("CWAccTime"));
    // The accumulation time is shown with one decimal and runs from 0.1 s to 3600 s. SpectrumLoop
    // reads it before each spectrum.
    m_accTime->setRange(0.1, 3600.0);
    m_accTime->setDecimals(1);
    m_accTime->setValue(1.0);
    m_accTime->setGeometry(396, 11, 90, 24);

    m_fraCamera = new QGroupBox(QStringLiteral("Camera"), this);
    m_fraCamera->setObjectName(QStringLiteral("fraCamera"));
    m_fraCamera->setGeometry(252, 0, 295, 42);
    // Index 0 (top camera) starts checked, matching m_cameraCode 1, which optCamera_Click assigns
    // to index 0.
    m_optCamera[0] = VideoOption(m_fraCamera, QStringLiteral("Top camera"), 10, 115);
    m_optCamera[1] = VideoOption(m_fraCamera, QStringLiteral("Internal camera"), 135, 150);
    m_optCamera[0]->setChecked(true);
    // The camera frame covers the same place as the accumulation label and box; Refresh shows one
    // or the other according to fVideoOnly.
    m_fraCamera->hide();

    if (m_control) m_view = m_control->CreateView(this);
    // With no control, or no view from it, an empty widget takes its place, so m_view is non-null
    // from here on and the loops' show and hide calls need no check.
    if (!m_view) m_view = new QWidget(this);
    m_view->setGeometry(8, 46, 539, 411);
    m_view->hide();

    m_fraMivantis = new QWidget(this);
    m_fraMivantis->setObjectName(QStringLiteral("fraMivantisControls"));
    m_fraMivantis->setGeometry(8, 462, 539, 150);
    m_lblWhiteLamp = new QLabel(QStringLiteral("Internal white light"), m_fraMivantis);
    m_lblWhiteLamp->setGeometry(0, 8, 140, 20);
    m_whiteLamp = new QSlider(Qt::Horizontal, m_fraMivantis);
    m_whiteLamp->setObjectName(QStringLiteral("CWWhiteLamp"));
    m_whiteLamp->setRange(0, 100);
    m_whiteLamp->setTickPosition(QSlider::TicksBelow);
    m_whiteLamp->setTickInterval(10);
    m_whiteLamp->setGeometry(150, 4, 380, 30);
    m_fraVideoBS = new QGroupBox(QStringLiteral("Video B/S"), m_fraMivantis);
    m_fraVideoBS->setGeometry(0, 44, 180, 46);
    m_optVideoBS[0] = VideoOption(m_fraVideoBS, QStringLiteral("Off"), 10);
    m_optVideoBS[1] = VideoOption(m_fraVideoBS, QStringLiteral("On"), 90);
    // The beam splitter and trino frames stay hidden, yet Refresh and VideoLoop still check their
    // options.
    m_fraVideoBS->hide();
    m_fraTrino = new QGroupBox(QStringLiteral("Laser mirror"), m_fraMivantis);
    m_fraTrino->setGeometry(190, 44, 180, 46);
    m_optTrino[0] = VideoOption(m_fraTrino, QStringLiteral("Off"), 10);
    m_optTrino[1] = VideoOption(m_fraTrino, QStringLiteral("On"), 90);
    m_fraTrino->hide();

    m_cmdClose = new QPushButton(QStringLiteral("&Close"), this);
    m_cmdClose->setObjectName(QStringLiteral("cmdClose"));
    m_cmdClose->hide();

    connect(m_startVideo, &QPushButton::clicked, this, [this] { StartVideoBtn_Click(); });
    connect(m_startSpec, &QPushButton::clicked, this, [this] { StartSpecBtn_Click(); });
    for (int i = 0; i < 2; ++i) {
        // setChecked does not emit clicked, so the camera choice needs no m_filling check.
        connect(m_optCamera[i], &QRadioButton::clicked, this, [this, i] { optCamera_Click(i); });
        connect(m_optTrino[i], &QRadioButton::toggled, this, [this, i](bool on) {
            // The option index is sent as the position: Off 0, On 1.
            if (on && !m_filling) Guarded(QStringLiteral("optTrino_Click"), [&] { m_link.SetTrinoPos(i); });
        });
        connect(m_optVideoBS[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on && !m_filling) Guarded(QStringLiteral("optVideoBS_Click"), [&] { m_link.SetVideoBS(i); });
        });
    }
    connect(m_whiteLamp, &QSlider::valueChanged, this, [this](int v) {
        if (!m_filling) Guarded(QStringLiteral("CWWhiteLamp_PointerValueChanged"), [&] { m_link.SetWhiteLampPos(v); });
    });
    connect(m_cmdClose, &QPushButton::clicked, this, [this] { Unload(); });

    m_cameraCode = 1;
    const bool microscope = m_link.RamanType() == 1;
    // The white-lamp, beam splitter and trino controls apply only when RamanType is 1. The
    // starting height follows that rule until Refresh sets it from HasWhiteLamp at each showing.
    m_fraMivantis->setVisible(microscope);
    setFixedSize(FormWidth, microscope ? TallHeight : ShortHeight);
    Log(QStringLiteral("FOstrine_video.Form_Load: OK"));
}

FOstrine_video::~FOstrine_video() {
    // A loop still running (the window went from inside it) ends without touching the window.
    m_flags->Gone = true;
    // A waiting loop's predicate returns false once these are set, and waitUntil is also given
    // them as its stop flag.
    m_flags->StopVideo = true;
    m_flags->StopSpectrum = true;
}

QDoubleSpinBox* FOstrine_video::CWAccTime() const { return m_accTime; }

bool FOstrine_video::VideoRunning() const { return m_flags->VideoRunning; }

void FOstrine_video::Report(const QString& where, const AppError& e) {
    // The message reads "FOstrine_video.<where>: " plus the error text. It is logged as critical
    // and then shown in a message box.
    const QString text = QStringLiteral("FOstrine_video.") + where + QStringLiteral(": ") + ErrorText(e);
    Log(text, MDebug::Critical);
    Ui::Prompt::Current().MsgBox(text, Ui::Critical, QStringLiteral("Video"));
}

// A RamanControlError becomes an AppError with code ErrControl before it is reported; other
// exceptions reach the caller.
template <class F>
void FOstrine_video::Guarded(const QString& where, F action) {
    try {
        action();
    } catch (const AppError& e) {
        Report(where, e);
    } catch (const RamanControlError& e) {
        Report(where, VideoControlError(e));
    }
}

void FOstrine_video::ShowInFront() {
    // Placed when first shown, not when loaded (the link loads it hidden at start-up, before
    // the main window has its place): below the main window's bars and beside its trees, so
    // that Start, Stop and the hardware tree's Raman nodes stay in reach while the video runs.
    if (!m_placed) {
        WindowPlacement::PlaceBelowMainBars(*this, parentWidget(), 0);
        m_placed = true;
    }
    // Going from hidden to shown raises showEvent, which reruns Refresh.
    show();
    raise();
    activateWindow();
}

// ---------------------------------------------------------------- drawing in front

void FOstrine_video::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Refresh();
}

void FOstrine_video::Refresh() {
    // fVideoOnly swaps the spectrum controls for the camera frame in the same place.
    m_startSpec->setVisible(!fVideoOnly);
    m_lblAccu->setVisible(!fVideoOnly);
    m_accTime->setVisible(!fVideoOnly);
    m_fraCamera->setVisible(fVideoOnly);
    // m_filling stays set through the reads, so checking options and moving the slider do not send
    // the same values back to the link.
    const bool filling = std::exchange(m_filling, true);
    Guarded(QStringLiteral("Form_Paint"), [&] {
        const bool lamp = m_link.HasWhiteLamp();
        // The height is 620 with the white-lamp slide and 533 without it; the width is always 555.
        setFixedSize(FormWidth, lamp ? TallHeight : ShortHeight);
        m_whiteLamp->setVisible(lamp);
        m_lblWhiteLamp->setVisible(lamp);
        // Each showing sets the trino position to 1 before a microscope's options are read back.
        m_link.SetTrinoPos(1);
        if (m_link.RamanType() == 1) {
            m_optTrino[m_link.TrinoPos() == 1 ? 1 : 0]->setChecked(true);
            m_optVideoBS[m_link.VideoBS() == 1 ? 1 : 0]->setChecked(true);
            if (lamp) m_whiteLamp->setValue(static_cast<int>(std::lround(m_link.WhiteLampPos())));
        }
    });
    m_filling = filling;
}

// ---------------------------------------------------------------- buttons

void FOstrine_video::optCamera_Click(int index) { m_cameraCode = index == 0 ? 1 : 0; }

void FOstrine_video::StartVideoBtn_Click() {
    // The caption holds the state: while it reads "Stop &video", a click stops the loop instead of
    // starting one.
    if (m_startVideo->text() == VideoCaption(true)) {
        StopCamera();
        return;
    }
    m_startSpec->setEnabled(false);
    m_startVideo->setEnabled(false);
    m_lblAccu->setEnabled(false);
    m_accTime->setEnabled(false);
    m_fraCamera->setEnabled(false);
    // This copy of the flags survives if the window is destroyed inside VideoLoop. Once Gone is
    // set, no member is touched.
    const std::shared_ptr<LoopFlags> flags = m_flags;
    try {
        VideoLoop();
    } catch (const AppError& e) {
        if (flags->Gone) return;
        Report(QStringLiteral("StartVideoBtn_Click"), e);
        // StopCamera re-enables the controls disabled above.
        StopCamera();
    }
}

void FOstrine_video::StartSpecBtn_Click() {
    if (m_startSpec->text() == SpectrumCaption(true)) {
        StopSpectrum();
        return;
    }
    // The caption is set before the loop, so a click during it, which arrives through the loop's
    // event processing, takes the stop branch.
    m_startSpec->setText(SpectrumCaption(true));
    m_startVideo->setEnabled(false);
    const std::shared_ptr<LoopFlags> flags = m_flags;
    try {
        SpectrumLoop();
    } catch (const AppError& e) {
        if (flags->Gone) return;
        Report(QStringLiteral("StartSpecBtn_Click"), e);
        StopSpectrum();
        // The detector shutter is closed however the spectra end.
        Guarded(QStringLiteral("StartSpecBtn_Click"), [&] { m_link.SetShutter(EShutter::ShutterClosed); });
    }
}

// This only requests the stop; the running loop's end step stops the camera and hides the view.
// Clearing VideoRunning here lets a new VideoLoop pass its running check.
void FOstrine_video::StopCamera() {
    m_flags->StopVideo = true;
    m_flags->VideoRunning = false;
    m_startVideo->setText(VideoCaption(false));
    m_optCamera[0]->setEnabled(true);
    m_optCamera[1]->setEnabled(true);
    m_startSpec->setEnabled(true);
    m_lblAccu->setEnabled(true);
    m_accTime->setEnabled(true);
    m_fraCamera->setEnabled(true);
    m_startVideo->setEnabled(true);
}

void FOstrine_video::StopSpectrum() {
    m_flags->StopSpectrum = true;
    // Unlike StopCamera, this hides the view at once. SpectrumLoop closes the shutter when it ends
    // by a stop.
    m_view->hide();
    m_startSpec->setText(SpectrumCaption(false));
    m_startVideo->setEnabled(true);
}

// ---------------------------------------------------------------- loops

void FOstrine_video::VideoLoop() {
    // Local shared_ptr copies keep the flags and the control alive if the window is destroyed
    // during processEvents or the wait.
    const std::shared_ptr<LoopFlags> flags = m_flags;
    const std::shared_ptr<RamanControl> control = m_control;
    if (!control) throw AppError(CCelvista::ErrControl, QStringLiteral("FOstrine_video"), QStringLiteral("The Raman instrument control is not available"));
    // Only RamanType 1 takes the camera choice; code 1 is the top camera.
    if (m_link.RamanType() == 1) m_link.SetActiveCamera(m_cameraCode);
    flags->StopSpectrum = true;
    // This lets a running spectrum loop see its stop request. The window may be destroyed
    // meanwhile, hence the Gone check.
    QCoreApplication::processEvents();
    if (flags->Gone) return;
    flags->StopVideo = false;
    m_lastPicture = 0;
    m_lastSpectrum = 0;
    // If a loop is already running, this call returns. StopVideo was cleared just above, so the
    // running loop carries on.
    if (flags->VideoRunning) return;
    flags->VideoRunning = true;
    m_view->show();
    try {
        // A failing start is thrown as AppError before atEnd exists, so VideoRunning stays true
        // until StartVideoBtn_Click's StopCamera clears it.
        control->Video(RamanControl::VideoStart);
    } catch (const RamanControlError& e) {
        throw VideoControlError(e);
    }
    m_startVideo->setText(VideoCaption(true));
    m_optCamera[0]->setEnabled(false);
    m_optCamera[1]->setEnabled(false);
    m_startVideo->setEnabled(true);
    if (m_link.RamanType() == 1) {
        // The option "On" chosen, which moves the beam splitter in.
        const bool filling = std::exchange(m_filling, true);
        // The option is checked under m_filling so its toggled handler skips SetVideoBS; the call
        // below sends the value once.
        m_optVideoBS[1]->setChecked(true);
        m_filling = filling;
        m_link.SetVideoBS(1);
    }
    // The camera is stopped and the display hidden however the loop ends.
    struct StopVideoAtEnd {
        const std::shared_ptr<LoopFlags>& Flags;
        const std::shared_ptr<RamanControl>& Control;
        QWidget* View;
        // This runs on every exit: a stop, a time-out or a thrown error. atEnd is declared after
        // flags and control, so it is destroyed before them and its references stay valid. The
        // view is hidden only while the window, its parent, still exists.
        ~StopVideoAtEnd() {
            try {
                Control->Video(RamanControl::VideoStop);
            } catch (const RamanControlError&) {
                // Stopping a camera that fails leaves nothing to do.
            }
            if (!Flags->Gone) View->hide();
            Flags->StopVideo = false;
            Flags->VideoRunning = false;
        }
    } atEnd{flags, control, m_view};
    const qint64 timeout = m_link.WaitLimits().FrameMs;
    while (!flags->StopVideo) {
        qint32 picture = 0;
        // Errors inside the predicate leave through waitUntil as AppError; a positive number means
        // a picture is ready.
        const WaitResult r = waitUntil(
            [&] {
                if (flags->StopVideo) return false;
                try {
                    picture = control->Video(RamanControl::VideoNextPicture);
                } catch (const RamanControlError& e) {
                    throw VideoControlError(e);
                }
                return picture > 0;
            },
            &flags->StopVideo, timeout);
        if (r == WaitResult::Stopped) break;
        // The message gives whole seconds by integer division: a FrameMs of 2500 reads "2 s".
        if (r == WaitResult::TimedOut)
            throw AppError(CCelvista::ErrTimedOut, QStringLiteral("FOstrine_video"),
                           QStringLiteral("The camera sent no picture within ") + Vb::CStr(timeout / 1000) + QStringLiteral(" s"));
        m_lastPicture = picture;
        QVariant extra;
        try {
            control->Display(picture, RamanControl::DisplayPicture, extra);
        } catch (const RamanControlError& e) {
            throw VideoControlError(e);
        }
    }
}

void FOstrine_video::SpectrumLoop() {
    const std::shared_ptr<LoopFlags> flags = m_flags;
    const std::shared_ptr<RamanControl> control = m_control;
    if (!control) throw AppError(CCelvista::ErrControl, QStringLiteral("FOstrine_video"), QStringLiteral("The Raman instrument control is not available"));
    // This asks a running video loop to stop, and the processEvents below lets it see the request
    // before spectra start.
    flags->StopVideo = true;
    QCoreApplication::processEvents();
    if (flags->Gone) return;
    flags->StopSpectrum = false;
    m_startSpec->setText(SpectrumCaption(true));
    m_view->show();
    m_lastPicture = 0;
    m_lastSpectrum = 0;
    while (!flags->StopSpectrum) {
        // The value is read on each pass, so a changed accumulation time applies from the next
        // spectrum.
        const double seconds = m_accTime->value();
        try {
            control->Acquire(15, seconds, 1, 0, 0);
        } catch (const RamanControlError& e) {
            throw VideoControlError(e);
        }
        qint32 id = 0;
        // The limit is the accumulation time in milliseconds, rounded up, plus SpectrumExtraMs.
        // For example, 1.5 s with an extra 3000 ms gives 4500 ms, reported as "4 s".
        const qint64 timeout = static_cast<qint64>(std::ceil(seconds * 1000.0)) + m_link.WaitLimits().SpectrumExtraMs;
        const WaitResult r = waitUntil(
            [&] {
                if (flags->StopSpectrum) return false;
                try {
                    id = control->SpectrumReady();
                } catch (const RamanControlError& e) {
                    throw VideoControlError(e);
                }
                return id > 0;
            },
            &flags->StopSpectrum, timeout);
        // Gone is checked before any member is used, because the window may have been destroyed
        // during the wait.
        if (flags->Gone) return;
        if (r == WaitResult::TimedOut)
            throw AppError(CCelvista::ErrTimedOut, QStringLiteral("FOstrine_video"),
                           QStringLiteral("The spectrum did not arrive within ") + Vb::CStr(timeout / 1000) + QStringLiteral(" s"));
        // A stop during the wait leaves id at 0.
        if (id <= 0) break;   // stopped before the spectrum was ready
        m_lastSpectrum = id;
        QVariant extra;
        try {
            control->Display(id, RamanControl::DisplaySpectrum, extra);
        } catch (const RamanControlError& e) {
            throw VideoControlError(e);
        }
    }
    // This is reached only when the loop ends by a stop request. An error goes to
    // StartSpecBtn_Click instead, which closes the shutter there; a Gone return skips both.
    m_link.SetShutter(EShutter::ShutterClosed);
    m_link.UpdateHardwareTree();
}

// ---------------------------------------------------------------- closing

bool FOstrine_video::ClosingSteps() {
    // The camera is stopped directly, with errors only logged, and then all flags end both loops.
    // StopCamera restores the buttons, and only a non-microscope system gets StopSpectrum's view
    // and caption reset. A microscope returns to mode 0 instead. The result is the link's
    // FinalClose.
    Log(QStringLiteral("FOstrine_video.Form_Unload: start unloading"));
    if (m_control) {
        try {
            m_control->Video(RamanControl::VideoStop);
        } catch (const RamanControlError& e) {
            Log(QStringLiteral("FOstrine_video.Form_Unload: ") + ErrorText(VideoControlError(e)), MDebug::Critical);
        }
    }
    Log(QStringLiteral("FOstrine_video.Form_Unload: video stopped"));
    m_flags->StopVideo = true;
    m_flags->StopSpectrum = true;
    m_flags->VideoRunning = false;
    Log(QStringLiteral("FOstrine_video.Form_Unload: StopcurrentCamera - update display"));
    StopCamera();
    const bool microscope = m_link.RamanType() == 1;
    if (!microscope) {
        Log(QStringLiteral("FOstrine_video.Form_Unload: StopcurrentSpectrum - update display"));
        StopSpectrum();
    }
    const bool finalClose = m_link.FinalClose();
    Log(QStringLiteral("FOstrine_video.Form_Unload: finalClose is ") + Vb::CStr(finalClose));
    if (microscope) Guarded(QStringLiteral("Form_Unload"), [&] { m_link.SetMicroscopeMode(0); });
    Log(QStringLiteral("FOstrine_video.Form_Unload: OK"));
    return finalClose;
}

QString FOstrine_video::VideoCaption(bool running) {
    // StartVideoBtn_Click compares the button text with this string, so the caption doubles as
    // loop state; the '&' marks the shortcut letter.
    return running ? QStringLiteral("Stop &video") : QStringLiteral("Start &video");
}

QString FOstrine_video::SpectrumCaption(bool running) {
    return running ? QStringLiteral("Stop &spectrum") : QStringLiteral("Start &spectrum");
}

void FOstrine_video::keyPressEvent(QKeyEvent* event) {
    // Only a plain Escape closes the window; with a modifier the key goes to QWidget.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FOstrine_video::closeEvent(QCloseEvent* event) {
    // Only hidden while the program runs: the control and the link's motor access stay.
    m_unloaded = ClosingSteps();
    // Accepting the event lets the window close; m_unloaded records whether this was the final
    // close.
    event->accept();
}

void FOstrine_video::Unload() {
    // Runs the same steps as the close box, then hides the window without a close event.
    m_unloaded = ClosingSteps();
    hide();
}
