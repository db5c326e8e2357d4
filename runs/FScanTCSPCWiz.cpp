#include "FScanTCSPCWiz.h"
#include "CheckedSpinBox.h"
#include "DialogBanner.h"
#include "FFileReplace.h"
#include "MDebug.h"
#include "MFile.h"
#include "MGlobalsRoutines.h"
#include "NumberEntry.h"
#include "Prompt.h"
#include "ScreenshotRegistry.h"
#include "TcspcDataSetFile.h"
#include "Vb.h"
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

using MDebug::Log;

// The run time per scan: a whole value shows bare ("2 s"), a fraction as it was typed. A typed
// text goes through the number check: what the field takes is what the words under it say.
class ScanSecondsField : public DecimalSpinBox {
public:
    using DecimalSpinBox::DecimalSpinBox;
    // Its text as it is typed: the spin box itself tells of a change only once it is taken.
    QLineEdit* Editor() const { return lineEdit(); }
    QString textFromValue(double value) const override { return NumberEntry::BareText(locale(), value, decimals()); }
};

FScanTCSPCWiz::FScanTCSPCWiz(bool brevitaPresent, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("FScanTCSPCWiz"));
    setWindowTitle(QStringLiteral("Sequential TCSPC Wizard"));
    auto* banner = MakeDialogBanner(this, QStringLiteral(":/icons/tools/Start.svg"),
                                    QStringLiteral("Multiple TCSPC measurements with or without external synchronisation."));

    chkMasterMode = new QCheckBox(QStringLiteral("Master Mode"), this);
    chkMasterMode->setObjectName(QStringLiteral("chkMasterMode"));
    chkTriggered = new QCheckBox(QStringLiteral("Triggered"), this);
    chkTriggered->setObjectName(QStringLiteral("chkTriggered"));
    lblRTPreset = new QLabel(QStringLiteral("Run time per scan:"), this);
    lblRTPreset->setObjectName(QStringLiteral("lblRTPreset"));
    m_secondsField = new ScanSecondsField(this);
    cwRT = m_secondsField;
    cwRT->setObjectName(QStringLiteral("cwRT"));
    // The card's run-time preset counts whole seconds. The field takes a typed fraction (or
    // less than a second) as it was typed, so that it can say what the scan will run instead of
    // putting its old value back without a word; the value it keeps is whole (TakeScanSeconds).
    cwRT->setRange(0.0, 86400.0);
    cwRT->setDecimals(3);
    cwRT->setSuffix(QStringLiteral(" s"));
    cwRT->setKeyboardTracking(false);
    cwRT->setToolTip(QStringLiteral("Whole seconds, one at least: a fraction is taken to the nearest second."));
    cwRT->setValue(10.0);
    auto* lblNumLoop = new QLabel(QStringLiteral("Number of scans:"), this);
    lblNumLoop->setObjectName(QStringLiteral("lblNumLoop"));
    cwNumScan = new NumberSpinBox(this);
    cwNumScan->setObjectName(QStringLiteral("cwNumScan"));
    cwNumScan->setRange(1, 32767);
    cwNumScan->setValue(10);
    lblSeriesLength = new QLabel(this);
    lblSeriesLength->setObjectName(QStringLiteral("lblSeriesLength"));
    lblSeriesLength->setWordWrap(true);
    // The boxes are made in the order they are shown, which is the order Tab visits them.
    chkLEDPower = new QCheckBox(QStringLiteral("Disable Brevita while moving"), this);
    chkLEDPower->setObjectName(QStringLiteral("chkLEDPower"));
    chkLEDPower->setChecked(true);
    chkAcqBlind = new QCheckBox(QStringLiteral("Blind acquisition"), this);
    chkAcqBlind->setObjectName(QStringLiteral("chkAcqBlind"));
    auto* lblFile = new QLabel(QStringLiteral("Filename:"), this);
    lblFile->setObjectName(QStringLiteral("lblFile"));
    txtFilename = new QLineEdit(QStringLiteral("Select a file using the browse button ->"), this);
    txtFilename->setObjectName(QStringLiteral("txtFilename"));
    txtFilename->setReadOnly(true);
    txtFilename->setMinimumWidth(260);
    cmdBrowse = new QPushButton(QStringLiteral("..."), this);
    cmdBrowse->setObjectName(QStringLiteral("cmdButton2"));
    cmdBrowse->setFixedWidth(28);
    cmdStart = new QPushButton(QStringLiteral("&Start"), this);
    cmdStart->setObjectName(QStringLiteral("cmdButton0"));
    QFont bold = cmdStart->font();
    bold.setBold(true);
    cmdStart->setFont(bold);
    cmdStart->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdButton1"));

    auto* grid = new QGridLayout;
    grid->addWidget(chkMasterMode, 0, 0);
    grid->addWidget(chkTriggered, 0, 1);
    grid->addWidget(lblRTPreset, 1, 0);
    grid->addWidget(cwRT, 1, 1);
    grid->addWidget(lblNumLoop, 2, 0);
    grid->addWidget(cwNumScan, 2, 1);
    grid->addWidget(lblSeriesLength, 3, 0, 1, 2);
    grid->addWidget(chkLEDPower, 4, 0, 1, 2);
    grid->addWidget(chkAcqBlind, 5, 0, 1, 2);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(lblFile);
    fileRow->addWidget(txtFilename, 1);
    fileRow->addWidget(cmdBrowse);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdStart);
    buttons->addWidget(cmdCancel);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 6, 10, 0);
    body->addLayout(grid);
    body->addLayout(fileRow);
    body->addSpacing(4);
    body->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(banner);
    layout->addLayout(body);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Loading: the LED box only counts when the hub has the LED source; the Master Mode
    // controls follow their box.
    m_cancel = false;
    chkLEDPower->setEnabled(brevitaPresent);
    MasterModeClicked();

    connect(chkMasterMode, &QCheckBox::toggled, this, &FScanTCSPCWiz::MasterModeClicked);
    connect(cwRT, &QDoubleSpinBox::valueChanged, this, &FScanTCSPCWiz::TakeScanSeconds);
    // While a number is typed the words follow what the field would take of it.
    connect(m_secondsField->Editor(), &QLineEdit::textChanged, this, [this] {
        if (!m_takingSeconds) ShowSeriesLength();
    });
    connect(cwNumScan, &QSpinBox::valueChanged, this, &FScanTCSPCWiz::ShowSeriesLength);
    connect(cmdBrowse, &QPushButton::clicked, this, &FScanTCSPCWiz::BrowseClick);
    connect(cmdStart, &QPushButton::clicked, this, [this] { StartClick(); });
    connect(cmdCancel, &QPushButton::clicked, this, &FScanTCSPCWiz::reject);
}

