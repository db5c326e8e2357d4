#pragma once
// The Save command's answer in the modes whose curves have no data-set file: the box that says
// so and points at the text export.
#include <QString>

namespace EvqSaveRefusal {
// "This version of Kestrova cannot save <what> data in EVQ format." and the upgrade contact.
QString Text(const QString& what);
void Show(const QString& what, const QString& title);
}
