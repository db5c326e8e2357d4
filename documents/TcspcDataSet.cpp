#include "TcspcDataSet.h"
#include "AppError.h"
#include "Storage.h"
#include "Stream.h"
#include "TcspcDataSetFile.h"
#include <limits>

namespace TcspcDataSet {

using TcspcDataSetFile::PutIntegers;
using TcspcDataSetFile::PutSingles;
using TcspcDataSetFile::PutValue;

namespace {

QVariant Int(qint16 v) { return QVariant::fromValue<qint16>(v); }
QVariant Lng(qint32 v) { return QVariant::fromValue<qint32>(v); }
QVariant Sng(float v) { return QVariant::fromValue<float>(v); }
QVariant Dbl(double v) { return QVariant::fromValue<double>(v); }
QVariant Str(const QString& v) { return QVariant(v); }

void WriteEntry(TcspcDataSetFile::EntryNumbering& parent, const Entry& e, float tcal, const VbArray<float>* weights) {
    const VbArray<qint16> idm = BuildIDM(e.Data);
    const auto entry = parent.CreateNext();
    PutIntegers(*entry, QStringLiteral("IDM"), idm);
    PutSingles(*entry, QStringLiteral("RDM"), BuildRDM(e.RealTime, tcal));
    PutSingles(*entry, QStringLiteral("Data"), e.Data);
    if (weights) PutSingles(*entry, QStringLiteral("Weights"), *weights);
    PutValue(*entry, QStringLiteral("Name"), Str(e.Name));
    for (int i = 0; i < 3; ++i) PutValue(*entry, QStringLiteral("MonoPos%1").arg(i + 1), Int(e.MonoPos[i]));
    for (int i = 0; i < 3; ++i) PutValue(*entry, QStringLiteral("MopolPos%1").arg(i + 1), Sng(e.MopolPos[i]));
    PutValue(*entry, QStringLiteral("Comment"), Str(e.Comment));
    if (e.WithMicroscope) {
        PutValue(*entry, QStringLiteral("MicroscopeX"), Int(e.MicroscopeX));
        PutValue(*entry, QStringLiteral("MicroscopeY"), Int(e.MicroscopeY));
        PutValue(*entry, QStringLiteral("MicroscopeZ"), Int(e.MicroscopeZ));
        PutValue(*entry, QStringLiteral("MicroscopePinhole"), Dbl(e.MicroscopePinhole));
    }
}

void WriteParams(Storage& root, const QString& name, ParamsKind kind, const McsParams& p) {
    const auto s = root.CreateStorage(name);
    if (kind == ParamsKind::Mcs) {
        PutValue(*s, QStringLiteral("DwellTime"), Int(p.DwellTime));
        PutValue(*s, QStringLiteral("DwellUnits"), Str(p.DwellUnits));
        PutValue(*s, QStringLiteral("Channels"), Lng(p.Channels));
    } else {
        PutValue(*s, QStringLiteral("DwellTime"),
                 kind == ParamsKind::FastMcsMca3 ? Dbl(p.DwellNs) : Sng(static_cast<float>(p.DwellNs)));
        PutValue(*s, QStringLiteral("Range"), Int(p.Range));
    }
    PutValue(*s, QStringLiteral("SweepsRemaining"), Lng(p.SweepsRemaining));
    PutValue(*s, QStringLiteral("Sweeps"), Lng(p.Sweeps));
    PutValue(*s, QStringLiteral("PeakPreset"), Lng(p.PeakPreset));
    PutValue(*s, QStringLiteral("SweepsComplete"), Lng(p.SweepsComplete));
}

void WritePicture(Storage& pictures, int number, const Picture& p) {
    // The photo number with the leading space of a positive number's text form.
    const auto s = pictures.CreateStorage(QStringLiteral(" %1").arg(number));
    TcspcDataSetFile::PutBytes(*s, QStringLiteral("BitmapBytes"), p.BitmapBytes);
    PutValue(*s, QStringLiteral("CameraScale"), Sng(p.CameraScale));
    PutValue(*s, QStringLiteral("Name"), Str(p.Name));
    PutValue(*s, QStringLiteral("Comment"), Str(p.Comment));
    PutValue(*s, QStringLiteral("Objective"), Sng(p.Objective));
    PutValue(*s, QStringLiteral("ScalingFactor"), Sng(p.ScalingFactor));
    PutValue(*s, QStringLiteral("CameraWidth"), Sng(p.CameraWidth));
    PutValue(*s, QStringLiteral("CameraHeight"), Sng(p.CameraHeight));
    PutValue(*s, QStringLiteral("CalibObjective"), Sng(p.CalibObjective));
    PutValue(*s, QStringLiteral("ResolutionFactor"), Sng(p.ResolutionFactor));
    PutValue(*s, QStringLiteral("PinholeCalibration"), Sng(p.PinholeCalibration));
}

} // namespace

VbArray<qint16> BuildIDM(const VbArray<float>& data) {
    const qint32 lower = data.LBound();
    const qint32 upper = data.UBound();
    if (upper > std::numeric_limits<qint16>::max() || upper < std::numeric_limits<qint16>::min())
        throw AppError(VbErr::Overflow, QStringLiteral("TcspcDataSet"), QStringLiteral("Overflow"));
    VbArray<qint16> idm(1, 8);
    idm(7) = static_cast<qint16>(lower > 0 ? lower : 1);
    idm(8) = static_cast<qint16>(upper);
    return idm;
}

VbArray<float> BuildRDM(float realTime, float tcal) {
    VbArray<float> rdm(1, 8);
    rdm(1) = realTime;
    rdm(2) = tcal;
    return rdm;
}

VbArray<float> BuildWeights(const VbArray<float>& data, const VbArray<qint16>& idm, bool hubWeighting) {
    VbArray<float> w(idm(7), idm(8));
    for (qint32 j = idm(7); j <= idm(8); ++j) {
        const double c = data(j);
        if (hubWeighting) {
            w(j) = c < 1.0 ? 1.0f : static_cast<float>((c / 300.0) * (c / 300.0));
        } else {
            w(j) = static_cast<float>(1.0 / (c < 1.0 ? 1.0 : c));
        }
    }
    return w;
}

QString HubTypeOf(qint32 cardType) { return cardType == 4 ? QStringLiteral("DIGITAL") : QStringLiteral("TAC"); }

bool UsesHubWeighting(qint32 cardType, float tcal, bool weightingSetting) {
    return cardType == 4 && tcal < 0.13f && weightingSetting;
}

double McsDwellNs(qint16 dwellTime, const QString& units) {
    if (units == QLatin1String("ns")) return dwellTime;
    if (units == QLatin1String("us")) return dwellTime * 1e3;
    if (units == QLatin1String("ms")) return dwellTime * 1e6;
    if (units == QLatin1String("s")) return dwellTime * 1e9;
    return 0.0;
}

void Write(const std::shared_ptr<Storage>& root, const Description& d) {
    TcspcDataSetFile::StampSummary(root, d.Application, d.UserName);
    const auto information = root->CreateStorage(QStringLiteral("Information"));
    const auto prompts = root->CreateStorage(QStringLiteral("Prompts"));
    const auto decays = root->CreateStorage(QStringLiteral("Decays"));
    root->CreateStorage(QStringLiteral("Fits"));
    PutValue(*root, QStringLiteral("Version"), Str(QStringLiteral("version 1.0")));

    const VbArray<qint16> idm = BuildIDM(d.Decay.Data);
    const VbArray<float> weights = BuildWeights(d.Decay.Data, idm, d.HubWeighting);
    const auto progress = [&d](const char* step) {
        if (d.Progress) d.Progress(QString::fromLatin1(step));
    };
    TcspcDataSetFile::EntryNumbering decayEntries(*decays);
    WriteEntry(decayEntries, d.Decay, d.TCal, &weights);
    progress("decay info saved");
    if (d.Prompt) {
        TcspcDataSetFile::EntryNumbering promptEntries(*prompts);
        WriteEntry(promptEntries, *d.Prompt, d.TCal, nullptr);
    }
    progress("writing info streams");

    PutValue(*information, QStringLiteral("Name"), Str(d.FileTitle));
    PutValue(*information, QStringLiteral("Measurement"), Str(d.Measurement));
    PutValue(*information, QStringLiteral("TCal"), Sng(d.TCal));
    PutValue(*information, QStringLiteral("HubType"), Str(d.HubType));

    switch (d.Params) {
    case ParamsKind::None: break;
    case ParamsKind::Mcs:
        if (d.Prompt) WriteParams(*root, QStringLiteral("PromptMCSParams"), d.Params, d.PromptParams);
        WriteParams(*root, QStringLiteral("DecayMCSParams"), d.Params, d.DecayParams);
        break;
    case ParamsKind::FastMcs:
    case ParamsKind::FastMcsMca3:
        if (d.Prompt) WriteParams(*root, QStringLiteral("PromptFastMCSParams"), d.Params, d.PromptParams);
        // The decay's storage has always been spelled this way; readers look for this name.
        WriteParams(*root, QStringLiteral("DeacyFastMCSParams"), d.Params, d.DecayParams);
        break;
    }
    if (d.WithPictures) {
        const auto pictures = root->CreateStorage(QStringLiteral("Pictures"));
        for (size_t i = 0; i < d.Pictures.size(); ++i) WritePicture(*pictures, static_cast<int>(i + 1), d.Pictures[i]);
    }
}

void Validate(const Description& d) {
    BuildIDM(d.Decay.Data);
    if (d.Prompt) BuildIDM(d.Prompt->Data);
}

void WriteFile(const QString& path, const Description& d, const std::function<void()>& onClosed) {
    Validate(d);
    // No command of the program reads a data set back: a kept leftover's box says so.
    TcspcDataSetFile::WriteThroughTemporary(path, [&](const std::shared_ptr<Storage>& root) { Write(root, d); }, onClosed,
                                            LeftoverFile::Keeping{QStringLiteral("Save Data Set"), LeftoverFile::OpenedBy::NoCommand});
}

}