void FScanTCSPCWiz::MasterModeClicked() {
    const bool master = chkMasterMode->isChecked();
    chkTriggered->setEnabled(master);
    lblRTPreset->setEnabled(master);
    cwRT->setEnabled(master);
    ShowSeriesLength();
}

qint32 FScanTCSPCWiz::ScanSeconds(double rtpreset) {
    // Whole seconds, halves to even; below half a second there would be no preset at all and
    // the scan would never end.
    return std::max<qint32>(1, Vb::CLng(rtpreset));
}

QString FScanTCSPCWiz::SeriesLengthText(bool master, double rtpreset, qint32 scans) {
    if (!master) return QStringLiteral("The external master sets how long each scan lasts.");
    const qint32 each = ScanSeconds(rtpreset);
    const qint64 total = qint64(each) * scans;
    QString length;
    if (total < 60) length = QString::number(total) + QStringLiteral(" s");
    else if (total < 3600)
        length = QString::number(total / 60) + QStringLiteral(" min") +
                 (total % 60 ? QStringLiteral(" ") + QString::number(total % 60) + QStringLiteral(" s") : QString());
    else
        length = QString::number(total / 3600) + QStringLiteral(" h") +
                 (total % 3600 >= 60 ? QStringLiteral(" ") + QString::number(total % 3600 / 60) + QStringLiteral(" min") : QString());
    // The moves between scans (and, triggered, the waits for the triggers) come on top.
    return QString::number(scans) + (scans == 1 ? QStringLiteral(" scan of ") : QStringLiteral(" scans of ")) +
           QString::number(each) + QStringLiteral(" s: at least ") + length + QStringLiteral(".");
}

QString FScanTCSPCWiz::TakenSecondsText(double typed, bool typing) {
    const qint32 taken = ScanSeconds(typed);
    if (typed == double(taken)) return QString();
    return QLocale().toString(typed, 'g', 10) + (typing ? QStringLiteral(" s would be taken as ") : QStringLiteral(" s was taken as ")) +
           QString::number(taken) + QStringLiteral(" s: a scan runs whole seconds, one at least.");
}

void FScanTCSPCWiz::TakeScanSeconds(double typed) {
    const qint32 taken = ScanSeconds(typed);
    if (typed != double(taken)) {
        m_takenNote = TakenSecondsText(typed, false);
        m_takingSeconds = true;
        cwRT->setValue(taken);
        m_takingSeconds = false;
    } else if (!m_takingSeconds) {
        m_takenNote.clear();
    }
    ShowSeriesLength();
}

