// The correction files of the corrections window: the Browse buttons, the apply boxes and the
// two readers with their messages.
#include "CSpcFile.h"
#include "FDisplayChannel.h"
#include "FileRefusal.h"
#include "MDebug.h"
#include "OwnFileRead.h"
#include "Prompt.h"
#include "Vb.h"
#include "VersionInfo.h"
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>

using MDebug::Log;

namespace {

// A text correction file holds at most a few thousand rows: anything far larger is not one.
constexpr qint64 kDisplayChannelMaxTextFile = 16 * 1024 * 1024;

// Shows a message box. An empty title is replaced by the program's title, so most callers pass
// only the text.
void DisplayChannelBox(const QString& text, int style = Ui::OKOnly, const QString& title = QString()) {
    Ui::Prompt::Current().MsgBox(text, style, title.isEmpty() ? VersionInfo::Title() : title);
}

// These two messages are shared by the text reader and the SPC reader, so both kinds of file
// refuse the same cases with the same words.
const QString kDisplayChannelNoR = QStringLiteral("There is no R data in the file");
const QString kDisplayChannelStepBelowOne =
    QStringLiteral("The wavelength incrementation is less than 1 nm. This file cannot be imported.");

} // namespace

// Returns the chosen path and also writes it into the row's box. A cancelled or empty choice
// returns an empty string and leaves the box as it was. Only spcOnly affects the dialog: it picks
// the default extension and whether the filter offers text files at all. channelR and blank are
// accepted but unused.
QString FDisplayChannel::FileBrowse(QLineEdit* box, const QString& title, bool channelR, bool blank, bool spcOnly) {
    Q_UNUSED(channelR);
    Q_UNUSED(blank);
    Ui::FileRequest request;
    request.Title = title;
    request.DefaultExt = spcOnly ? QStringLiteral(".spc") : QStringLiteral(".txt");
    request.Filter = spcOnly ? QStringLiteral("SPC Files (*.spc)|*.spc")
                             : QStringLiteral("Text Files(*.txt)|*.txt|SPC Files (*.spc)|*.spc");
    request.Flags = Ui::HideReadOnly | Ui::PathMustExist | Ui::FileMustExist;   // 6148
    const std::optional<QString> chosen = Ui::Prompt::Current().OpenFile(request);
    if (!chosen || chosen->isEmpty()) return QString();
    box->setText(*chosen);
    return *chosen;
}

// Maps the row to its slot k, which indexes m_fileBox, m_apply and m_tables together. Channel R
// covers R and R blank, and blank covers both blank rows. The file is read only when a path was
// chosen and the row's apply box is ticked. The channel is corrected only when the read succeeds;
// on any failure the row's previous table is kept.
void FDisplayChannel::BrowseClicked(Correction row) {
    const size_t k = static_cast<size_t>(row);
    const bool channelR = row == Correction::R || row == Correction::RBlank;
    const bool blank = row == Correction::SBlank || row == Correction::RBlank;
    QString title;
    switch (row) {
    case Correction::S: title = QStringLiteral("Choose S channel correction filename"); break;
    case Correction::R: title = QStringLiteral("Choose R channel correction filename"); break;
    case Correction::SBlank: title = QStringLiteral("Choose S blank scan correction filename"); break;
    case Correction::RBlank: title = QStringLiteral("Choose R blank scan correction filename"); break;
    }
    // Passing !blank as spcOnly means the S and R rows can pick only SPC files, while the
    // blank-scan rows may also pick text files.
    const QString path = FileBrowse(m_fileBox[k], title, channelR, blank, !blank);
    if (path.isEmpty() || !m_apply[k]->isChecked()) return;
    if (ReadCorrectionFile(path, channelR, blank)) Correct(channelR);
}

