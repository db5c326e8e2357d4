#include "RunEnding.h"
#include "ToolBarModel.h"

RunEnding::Road RunEnding::Offered(const ToolBarModel& bar) {
    const Band* band = bar.FindBand(QString::fromLatin1(AbortBand));
    return band && band->Visible() ? Road::Abort : Road::Stop;
}

Tool* RunEnding::ToolOf(const ToolBarModel& bar, Road road) {
    return bar.FindTool(road == Road::Abort ? QStringLiteral("Abort") : QStringLiteral("Stop"));
}
