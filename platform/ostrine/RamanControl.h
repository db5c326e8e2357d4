#pragma once
// The maker's control for its Raman instruments as the program sees it: one control object sits
// (hidden) on the Raman video window; the Raman link drives every motor through it and the
// window shows camera pictures and spectra in its display area. Motors are named by text
// ("Spectro", "Grating", "Slit", "Hole", "Filter", "Laser", "Polarizer2", "Microscope",
// "FiberEntrance", "LaserShutter", "DetectorShutter", "WhiteLamp", "VSource", "SystTemp0",
// "SystTemp1"). A call the instrument refuses, or a link that fails, raises RamanControlError
// the way the component raises an error to its caller.
//
// Order of use: a move returns a command number at once and is followed by busy questions
// until the answer is 0 (the last command number of any move serves for the all-motors
// question); pictures are taken one by one between video start and stop; a spectrum is
// acquired, then asked for until it has an identifier, then displayed.
#include <QString>
#include <QVariant>
#include <QtGlobal>
#include <stdexcept>

class QWidget;

class RamanControlError : public std::runtime_error {
public:
    RamanControlError(qint32 number, const QString& text) : std::runtime_error(text.toStdString()), Number(number) {}
    QString Text() const { return QString::fromStdString(what()); }
    qint32 Number;
};

class RamanControl {
public:
    // Read items: the current value, the current grating index (motor "Grating"), the current
    // position index, the number of positions, then value (10 + i) and name (20 + i) of position i.
    enum Item : qint32 { ItemValue = 0, ItemGratingIndex = 1, ItemPositionIndex = 2, ItemPositionCount = 3,
                         ItemPositionValue = 10, ItemPositionName = 20 };
    // Move modes: to the value, to a motor step, to a position index, initialise (home).
    enum MoveMode : qint32 { MoveToValue = 0, MoveToStep = 1, MoveToIndex = 2, MoveInitialise = 4 };
    // Video actions.
    enum VideoAction : qint32 { VideoStart = 0, VideoStop = 1, VideoNextPicture = 2 };
    // Display kinds.
    enum DisplayKind : qint32 { DisplaySpectrum = 0, DisplayPicture = 6 };

    virtual ~RamanControl() = default;
    // A number, or the name as text for the name items.
    virtual QVariant Read(const QString& motor, qint32 item) = 0;
    // Starts the move and returns its command number at once. unit is "0" or empty.
    virtual qint32 Move(const QString& motor, double value, const QString& unit, qint32 mode) = 0;
    // Not 0 while the motor (command 0), or the command (empty motor name), is still moving.
    virtual qint32 IsBusy(const QString& motor, qint32 command) = 0;
    // Starts one acquisition (mode 15, seconds, 1 accumulation, 0, 0).
    virtual void Acquire(qint32 mode, double seconds, qint32 accumulations, qint32 option1, qint32 option2) = 0;
    // The finished spectrum's identifier, greater than 0 once it is ready.
    virtual qint32 SpectrumReady() = 0;
    // Shows a picture or spectrum in the display area; extra is passed on by reference.
    virtual void Display(qint32 id, qint32 kind, QVariant& extra) = 0;
    // Video start / stop, or the next picture's identifier (0: none new yet).
    virtual qint32 Video(qint32 action) = 0;
    // The instrument takes its stored configuration (text "", mode 2); the caller then waits
    // for all motors.
    virtual void LoadConfiguration(const QString& text, qint32 mode) = 0;
    // The display area, made once for the window that carries the control (which owns it and
    // shows or hides it).
    virtual QWidget* CreateView(QWidget* parent) = 0;
};
