#pragma once
// The TRES data set (.evq): one decay per emission wavelength of a monochromator scan, with
// one prompt for all of them, one per wavelength or none, and the time slices cut from them.
// The run writes every curve into the file the moment it is acquired, so the file is the only
// store of the measurement: the tree's prompt and decay items hold no curves and read them
// back from here. One object is the open-file state the run, the tree document and the
// window's commands share; the window owns it for the whole session.
//
// Root layout in creation order: storages Information, Prompts, Decays, PromptInfo, DecayInfo,
// Fits, Slices; stream Version ("version 1.0"). Curves are streams named by their number
// ("1", "2" ...) holding a Single array; their real times are Singles named "RT" + number in
// PromptInfo and DecayInfo. Slice k is four streams of Slices: <k> (one summed value per
// decay), Start<k>, Stop<k> and Name<k>.
#include "VbArray.h"
#include <QString>
#include <QVariant>
#include <QtGlobal>
#include <memory>
#include <optional>
#include <set>

class AppError;
class Storage;

// What the run measures of the instrument for the Information storage when it creates the
// file. A position value keeps the width its device reports: a whole number (a monochromator in
// nm, the sample turret on the hub) is stored as an Integer, a float or double (a polariser on
// the hub in degrees, devices of the optics and microscope connectors) as a Single; -1 stands
// for a device function that is not registered.
struct TresInformation {
    float TCal = 0;                         // ns per channel
    QVariant ExMopolPos = qint16(-1);       // device functions 4, 5 and 6
    QVariant Em1MopolPos = qint16(-1);
    QVariant Em2MopolPos = qint16(-1);
    // Written only with a hub whose focus mount 1, 2 or 3 is fitted.
    std::optional<qint16> ExFocusPos, Em1FocusPos, Em2FocusPos;
    QVariant ExMonoPos = qint16(-1);        // device function 1
    bool TurretRegistered = false;          // device function 7: else both turrets are stored as 0
};

class TresDataSet {
public:
    TresDataSet();
    ~TresDataSet();
    TresDataSet(const TresDataSet&) = delete;
    TresDataSet& operator=(const TresDataSet&) = delete;

    // ---- The open-file state. The curves and slices are written through this object's
    // members (never through the storages directly), so that it keeps their numbers.
    QString sTRESFilename;                   // "" when none was chosen; kept when the file is closed
    std::shared_ptr<Storage> stgTRESRoot;    // null while closed
    std::shared_ptr<Storage> stgTRESPrompts, stgTRESDecays, stgTRESPromptInfo, stgTRESDecayInfo, stgTRESSlices;
    // The scan parameters: filled by the run from its wizard before it creates the file, and
    // from Information when a file is loaded.
    bool fTRESPromptReqd = false;            // a prompt is acquired
    bool fTRESSinglePrompt = false;          // one prompt serves all wavelengths
    qint16 iTRESPromptWavelength = 0, iTRESRTPresetPrompt = 0, iTRESTurretPrompt = 0;
    qint16 iTRESStart = 0, iTRESStop = 0, iTRESInc = 0, iTRESRTPresetDecay = 0, iTRESTurretDecay = 0;
    qint32 lTRESPeakPresetPrompt = 0, lTRESPeakPresetDecay = 0;
    qint32 eTRESScanMono = 0;                // device function of the scanned emission monochromator (2 or 3)
    qint16 iTRESStreamsPerSlice = 4;         // 4 in files of this program, 3 in older ones
    // ns per channel the set was measured with (Information/TCal): what its channels mean,
    // whatever the instrument is set to now. 0 when the file does not say.
    float TCal = 0;

    bool IsOpen() const { return static_cast<bool>(stgTRESRoot); }
    // The open set takes no writes: the file is open for reading only (see TRES_OpenFile).
    bool IsReadOnly() const { return IsOpen() && m_readOnly; }
    // True, after a box titled `title` that says the set is open for reading only, so `what`
    // ("no slice can be made in it"), when the open set is read-only; False (and no box) when it may be written. A command that would
    // write asks once before it starts, so it is refused with one box and changes nothing.
    bool RefusedAsReadOnly(const QString& what, const QString& title);