void FScanTCSPCWiz::ShowSeriesLength() {
    const bool master = chkMasterMode->isChecked();
    double seconds = cwRT->value();
    QString note = m_takenNote;
    // A number being typed has not reached the value yet: the words give what it would run,
    // or, for a text the field cannot take, why.
    if (master && m_secondsField->Editor()->isModified()) {
        const NumberEntry::Result typed = m_secondsField->CheckText();
        if (!typed.Taken()) {
            lblSeriesLength->setText(QString(typed.Refusal).replace(QStringLiteral("\n\n"), QStringLiteral(" ")));
            return;
        }
        seconds = *typed.Value;
        note = TakenSecondsText(seconds, true);
    }
    const QString length = SeriesLengthText(master, seconds, cwNumScan->value());
    lblSeriesLength->setText(master && !note.isEmpty() ? note + QStringLiteral(" ") + length : length);
}

void FScanTCSPCWiz::BrowseClick() {
    Ui::FileRequest request;
    request.Title = QStringLiteral("Please choose...");
    request.Filter = QStringLiteral("EVQ Files (*.evq)|*.evq");
    request.DefaultExt = QStringLiteral(".evq");
    request.Flags = Ui::PathMustExist | Ui::HideReadOnly;
    for (;;) {
        request.FileName.clear();
        const std::optional<QString> chosen = Ui::Prompt::Current().SaveFile(request);
        // Cancelling the save dialog keeps the previous choice.
        if (!chosen || chosen->isEmpty()) return;
        if (!MFile::FileExists(*chosen)) {
            TakeName(*chosen, false);
            return;
        }
        FFileReplace question(this);
        question.TargetFilename = *chosen;
        Ui::Prompt::Current().ShowModal(question);
        if (question.Yes) {
            // The old file stays until the run writes the new one (WriteDataSet).
            Log(QStringLiteral("FScanTCSPCWiz.cmdButton_Click: replacing ") + *chosen + QStringLiteral(" when the run writes it"),
                MDebug::Information);
            TakeName(*chosen, true);
            return;
        }
    }
}

void FScanTCSPCWiz::TakeName(const QString& path, bool replaceConfirmed) {
    QString shown = path;
    MGlobals::CompactPath(shown, txtFilename->width() - 5, QFontMetrics(txtFilename->font()));
    txtFilename->setText(shown);
    txtFilename->setToolTip(path);
    m_fileChosen = true;
    m_replaceConfirmed = replaceConfirmed;
}

bool FScanTCSPCWiz::StartClick() {
    // The run takes what the fields show: a typed text not taken yet is taken now, and one the
    // field cannot take is refused and starts nothing.
    if (!NumberEntry::CommitFields(this)) return false;
    if (!m_fileChosen) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("You must select a file before continuing."), Ui::OKOnly,
                                     QStringLiteral("Sequential TCSPC"));
        return false;
    }
    m_fileName = txtFilename->toolTip();
    const bool master = chkMasterMode->isChecked();
    m_mode = master ? 1 : 0;
    if (master) {
        m_triggered = chkTriggered->isChecked();
        m_rtpreset = static_cast<double>(static_cast<float>(cwRT->value()));
    }
    m_brevitaToggle = chkLEDPower->isEnabled() ? chkLEDPower->isChecked() : false;
    m_acquireBlind = chkAcqBlind->isChecked();
    m_numScan = static_cast<qint16>(cwNumScan->value());
    m_cancel = false;
    accept();
    return true;
}

void FScanTCSPCWiz::reject() {
    // The Cancel button, Escape and the title bar's close.
    m_cancel = true;
    QDialog::reject();
}

bool FScanTCSPCWiz::WriteDataSet(const std::function<void(const std::shared_ptr<Storage>& root)>& measure,
                                 const std::function<bool()>& holdsMeasurement) const {
    // No command of the program reads a data set back: a kept leftover's box says so.
    return TcspcDataSetFile::MeasureIntoTemporary(m_fileName, measure, holdsMeasurement,
                                           LeftoverFile::Keeping{QStringLiteral("Sequential TCSPC"), LeftoverFile::OpenedBy::NoCommand});
}

namespace {
[[maybe_unused]] const bool kFScanTCSPCWizScreenshot = ScreenshotRegistry::Register(QStringLiteral("FScanTCSPCWiz"), []() -> QWidget* {
    auto* d = new FScanTCSPCWiz(true);
    d->chkMasterMode->setChecked(true);
    return d;
});
} // namespace
