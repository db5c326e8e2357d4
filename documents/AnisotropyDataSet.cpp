/*
 * Writes an anisotropy measurement as one compound file from a plain Description. WriteFile first
 * runs Validate, which applies BuildIDM's bounds check to every curve that will be written. It
 * then has Write fill a root storage under a temporary name. Write stamps the summary properties
 * and creates all six storages and the Version stream. It writes the numbered entries through
 * AniWriteEntry and AniWriteAnisotropy, and fills Information last. The Description is only read;
 * Progress, when set, is told each finished step.
 */
#include "AnisotropyDataSet.h"
#include "AppError.h"
#include "DocProperties.h"
#include "Storage.h"
#include "StorageElements.h"
#include "TcspcDataSet.h"
#include "TcspcDataSetFile.h"
#include <limits>

namespace AnisotropyDataSet {

using TcspcDataSetFile::PutIntegers;
using TcspcDataSetFile::PutSingles;
using TcspcDataSetFile::PutValue;

namespace {

// Wraps the value as a float QVariant, so PutValue gets a single rather than a double.
QVariant AniSng(float v) { return QVariant::fromValue<float>(v); }
QVariant AniStr(const QString& v) { return QVariant(v); }

// The RDM table comes from the shared TCSPC rule, fed with the curve's real time and the
// ns-per-channel calibration.
VbArray<float> AniRDM(float realTime, float tcal) { return TcspcDataSet::BuildRDM(realTime, tcal); }

// Writes one curve as the next numbered entry of parent. Weights are written only when withWeights
// is set, which Write does for the two decays alone.
void AniWriteEntry(TcspcDataSetFile::EntryNumbering& parent, const Entry& e, float tcal, bool withWeights, bool hubWeighting) {
    // Built once, the IDM serves both its own stream and the weights computation. An out-of-range
    // curve raises here, before the entry is created.
    const VbArray<qint16> idm = BuildIDM(e.Data);
    const auto entry = parent.CreateNext();
    PutIntegers(*entry, QStringLiteral("IDM"), idm);
    PutSingles(*entry, QStringLiteral("RDM"), AniRDM(e.RealTime, tcal));
    PutSingles(*entry, QStringLiteral("Data"), e.Data);
    if (withWeights) PutSingles(*entry, QStringLiteral("Weights"), TcspcDataSet::BuildWeights(e.Data, idm, hubWeighting));
    PutValue(*entry, QStringLiteral("Name"), AniStr(e.Name));
    PutValue(*entry, QStringLiteral("Comment"), AniStr(e.Comment));
}

// The anisotropy entry has no IDM or RDM; its bounds travel only in Data and Weights as given.
void AniWriteAnisotropy(TcspcDataSetFile::EntryNumbering& parent, const AnisotropyEntry& a) {
    const auto entry = parent.CreateNext();
    PutSingles(*entry, QStringLiteral("Data"), a.Data);
    PutSingles(*entry, QStringLiteral("Weights"), a.Weights);
    // The file's small tables are 1-based, so Limits runs 1..4 in the order XMin, XMax, YMin,
    // YMax.
    VbArray<float> limits(1, 4);
    limits(1) = a.XMin;
    limits(2) = a.XMax;
    limits(3) = a.YMin;
    limits(4) = a.YMax;
    PutSingles(*entry, QStringLiteral("Limits"), limits);
    VbArray<float> info(1, 5);
    // Info[0] lands in info(1) and Info[4] in info(5): the 0-based array is shifted up by one.
    for (qint32 i = 1; i <= 5; ++i) info(i) = a.Info[static_cast<size_t>(i - 1)];
    PutSingles(*entry, QStringLiteral("Info"), info);
    PutValue(*entry, QStringLiteral("Name"), AniStr(a.Name));
    PutValue(*entry, QStringLiteral("Comment"), AniStr(a.Comment));
}

// Application, Author (only when empty) and LastSavedBy; this file leaves Revision alone.
void AniStampSummary(const std::shared_ptr<Storage>& root, const QString& application, const QString& userName) {
    // The properties are bound to the root, changed, and closed again before any storage is
    // created.
    DocProperties props;
    props.BindToStorage(root);
    props.SetApplication(application);
    // A file that already names an author keeps it; LastSavedBy is always replaced.
    if (props.Author().isEmpty()) props.SetAuthor(userName);
    props.SetLastSavedBy(userName);
    props.CloseFile();
}

} // namespace

// Only the curve's own bounds are taken, not its values. For example, data 0..4095 gives idm(7)=0
// and idm(8)=4095, while data 1..40000 raises the overflow because 40000 exceeds 32767.
VbArray<qint16> BuildIDM(const VbArray<float>& data) {
    const qint32 lower = data.LBound();
    const qint32 upper = data.UBound();
    const auto fits = [](qint32 v) {
        return v <= std::numeric_limits<qint16>::max() && v >= std::numeric_limits<qint16>::min();
    };
    if (!fits(lower) || !fits(upper)) throw AppError(VbErr::Overflow, QStringLiteral("AnisotropyDataSet"), QStringLiteral("Overflow"));
    // Elements 1 to 6 are not set here.
    VbArray<qint16> idm(1, 8);
    idm(7) = static_cast<qint16>(lower);
    idm(8) = static_cast<qint16>(upper);
    return idm;
}

// Checks exactly the curves Write will write, so an overflow is raised before the temporary file
// is made. The anisotropy curve has no IDM and is not checked.
void Validate(const Description& d) {
    BuildIDM(d.DecayVH.Data);
    BuildIDM(d.DecayVV.Data);
    if (d.Prompt) BuildIDM(d.Prompt->Data);
    // The G-factors are checked only as a pair, the same condition under which Write writes them.
    if (d.GFactorHH && d.GFactorHV) {
        BuildIDM(d.GFactorHH->Data);
        BuildIDM(d.GFactorHV->Data);
    }
}

// The storage order below is the file's layout order. Optional parts leave their storage empty
// rather than absent.
void Write(const std::shared_ptr<Storage>& root, const Description& d) {
    // Progress may be empty; the lambda then does nothing.
    const auto progress = [&d](const char* step) {
        if (d.Progress) d.Progress(QString::fromLatin1(step));
    };
    // The summary is stamped before any storage exists.
    AniStampSummary(root, d.Application, d.UserName);
    // Every storage is created up front, even those left empty; Fits is never filled here.
    const auto information = root->CreateStorage(QStringLiteral("Information"));
    const auto prompts = root->CreateStorage(QStringLiteral("Prompts"));
    const auto decays = root->CreateStorage(QStringLiteral("Decays"));
    const auto gfactors = root->CreateStorage(QStringLiteral("G-Factors"));
    const auto anisotropy = root->CreateStorage(QStringLiteral("Anisotropy"));
    root->CreateStorage(QStringLiteral("Fits"));
    PutValue(*root, QStringLiteral("Version"), AniStr(QStringLiteral("version 1.0")));

    // Each storage's entries are counted once; the numbers follow on from there.
    TcspcDataSetFile::EntryNumbering decayEntries(*decays);
    // VH is written before VV, so VH becomes Decays/1 and VV Decays/2.
    AniWriteEntry(decayEntries, d.DecayVH, d.TCal, true, d.HubWeighting);
    AniWriteEntry(decayEntries, d.DecayVV, d.TCal, true, d.HubWeighting);
    progress("decays saved");
    // Without a prompt the Prompts storage stays empty.
    if (d.Prompt) {
        // The prompt is always entry 1.
        TcspcDataSetFile::EntryNumbering promptEntries(*prompts);
        AniWriteEntry(promptEntries, *d.Prompt, d.TCal, false, d.HubWeighting);
        progress("prompt saved");
    }
    // With only one of HH or HV present, neither is written.
    if (d.GFactorHH && d.GFactorHV) {
        TcspcDataSetFile::EntryNumbering gfactorEntries(*gfactors);
        AniWriteEntry(gfactorEntries, *d.GFactorHH, d.TCal, false, d.HubWeighting);
        AniWriteEntry(gfactorEntries, *d.GFactorHV, d.TCal, false, d.HubWeighting);
        progress("g-factors saved");
    }
    if (d.Anisotropy) {
        TcspcDataSetFile::EntryNumbering anisotropyEntries(*anisotropy);
        AniWriteAnisotropy(anisotropyEntries, *d.Anisotropy);
        progress("anisotropy saved");
    }

    // Information is filled last, after every curve, though its storage was made first.
    PutValue(*information, QStringLiteral("Name"), AniStr(d.FullPath));
    PutValue(*information, QStringLiteral("Measurement"), AniStr(QStringLiteral("Anisotropy")));
    PutValue(*information, QStringLiteral("TCal"), AniSng(d.TCal));
    // Only the two hub words are ever written, chosen by DigitalHub.
    PutValue(*information, QStringLiteral("HubType"), AniStr(d.DigitalHub ? QStringLiteral("DIGITAL") : QStringLiteral("TAC")));
    VbArray<qint16> positions(1, 3);
    // DevicePositions[0..2] become positions(1..3), the prompt, decay and G-factor steps in that
    // order.
    for (qint32 i = 1; i <= 3; ++i) positions(i) = d.DevicePositions[static_cast<size_t>(i - 1)];
    PutIntegers(*information, QStringLiteral("aiAniDevicePositions"), positions);
    progress("additional information saved");
}

// The lambda captures d by reference; this is safe because WriteThroughTemporary runs it inside
// this call.
void WriteFile(const QString& path, const Description& d, const std::function<void()>& onClosed) {
    // Validate raises before the temporary file is touched, so a curve with oversized bounds
    // leaves path and any leftover as they were.
    Validate(d);
    // No command of the program reads a data set back: a kept leftover's box says so.
    TcspcDataSetFile::WriteThroughTemporary(path, [&](const std::shared_ptr<Storage>& root) { Write(root, d); }, onClosed,
                                            LeftoverFile::Keeping{QStringLiteral("Save Data Set"), LeftoverFile::OpenedBy::NoCommand});
}

}