    // ---- Writing during the run.
    // Creates the file for path with its property sets, storages and Information streams, and
    // leaves it open; sTRESFilename becomes path. The file is built under path's temporary name
    // ("<path>.data"): a file already at path stays until TRES_PutInPlace (or a close) renames
    // the new one over it, and TRES_DiscardFile drops the new one and leaves it as it was.
    // A failure shows the critical box "The TRES file ... could not be created: ..." with why
    // in the user's words (the error's number goes to the log) and answers False; the run then
    // acquires nothing, and the file at path is untouched.
    bool TRES_CreateFile(const QString& path, const TresInformation& info);
    // The scan's file goes to its place: flushed and closed (both checked), read back as a TRES
    // file, renamed over sTRESFilename and opened again from there. One that cannot take the
    // name (its close reported a fault other than a curve the run was told was not saved, it
    // does not read back whole, or the rename fails) leaves the file there as it was: it is kept
    // beside it under "X (kept N).evq" (under its temporary name when even that move fails),
    // one box says so and names the command that opens it, and it is opened from there, which
    // sTRESFilename then holds. True when the file is open afterwards.
    bool TRES_PutInPlace();
    // A scan that measured nothing: its new file is closed and deleted, the file at
    // sTRESFilename stays as it was. Without a new file it closes as TRES_CloseFile does.
    void TRES_DiscardFile();
    // Prompts/<n> with PromptInfo/RT<n>, and Decays/<n> with DecayInfo/RT<n>: the curve and the
    // real time (s) of the item it was acquired into. A stream that cannot be written, or a
    // curve whose unit does not reach the disk (a full disk), is logged and reported in a
    // warning box, nothing further is written, and the answer is False.
    bool TRES_SavePromptData(const VbArray<float>& curve, qint32 n, float realTime);
    bool TRES_SaveDecayData(const VbArray<float>& curve, qint32 n, float realTime);
    // Removes Prompts/<n> or Decays/<n> with its real-time stream (a curve the run dropped);
    // errors are ignored, as for DestroyElement.
    void DestroyCurve(bool prompt, qint32 n);
    // Information/StopWL again (a run stopped early): iTRESStop, written over the value there so
    // that it needs no room on the disk. Errors raise AppError.
    void RewriteStopWL();

    // ---- Open, read, rewrite and close.
    // Opens sTRESFilename share-exclusive with its five child storages: read/write, or for
    // reading only when this user may read it but not write it, or when no one has write
    // permission for it (IsReadOnly). A file whose
    // Information/Measurement is not "TRES2" is refused with a warning box and sTRESFilename is
    // emptied; a missing or unreadable file is logged and reported in a box "Open TRES File"
    // that names it and the error. Any file this object held open is closed first.
    bool TRES_OpenFile();
    // Releases the storages (sTRESFilename is kept, so the same file can be opened again);
    // False when no file was open. A scan's file still under its temporary name goes to its
    // place first, as TRES_PutInPlace puts it (it is the only copy of what was measured).
    bool TRES_CloseFile();
    // The Single array of stream <n> of Prompts (True) or Decays (False). A missing stream, or
    // no open file, raises AppError.
    VbArray<float> TRES_ReadData(qint32 n, bool fromPrompts);
    // TRES_ReadData for a curve that must hold counts: one without channels raises error 62.
    VbArray<float> ReadCurve(qint32 n, bool prompt);
    // Replaces stream <n> of Prompts or Decays with the curve. Errors raise AppError.
    void TRES_WriteData(qint16 n, const VbArray<float>& curve, bool toPrompts);
    // Replaces RT<n> of PromptInfo or DecayInfo (a curve imported into the item). Errors raise
    // AppError.
    void WriteRealTime(qint32 n, bool prompt, float realTime);
    // Takes the scan parameters and TCal back from Information (the other streams are not read).
    // Errors raise AppError, and so do values no run writes (a negative wavelength, a step
    // outside 1 to 100 nm, a stop below the start, presets and turret positions beyond the
    // wizard's fields, streams per slice other than 3 or 4) and a scan that does not give the
    // decays the file holds: (StopWL - StartWL) / IncWL + 1 decays, the last of them present.
    // A scan cut short whose stop could not be rewritten (the disk that ended it was full)
    // holds fewer decays than its StopWL gives: it is read with the stop of its last decay
    // (iTRESStop), and PlannedStop() keeps the one in the file. Decays missing below the last
    // one held are what a scan whose writes failed leaves: the set is read with the decays it
    // holds (CheckCurves names the missing ones), however many are missing; so are prompts
    // missing anywhere. A set without any decay, or with decays past the scan's stop, is refused
    // (saying how many decays it holds and which lie past the stop), and so is one with prompts
    // numbered past its decays (saying how many prompts it holds and which lie past).
    void ReadParameters();
    // The StopWL of a set read cut short (see ReadParameters); 0 for a whole set.
    qint16 PlannedStop() const { return m_plannedStop; }
    // ReadParameters for a file being loaded: a damaged parameter is logged and reported in the
    // box of an unreadable file, the file is closed and sTRESFilename emptied, and the answer
    // is False.
    bool TRES_LoadParameters();