void FDisplayChannel::ApplyCheckClicked(Correction row) {
    const size_t k = static_cast<size_t>(row);
    const bool channelR = row == Correction::R || row == Correction::RBlank;
    const bool blank = row == Correction::SBlank || row == Correction::RBlank;
    // The log names are looked up by the row's number k, in the order S, S blank, R, R blank.
    const char* names[4] = {"SApplyCheck", "SBkankApplyCheck", "RApplyCheck", "RBlankApplyCheck"};
    bool imported = false;
    // A ticked box with an empty path imports nothing. It goes straight to Correct with imported
    // still false.
    if (m_apply[k]->isChecked() && !m_fileBox[k]->text().isEmpty()) {
        imported = ReadCorrectionFile(m_fileBox[k]->text(), channelR, blank);
        if (!imported) {
            Log(QStringLiteral("FDisplayChannel.") + QString::fromLatin1(names[k]) + QStringLiteral("_Click, ImportData=False"));
            // Unticking is a click of its own: the channel is corrected without the table.
            m_apply[k]->setChecked(false);
            // The second call finds the box unticked, so it skips the import, logs
            // ImportData=False and corrects the channel. The recursion is one level deep.
            ApplyCheckClicked(row);
            return;
        }
    }
    Log(QStringLiteral("FDisplayChannel.") + QString::fromLatin1(names[k]) + QStringLiteral("_Click, ImportData=") +
        Vb::CStr(imported));
    Correct(channelR);
}

// Picks the reader from the last three characters, lowercased. For example, "scan.SPC" gives "spc"
// and goes to the SPC reader. "scan.text" gives "ext" and is refused here with a message box.
bool FDisplayChannel::ReadCorrectionFile(const QString& path, bool channelR, bool blank) {
    const QString ext = path.right(3).toLower();
    if (ext == QLatin1String("spc")) return ImportSPCCorrectionData(path, channelR, blank);
    if (ext == QLatin1String("txt")) return ImportCorrectionData(path, channelR, blank);
    DisplayChannelBox(QStringLiteral("The file extension is not valid"));
    Log(QStringLiteral("FDisplayChannel.ReadCorrectionFile, Incorrect File extension:") + ext, MDebug::Warning);
    return false;
}

// Reads the file through OwnFileRead and parses it with SSCorrectionFile::ReadText. Every refusal
// shows exactly one box and returns false. Only the Ok outcome stores the parsed table.
bool FDisplayChannel::ImportCorrectionData(const QString& path, bool channelR, bool blank) {
    const auto signatureRefusal = [] {
        Log(QStringLiteral("FDisplayChannel.ImportCorrectionData, Error while importing header"), MDebug::Warning);
        DisplayChannelBox(QStringLiteral("The selected file cannot be imported because it does not contain the "
                                         "appropriate file signature."),
                          Ui::Information, QStringLiteral("Import Text"));
        return false;
    };
    // Opened without waiting and read within the bound, a regular file only: a named pipe would
    // hold the window for good.
    const OwnFileRead::Result read = OwnFileRead::Read(path, kDisplayChannelMaxTextFile);
    if (read.What == OwnFileRead::Outcome::NotAFile) {
        Log(QStringLiteral("FDisplayChannel.ImportCorrectionData, ") + path + QStringLiteral(": ") + OwnFileRead::Why(read), MDebug::Warning);
        DisplayChannelBox(QStringLiteral("The selected file cannot be imported because ") + OwnFileRead::Why(read) + QLatin1Char('.'),
                          Ui::Information, QStringLiteral("Import Text"));
        return false;
    }
    if (read.What == OwnFileRead::Outcome::TooLarge) {
        Log(QStringLiteral("FDisplayChannel.ImportCorrectionData, ") + path + QStringLiteral(" is too large"), MDebug::Warning);
        DisplayChannelBox(QStringLiteral("The selected file cannot be imported because ") +
                              FileRefusal::TooLargeWords(QStringLiteral("a correction file"), kDisplayChannelMaxTextFile) + QLatin1Char('.'),
                          Ui::Information, QStringLiteral("Import Text"));
        return false;
    }
    // Any outcome other than Read, NotAFile or TooLarge leaves opened false. That case is reported
    // below as a file that cannot be found.
    const bool opened = read.What == OwnFileRead::Outcome::Read;
    const QByteArray& bytes = read.Bytes;

    // The parse also runs on the empty bytes of an unopened file, but its result counts only when
    // opened is true.
    SSCorrectionFile::ReadResult r = SSCorrectionFile::ReadText(bytes, channelR);
    if (!opened || r.Result == SSCorrectionFile::Outcome::NoLine) {
        DisplayChannelBox(QStringLiteral("Error:The file cannot be found."));
        Log(QStringLiteral("FDisplayChannel.ImportCorrectionData, Error Import"), MDebug::Warning);
        return false;
    }
    switch (r.Result) {
    case SSCorrectionFile::Outcome::Ok: break;
    case SSCorrectionFile::Outcome::NoRData:
        Log(QStringLiteral("FDisplayChannel.ImportCorrectionData, no R data"), MDebug::Warning);
        DisplayChannelBox(kDisplayChannelNoR, Ui::Critical, QStringLiteral("Error"));
        return false;
    case SSCorrectionFile::Outcome::IncrementBelowOne:
        Log(QStringLiteral("FDisplayChannel.ImportCorrectionData, increment below 1 nm"), MDebug::Warning);
        DisplayChannelBox(kDisplayChannelStepBelowOne);
        return false;
    // Every other parse outcome is reported as a missing file signature.
    default:
        return signatureRefusal();
    }
    // The slot comes from the two flags. For example, channelR true with blank false stores into
    // Correction::R, and channelR false with blank true stores into Correction::SBlank. The table
    // is moved in, so r.Table is not used afterwards.
    m_tables[static_cast<size_t>(channelR ? (blank ? Correction::RBlank : Correction::R)
                                          : (blank ? Correction::SBlank : Correction::S))] = std::move(r.Table);
    return true;
}

