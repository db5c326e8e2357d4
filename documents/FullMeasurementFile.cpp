/*
 * Writes and reads the full measurement file. WriteFile first runs Validate over every curve, so a
 * bad curve raises before any file is made. It then hands Write to
 * TcspcDataSetFile::WriteThroughTemporary, which fills the new root. ReadFile opens the file and
 * passes its root to Parse.
 */
#include "FullMeasurementFile.h"
#include "AppError.h"
#include "MStorage.h"
#include "Storage.h"
#include "Stream.h"
#include "TcspcDataSetFile.h"
#include "CfbFile.h"
#include <QFile>

namespace FullMeasurementFile {

using TcspcDataSetFile::PutSingles;
using TcspcDataSetFile::PutValue;

namespace {

const QString kSource = QStringLiteral("FullMeasurementFile");

// A curve needs a dimensioned, non-empty Data, or SubscriptOutOfRange is raised. Its bounds must
// lie within 0..kMaxChannel, or Overflow is raised.
void CheckCurve(const Curve& c) {
    if (!c.Data.IsDimensioned() || c.Data.Count() == 0)
        throw AppError(VbErr::SubscriptOutOfRange, kSource, QStringLiteral("Subscript out of range"));
    if (c.Data.LBound() < 0 || c.Data.UBound() > kMaxChannel)
        throw AppError(VbErr::Overflow, kSource, QStringLiteral("Overflow"));
}

} // namespace

void Validate(const Model& m) {
    for (const Curve& c : m.Curves) CheckCurve(c);
}

void Write(const std::shared_ptr<Storage>& root, const Model& m, const QString& application, const QString& userName) {
    TcspcDataSetFile::StampSummary(root, application, userName);
    root->CreateStorage(QStringLiteral("Information"));
    const auto decays = root->CreateStorage(QStringLiteral("Decays"));
    const auto measurement = root->CreateStorage(QStringLiteral("Measurement"));
    PutValue(*root, QStringLiteral("Version"), QVariant(QStringLiteral("version 1.0")));

    PutValue(*measurement, QStringLiteral("Type"), QVariant(m.Type));
    PutValue(*measurement, QStringLiteral("ADC"), QVariant::fromValue<qint16>(m.ADC));
    // TimerangeScaled already holds the range times 10000, so 50 ns is stored as the Currency
    // 500000.
    PutValue(*measurement, QStringLiteral("Timerange"), QVariant::fromValue(VbCurrency{m.TimerangeScaled}));
    PutValue(*measurement, QStringLiteral("TACmul"), QVariant::fromValue<qint16>(m.TACmul));
    PutValue(*measurement, QStringLiteral("DAQcard"), QVariant::fromValue<qint32>(m.DAQcard));

    // Prompts and decays share Decays, numbered on from the entries it holds (counted once).
    TcspcDataSetFile::EntryNumbering entries(*decays);
    for (const Curve& c : m.Curves) {
        // The check runs again here, so a caller of Write that skipped Validate still fails before
        // this curve's entry is created. Earlier curves stay written.
        CheckCurve(c);
        const auto entry = entries.CreateNext();
        PutValue(*entry, QStringLiteral("Type"), QVariant::fromValue<qint32>(c.Type));
        PutValue(*entry, QStringLiteral("Name"), QVariant(c.Name));
        PutValue(*entry, QStringLiteral("Comment"), QVariant(c.Comment));
        PutValue(*entry, QStringLiteral("Runtime"), QVariant::fromValue<float>(c.Runtime));
        PutValue(*entry, QStringLiteral("TCal"), QVariant::fromValue<float>(c.TCal));
        PutValue(*entry, QStringLiteral("BiasedAmp"), QVariant(c.BiasedAmp));
        PutSingles(*entry, QStringLiteral("Data"), c.Data);
    }
}

void WriteFile(const QString& path, const Model& m, const QString& application, const QString& userName,
               const std::function<void()>& onClosed) {
    Validate(m);
    // The Keeping names this save and the load command, for a leftover found at the temporary
    // name.
    TcspcDataSetFile::WriteThroughTemporary(
        path, [&](const std::shared_ptr<Storage>& root) { Write(root, m, application, userName); }, onClosed,
        LeftoverFile::Keeping{QStringLiteral("Save Measurement"), LeftoverFile::OpenedBy::LoadMeasurement});
}

Model ReadFile(const QString& path, const std::vector<qint16>& allowedADC) {
    Cfb::File file;
    // A failed open raises through RaisePlatformError, so Parse only ever gets the root of an
    // opened file.
    if (const Cfb::Status st = Cfb::File::Open(QFile::encodeName(path).toStdString(), true, file); !st)
        MStorage::RaisePlatformError(st, kSource);
    Cfb::Storage root = file.Root();
    return Parse(root, allowedADC);
}

}
