#pragma once
// Fast MCS at one microscope point: the Fast MCS measurement (its run, Stop, item view and
// Save) in the tree of the shared microscope set-up (Photos, the point of interest, a prompt
// and a decay that carry the card's values, or SAFE pairs); the view answers the photo and
// point-of-interest nodes as the TCSPC point does.
#include "FastMcsMode.h"
#include "MicroscopeSetUp.h"

class MicroFastMcsSingleMode : public FastMcsMode {
public:
    using FastMcsMode::FastMcsMode;

    void Init(const QString& caption, qint16 outgoing) override;

    void InitMicroscopeSingle() override { m_setUp.InitMicroscopeSingle(); }
    void InitMicroscopePhotoNode(const QString& photo, qint32 ix, qint32 iy, qint32 iz) override;

protected:
    bool ClickOwnNode(qint32 hItem) override;
    QString SaveLogLine() const override {
        return QStringLiteral("AFMain.SaveFile: FASTMCS saving in Microscope Single point mode");
    }

private:
    MicroscopeSetUp m_setUp{Context(), Number(), &m_card};
};