// The CSpcFile is made on the first SPC import and reused for every later one. Each Load replaces
// what it held.
bool FDisplayChannel::ImportSPCCorrectionData(const QString& path, bool channelR, bool blank) {
    const auto failed = [] {
        DisplayChannelBox(QStringLiteral("Error:Cannot open the file."));
        Log(QStringLiteral("FDisplayChannel.ImportSPCCorrectionData, Error Import"), MDebug::Warning);
        return false;
    };
    if (!m_spc) m_spc = std::make_unique<CSpcFile>();
    const qint32 ecode = m_spc->Load(path);
    if (ecode != 0) {
        // A known error code shows its own box and then the generic "Cannot open" box through
        // failed(). An unknown code is only logged before the generic box.
        if (ecode == CSpcFile::ErrCannotOpen) {
            DisplayChannelBox(m_spc->NotAFile().isEmpty() ? QStringLiteral("Unable to open the file. File does not exist or is not accessible")
                                                          : QStringLiteral("Unable to open the file: ") + m_spc->NotAFile() + QLatin1Char('.'));
            Log(QStringLiteral("FDisplayChannel.ImportSCPCorrectionData, ecode=") + QString::number(ecode), MDebug::Warning);
        } else if (ecode == CSpcFile::ErrNotSpc) {
            DisplayChannelBox(QStringLiteral("This file is not in SPC format."));
            Log(QStringLiteral("FDisplayChannel.ImportSCPCorrectionData, ecode=") + QString::number(ecode), MDebug::Warning);
        } else {
            Log(QStringLiteral("FDisplayChannel.ImportSCPCorrectionData, ecode unknown, ecode=") + QString::number(ecode),
                MDebug::Warning);
        }
        return failed();
    }
    SSCorrectionFile::ReadResult r = SSCorrectionFile::ReadSpc(*m_spc, channelR);
    Log(QStringLiteral("FDisplayChannel.ImportSCPCorrectionData, FileType=") + QString::number(r.FileType));
    // The first and last X positions and the order flag are logged for every outcome except a
    // wrong file type.
    if (r.Result != SSCorrectionFile::Outcome::WrongFileType) {
        Log(QStringLiteral("FDisplayChannel.ImportSPCCorrectionData, iTempStart=") + QString::number(r.FirstX));
        Log(QStringLiteral("FDisplayChannel.ImportSPCCorrectionData, iTempStop=") + QString::number(r.LastX));
        Log(QStringLiteral("AFDisplayChannel.ImportSPCCorrectionData, fReverseOrder=") + Vb::CStr(r.Reversed));
    }
    switch (r.Result) {
    case SSCorrectionFile::Outcome::Ok: break;
    case SSCorrectionFile::Outcome::NoRData:
        Log(QStringLiteral("FDisplayChannel.ImportSPCCorrectionData, no R subfile"), MDebug::Warning);
        DisplayChannelBox(kDisplayChannelNoR, Ui::Critical, QStringLiteral("Error"));
        return false;
    // A step below 1 nm shows its own message and then the generic "Cannot open" box. Missing R
    // data, by contrast, shows only its own box.
    case SSCorrectionFile::Outcome::IncrementBelowOne:
        DisplayChannelBox(kDisplayChannelStepBelowOne);
        return failed();
    default:
        return failed();
    }
    m_tables[static_cast<size_t>(channelR ? (blank ? Correction::RBlank : Correction::R)
                                          : (blank ? Correction::SBlank : Correction::S))] = std::move(r.Table);
    return true;
}
