/*
 * Default answers for the optional commands of Mode: each logs a warning that carries the current
 * mode number and does nothing else, so a mode without a microscope, mapping or measurement-file
 * set-up, or without its own Abort, meets such a call harmlessly. Derived modes override only what
 * they support.
 */
#include "Mode.h"
#include "MDebug.h"
#include "MGlobalsTables.h"

// Only references are kept, so the window and the table row must outlive the mode.
Mode::Mode(ModeWindow& window, const ModeRow& row) : m_window(window), m_row(row) {}

Mode::~Mode() = default;

void Mode::Abort() {
    // Number() reads the row's mode number, so the log tells which mode got the confirmed abort.
    MDebug::LogMessage(QStringLiteral("AFMain.abarMain_ToolClick: abort msgbox displayed when CurrentMode = ") +
                           QString::number(Number()),
                       MDebug::Warning);
}

void Mode::InitMicroscopeSingle() {
    MDebug::LogMessage(QStringLiteral("AFMain.InitMicroscopeSingle: no microscope set-up in mode ") + QString::number(Number()),
                       MDebug::Warning);
}

void Mode::InitMicroscopePhotoNode(const QString&, qint32, qint32, qint32) {
    MDebug::LogMessage(QStringLiteral("AFMain.InitMicroscopePhotoNode: no microscope set-up in mode ") + QString::number(Number()),
                       MDebug::Warning);
}

void Mode::InitForMeasurementFile() {
    MDebug::LogMessage(QStringLiteral("AFMain.LoadMeasurementFile: no measurement file in mode ") + QString::number(Number()),
                       MDebug::Warning);
}

void Mode::InitMicroscopeScanning() {
    MDebug::LogMessage(QStringLiteral("AFMain.InitMicroscopeScanning: no mapping in mode ") + QString::number(Number()),
                       MDebug::Warning);
}

void Mode::StartMicroscopeScanning() {
    MDebug::LogMessage(QStringLiteral("AFMain.StartMicroscopeScanning: no mapping in mode ") + QString::number(Number()),
                       MDebug::Warning);
}

// The mapping mode is ignored here; only the mode's number is logged.
void Mode::StartMicroscopeScanningSequentialTriggeredDecays(qint32) {
    MDebug::LogMessage(QStringLiteral("AFMain.StartMicroscopeScanningSequentialTriggeredDecays: no mapping in mode ") +
                           QString::number(Number()),
                       MDebug::Warning);
}
