#pragma once
// Fast MCS at one microscope point: the Fast MCS measurement (its run, Stop, item view and
// Save) in the tree of the shared microscope set-up (Photos, the point of interest, a prompt
// and a decay that carry the card's values, or SAFE pairs); the view answers the photo and
// point-of-interest nodes as the TCSPC point does.
#include "FastMcsMode.h"
#include "MicroscopeSetUp.h"

class MicroFastMcsSingleMode : public FastMcsMode {
public:
    // The microscope document comes with the window's roles: only the microscope modes are given it.
    MicroFastMcsSingleMode(ModeWindow& window, MicroscopeDocument& microscope, const ModeRow& row)
        : FastMcsMode(window, row), m_microscope(microscope) {}

    void Init(const QString& caption, qint16 outgoing) override;

    void InitMicroscopeSingle() override { m_setUp.InitMicroscopeSingle(); }
    void InitMicroscopePhotoNode(const QString& photo, qint32 ix, qint32 iy, qint32 iz) override;

protected:
    bool ClickOwnNode(qint32 hItem) override;
    bool ClickOpensWindow(qint32 hItem) override { return m_setUp.IsMicroscopeNode(hItem); }
    QString SaveLogLine() const override {
        return QStringLiteral("AFMain.SaveFile: FASTMCS saving in Microscope Single point mode");
    }

private:
    MicroscopeDocument& m_microscope;
    MicroscopeSetUp m_setUp{Context(), m_microscope, Row(), &m_card};
};
