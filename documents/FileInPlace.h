#pragma once
// How a data file built under its temporary name takes the name the user chose. Every writer
// that builds a compound file in many calls (the TRES set and the microscope scan while they
// are measured, the whole-file saves) lets its file go through here, so one rule holds for all:
// the flush and the close are both checked, the file is read back as it lies on disk (it opens,
// holds together and is the kind its writer made), and only then is it renamed over the target,
// with the folder synced so the new name survives a power cut. A file that cannot take the name
// (its close reported a fault, it does not read back as its kind, or the rename failed) never
// replaces the file at the target: it is kept beside it under the first free "X (kept N).ext",
// never over another file, or under its temporary name when even that move fails. Nothing is
// boxed here: each writer says what happened in its own box, with Trouble's words.
#include "CfbFile.h"
#include "LeftoverFile.h"
#include <QString>
#include <functional>
#include <memory>

class Storage;

namespace FileInPlace {

// Why a file read back is not the kind its writer made, in the reader's words (for the log);
// empty when it is.
using KindCheck = std::function<QString(Cfb::Storage& root)>;

// What every compound file the documents make holds from its creation on: its summary
// property set (MStorage::CreateStorageFile writes it before anything else).
QString SummaryFrame(Cfb::Storage& root);
// A data set of the measurement its writer names: the summary, an Information storage and a
// Version stream, and Information/Measurement holding `measurement` ("TRES2", "MicroScan1").
KindCheck MeasurementIs(const QString& measurement);

struct Rules {
    // The kept copy's extension: the target's own (".evq", ".kvm"), or none.
    QString Extension;
    // Empty: a compound file that holds together is enough.
    KindCheck Kind;
    // The writer told the user of the write that broke the file before it was let go (a curve or
    // a point it said was not saved), and the file claims nothing that write was to add. A close
    // that reports only that failure (the engine's Broken) met no fault of its own; any other
    // failure of the flush or the close still keeps the file aside.
    bool BrokenByToldWrite = false;
    // The writer knows the file lacks writes that what it holds claims (its maps, its count):
    // it is kept aside whatever the close says.
    bool LacksWrites = false;
    // The writer ended part-way (a series measured into the file met a write it could not make):
    // the file holds whole what it claims, but not all it was to hold, so it is kept aside.
    bool CutShort = false;
    // Runs when the file is let go and read back whole, just before the rename (may be empty).
    std::function<void()> OnClosed;
};

struct Result {
    QString At;              // where the file lies now: the target, its kept name or the temporary name
    Cfb::Status Fault;       // the first failure of the flush or the close; Ok when both went well
    bool FaultTold = false;  // Fault is the told write's (Rules::BrokenByToldWrite), not the close's own
    bool LacksWrites = false; // the close's own fault, or Rules::LacksWrites: the file lacks writes it claims
    bool CutShort = false;    // Rules::CutShort: the writer ended part-way
    QString Damage;          // why the file on disk is not whole or not its kind (the reader's words); empty when it is
    int RenameError = 0;     // the errno of a rename that failed
    bool InPlace() const { return RenameError == 0 && !Refused(); }
    // The file was not put in place for what it is (it lacks its last writes, or is damaged),
    // not because the rename failed.
    bool Refused() const { return LacksWrites || CutShort || !Damage.isEmpty(); }
};

// The first step of every such writer: a new compound file under temp, the temporary name of
// target, for the writer to fill and then put in place. A leftover of an earlier writer at temp
// is cleared first (LeftoverFile::ClearTemporary: one holding measured decays is kept beside target under the
// kept name of `extension`, and told as keeping says); the new file is never made over one that
// appeared at temp meanwhile. Its root; an AppError raised as from source otherwise, with the
// system's errno where it gave one.
std::shared_ptr<Storage> MakeTemporary(const QString& target, const QString& temp, const QString& extension,
                                       const LeftoverFile::Keeping& keeping, const QString& source);

// Flushes and closes the file (the close also after a failed flush); the first failure.
Cfb::Status LetGo(std::shared_ptr<Cfb::File> file);
// Why the compound file at path, opened for reading as it lies on disk, is not whole or not of
// kind (empty kind: any compound file that holds together); empty when it is.
QString ReadBack(const QString& path, const KindCheck& kind);
// The whole step: file (may be null: already closed) let go, the file at temp read back, then
// renamed over target and the folder synced, or kept beside target. Every outcome is logged
// under who.
Result PutInPlace(std::shared_ptr<Cfb::File> file, const QString& temp, const QString& target, const Rules& rules, const QString& who);

// Why a file did not take its name, in the user's words, to follow "could not be saved as
// <target>: " (a refused file) or "could not be saved as <target> (" (a failed rename). kind
// names what the file should have been, with its article ("a TRES file").
QString Trouble(const Result& r, const QString& target, const QString& kind);

// The box of a scan's file that did not take its name: "The <what> could not be saved as
// <target>: <Trouble>. The file that was there stays as it was; the scan written is kept as
// <At>, where <the command> finds it." (a failed rename: "... as <target> (<Trouble>). It is
// kept as <At> ..."). Empty when the file is in place.
QString ScanBoxText(const Result& r, const QString& target, const QString& what, const QString& kind, LeftoverFile::OpenedBy way);
// The same box for any file kept aside, the scan named by `written` ("the file written is kept
// as ..." for a save).
QString KeptBoxText(const Result& r, const QString& target, const QString& what, const QString& kind, LeftoverFile::OpenedBy way,
                    const QString& written);

}
