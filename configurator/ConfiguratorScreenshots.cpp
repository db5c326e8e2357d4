// The configurator's window, one picture per page, for the screenshot tool ("configurator.hub",
// ...), with the advanced monochromator frame open, and the filter-list dialog.
#include "AFConfigurator.h"
#include "FExtendedFilters.h"
#include "ScreenshotRegistry.h"
#include <QListWidget>

namespace {

const bool kConfiguratorShots = [] {
    const QStringList names = {QStringLiteral("monochromators"), QStringLiteral("polarisers"), QStringLiteral("hub"),
                               QStringLiteral("daqcards"), QStringLiteral("focusmounts"), QStringLiteral("stirrers"),
                               QStringLiteral("turret"), QStringLiteral("temperature"), QStringLiteral("microscope"),
                               QStringLiteral("utilities")};
    for (int i = 0; i < names.size(); ++i) {
        ScreenshotRegistry::Register(QStringLiteral("configurator.") + names.at(i), [i]() -> QWidget* {
            auto* w = new AFConfigurator;
            w->Form_Load();
            w->lstComponents->setCurrentRow(i);
            return w;
        });
    }
    ScreenshotRegistry::Register(QStringLiteral("configurator.rqmonos"), []() -> QWidget* {
        auto* w = new AFConfigurator;
        w->Form_Load();
        w->btnMonoAdvanced_Click();
        return w;
    });
    ScreenshotRegistry::Register(QStringLiteral("configurator.filters"), []() -> QWidget* {
        auto* d = new FExtendedFilters;
        d->FilterType = QStringLiteral("Edge");
        d->Load();
        return d;
    });
    return true;
}();

} // namespace
