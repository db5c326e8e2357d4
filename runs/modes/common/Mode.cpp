#include "Mode.h"
#include "MDebug.h"

Mode::Mode(ModeContext& context, const ModeRow& row) : m_context(context), m_row(row) {}

Mode::~Mode() = default;

void Mode::Abort() {
    MDebug::LogMessage(QStringLiteral("AFMain.abarMain_ToolClick: abort msgbox displayed when CurrentMode = ") +
                           QString::number(Number()),
                       MDebug::Warning);
}