    // The number of prompts and decays: the places the set has for them, each curve at its
    // number. A curve is an element named by a whole number from 1; anything else in those
    // storages is no curve and is passed over. DecayCount is the highest decay number: a number
    // missing below it is a damaged curve of the set, not its end. PromptCount is 0 without a
    // prompt, 1 when the set holds Prompts/1 alone (one prompt serves every wavelength), and
    // otherwise one a decay (a prompt a wavelength), or up to the highest prompt when that is
    // higher (a scan cut short keeps the prompt of the wavelength whose decay was not saved): a
    // prompt missing anywhere in it, the last included, is a missing curve. HeldPrompts and
    // HeldDecays are the curves the file holds. The number of elements of Slices. All are
    // counted once when the file is opened or created and kept up to date by every write, so
    // asking costs nothing however many curves the set holds.
    qint32 PromptCount() const;
    qint32 DecayCount() const;
    qint32 HeldPrompts() const;
    // The decays the file holds (DecayCount less the missing ones).
    qint32 HeldDecays() const;
    qint32 SliceElementCount() const;

    // ---- Damaged curves of an open set. A prompt or decay whose curve cannot be read is
    // damaged: the views and slices pass over it and show the others, and it is reported once.
    // One whose curve reads but whose real time does not (the seconds it was measured for) is
    // whole in its counts: it is shown and sliced, and said to lack its real time.
    struct CurveCheck {
        QStringList Unreadable;        // "Decay [440nm]: it is damaged", one line per damaged curve
        QStringList Missing;           // "Decay [460nm]", one caption per curve below the last that the file lacks
        QStringList WithoutRealTime;   // "Prompt [1]", one caption per curve without its real time
    };
    // The most decays one scan takes (the wizard refuses a scan of more).
    static constexpr qint32 kMaxScanDecays = 100;
    // How many curves a report names one by one; the rest it counts.
    static constexpr qint32 kCurvesNamed = 10;
    // Reads every prompt and decay with its real time (the first kCurvesNamed failures of each
    // kind logged with their numbers) and keeps what it found.
    CurveCheck CheckCurves();
    bool IsDamaged(qint32 n, bool prompt) const;
    void MarkDamaged(qint32 n, bool prompt);
    bool LacksRealTime(qint32 n, bool prompt) const;
    void MarkWithoutRealTime(qint32 n, bool prompt);
    // What is wrong with a file or a curve that raised e, in the user's words ("it is cut
    // short", "it is not a TRES file"); the number and the routine's words go to the log.
    QString Trouble(const AppError& e) const;
    // The caption a curve has in the set view ("Prompt [2]", "Decay [440nm]").
    QString CurveCaption(qint32 n, bool prompt) const;
    // The real time of RT<n> in PromptInfo or DecayInfo; a missing stream raises AppError.
    float ReadRealTime(qint32 n, bool prompt);
    // The channels of the set's decays (their highest channel): what a slice's range is
    // bounded by, whatever the card now holds. Read from the first decay whose curve reads, once
    // until the decays change; 0 when none does.
    qint32 DecayChannels();
    // The wavelength of curve number n (1-based): iTRESStart + (n - 1) x iTRESInc.
    qint32 WavelengthOf(qint32 n) const;

