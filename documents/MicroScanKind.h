#pragma once
// What measured a microscope scan file: the TCSPC card (point by point or row by row) or the
// fast MCS card. The file records it as its MeasurementType, and a file opens only for the kind
// that wrote it. The modes name their kind in their table row; this library never learns which
// mode a kind belongs to.
#include <QString>
#include <QtGlobal>
#include <optional>

namespace MicroScan {

enum class Kind : qint8 { Tcspc, FastMcs };

// The MeasurementType a file of the kind stores.
inline QString TypeName(Kind kind) {
    return kind == Kind::FastMcs ? QStringLiteral("MicroScanFastMCS") : QStringLiteral("MicroScanTCSPC");
}

// The kind a stored MeasurementType names; none for any other text.
inline std::optional<Kind> KindOfType(const QString& type) {
    if (type == TypeName(Kind::Tcspc)) return Kind::Tcspc;
    if (type == TypeName(Kind::FastMcs)) return Kind::FastMcs;
    return std::nullopt;
}

} // namespace MicroScan