    // ---- Slices.
    // The number the next slice takes: the first k from 1 to the stored slice count without a
    // Name<k>, else one past that count.
    qint32 NextSliceNumber() const;
    // The element names of Slices in the storage's order (shortest first).
    QStringList SliceElementNames() const;
    // Writes <k>, Start<k>, Stop<k> and Name<k> in this order. Errors raise AppError.
    void WriteSlice(qint32 k, const VbArray<float>& values, qint16 first, qint16 last, const QString& name);
    // Replaces one text stream of Slices (a slice renamed: Name<k>). Errors raise AppError.
    void WriteSliceText(const QString& name, const QString& text);
    bool HasSliceStream(const QString& name) const;
    VbArray<float> ReadSliceValues(qint32 k) const;
    qint16 ReadSliceInteger(const QString& name) const;
    QString ReadSliceText(const QString& name) const;
    // Destroys one stream of Slices (errors ignored).
    void DestroySliceStream(const QString& name);
    // Empties Slices: the storage is destroyed and made anew. Errors raise AppError.
    void DeleteAllSlices();

    // "Slice " + k + " [" + first + " - " + last + "]".
    static QString SliceName(qint32 k, qint32 first, qint32 last);
    // The slice value of one decay: elements first..last summed into a 32-bit integer, the
    // running sum rounded to the nearest whole number (halves to even) after each addition.
    // A range outside the curve raises error 9, a sum beyond 32 bits error 6.
    static qint32 SliceSum(const VbArray<float>& curve, qint32 first, qint32 last);

private:
    void CheckParameters();
    bool SaveCurve(bool prompt, const VbArray<float>& curve, qint32 n, float realTime);
    // Counts the elements of the open child storages (one listing each).
    void Recount();
    // Runs write, which makes (or replaces) element name of stg, and counts a new element in
    // count; a failed write counts stg again (it may have lost the old element).
    template <class Write> void CountedWrite(Storage& stg, qint32& count, const QString& name, Write&& write);
    // The same for curve n of Prompts or Decays, kept in its set of curve numbers.
    template <class Write> void CurveWrite(bool prompt, qint32 n, Write&& write);
    std::set<qint32>& CurveNumbers(bool prompt) { return prompt ? m_promptNumbers : m_decayNumbers; }
    std::set<qint32> m_promptNumbers, m_decayNumbers;
    std::set<qint32> m_damagedPrompts, m_damagedDecays;
    std::set<qint32> m_noRealTimePrompts, m_noRealTimeDecays;
    // Why the last ReadParameters refused the file, in the user's words; empty when it did not.
    QString m_parameterTrouble;
    void ForgetDamage();
    qint16 m_plannedStop = 0;
    qint32 m_sliceElements = 0;
    bool CloseAndPutInPlace();
    void WriteStopWL();
    // Since the new file was made: a write failed and its caller was told (a curve's box, the
    // stop the run reports), or one failed that no one was told of. Only a close that reports
    // the first alone puts the file in place.
    bool m_writeFaultTold = false;
    bool m_writeFaultUntold = false;

    bool m_readOnly = false;
    qint32 m_decayChannels = 0;              // DecayChannels, once read; 0 until then

    // The path the open file goes to when it is still under its temporary name; else empty.
    QString m_target;
    void ReleaseStorages();
    Storage& Child(const std::shared_ptr<Storage>& stg, const char* what) const;
};
