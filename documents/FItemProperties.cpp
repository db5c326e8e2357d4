/*
 * Builds the item properties dialog's three pages, fills them from the data the keeper holds for
 * the node handle given to SetItem, and writes back only the fields whose change flags are set.
 * Value labels are found by their caption text through m_values, so AddValue and SetValue must use
 * identical captions. m_filling stops Fill's own changes to the type box from counting as edits.
 * The event filter on the name and comment boxes marks edits on key release, selects their text on
 * focus, and turns Escape there into a restore of that box instead of a close.
 */
#include "FItemProperties.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "FTreeItemDescription.h"
#include "MGlobalsTables.h"
#include "MTextExport.h"
#include "MeasurementTree.h"
#include "ScreenshotRegistry.h"
#include "Vb.h"
#include "TabOrder.h"
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace {
// Shown, with the box disabled, in place of the comment of an item whose CanComment is false.
const QString kPropsNoComment = QStringLiteral("This item cannot have an associated comment.");
}

FItemProperties::FItemProperties(Surroundings surroundings, QWidget* parent) : QDialog(parent), m_s(std::move(surroundings)) {
    setWindowTitle(QStringLiteral("Properties"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    tabProperties = new QTabWidget(this);

    auto* general = new QWidget;
    auto* g = new QGridLayout(general);
    g->addWidget(new QLabel(QStringLiteral("Name:")), 0, 0);
    txtName = new QLineEdit;
    txtName->setObjectName(QStringLiteral("txtName"));
    g->addWidget(txtName, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Type:")), 1, 0);
    cboType = new QComboBox;
    cboType->setObjectName(QStringLiteral("cboType"));
    g->addWidget(cboType, 1, 1);
    // Rows 0 and 1 hold name and type, so the value rows start at 2; each AddValue takes one row
    // and records its caption for SetValue and Value.
    int row = 2;
    for (const char* caption : {"Real Time:", "Live Time:", "Peak Data:", "Peak Channel:", "Start Date:", "Needs Saved:"})
        AddValue(g, row++, QString::fromLatin1(caption));
    auto* instrument = new QLabel(QStringLiteral("Instrument:"));
    QFont bold = instrument->font();
    bold.setBold(true);
    instrument->setFont(bold);
    // The heading spans both columns on a row of its own.
    g->addWidget(instrument, row++, 0, 1, 2);
    for (const char* caption : {"Excitation Mono/Mopol:", "Emission Mono/Mopol 1:", "Emission Mono/Mopol 2:"})
        AddValue(g, row++, QString::fromLatin1(caption));
    // The stretch row below the last value keeps the rows packed at the top of the fixed-size
    // page.
    g->setRowStretch(row, 1);
    tabProperties->addTab(general, QStringLiteral("General"));

    auto* commentPage = new QWidget;
    auto* c = new QVBoxLayout(commentPage);
    auto* top = new QHBoxLayout;
    auto* image = new QLabel;
    image->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(32, 32));
    top->addWidget(image, 0, Qt::AlignTop);
    top->addWidget(new QLabel(QStringLiteral("Enter or edit the comment associated with this plot.")), 1);
    c->addLayout(top);
    txtComment = new QPlainTextEdit;
    txtComment->setObjectName(QStringLiteral("txtComment"));
    txtComment->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    c->addWidget(txtComment);
    tabProperties->addTab(commentPage, QStringLiteral("Comment"));

    // This page is tab index 2; Fill, McsPageShown and Ctrl+Tab refer to it by that index, so the
    // order of addTab calls matters.
    m_mcsPage = new QWidget;
    auto* m = new QGridLayout(m_mcsPage);
    row = 0;
    for (const char* caption : {"Time per Channel:", "Channel per Sweep:", "Sweeps:", "Peak Preset:"})
        AddValue(m, row++, QString::fromLatin1(caption));
    m->setRowStretch(row, 1);
    tabProperties->addTab(m_mcsPage, QStringLiteral("MCS"));

    cmdOK = new QPushButton(QStringLiteral("&OK"));
    cmdApply = new QPushButton(QStringLiteral("&Apply"));
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"));
    cmdOK->setDefault(true);
    cmdOK->setAutoDefault(true);
    // Only MarkChanged enables Apply; Apply disables it again.
    cmdApply->setEnabled(false);
    connect(cmdOK, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(cmdApply, &QPushButton::clicked, this, [this] { Apply(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { CancelClick(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdApply);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabProperties);
    layout->addLayout(buttons);
    setFixedSize(420, 400);

    // The filter on these two boxes marks edits, selects their text on focus and handles Escape
    // and Ctrl+Tab (see eventFilter).
    for (QWidget* w : {static_cast<QWidget*>(txtName), static_cast<QWidget*>(txtComment)}) w->installEventFilter(this);
    FTreeItemDescription::LimitLength(txtComment);
    // Fill's clear, addItem and setCurrentIndex fire this signal too; m_filling keeps those from
    // marking the kind as changed.
    connect(cboType, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling) MarkChanged(m_kindChanged);
    });
    // On the first control of the page shown, not on the tabs above it.
    Ui::OpenOnFirstControl(*this);
}

// The caption is both the label text and the lookup key; the captions used here are all distinct.
QLabel* FItemProperties::AddValue(QGridLayout* grid, int row, const QString& caption) {
    grid->addWidget(new QLabel(caption), row, 0);
    auto* value = new QLabel;
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(value, row, 1);
    m_values.append({caption, value});
    return value;
}

// Sets every label with this caption; an unknown caption changes nothing.
void FItemProperties::SetValue(const QString& caption, const QString& text) {
    for (const auto& [c, label] : m_values)
        if (c == caption) label->setText(text);
}

// The first matching label's text, or an empty string for an unknown caption.
QString FItemProperties::Value(const QString& caption) const {
    for (const auto& [c, label] : m_values)
        if (c == caption) return label->text();
    return QString();
}

bool FItemProperties::McsPageShown() const { return tabProperties->isTabVisible(2); }

bool FItemProperties::ApplyEnabled() const { return cmdApply->isEnabled(); }

// Fill runs at once, so the dialog shows the item as it is now; later changes to the item appear
// only after another SetItem.
void FItemProperties::SetItem(qint32 handle) {
    m_item = handle;
    Fill();
}

// A negative value means no position: InstrumentLine(-1, -1.0f) gives "n/a / n/a", while 0 is
// printed as a number.
QString FItemProperties::InstrumentLine(qint16 monoPos, float mopolPos) {
    const QString mono = monoPos < 0 ? QStringLiteral("n/a") : Vb::CStr(monoPos) + QStringLiteral("nm");
    const QString mopol = mopolPos < 0 ? QStringLiteral("n/a") : Vb::CStr(Vb::CLng(mopolPos)) + QStringLiteral(" deg");
    return mono + QStringLiteral(" / ") + mopol;
}

// Apply hands this text already converted to CR LF line ends; interior line breaks are kept, so "
// a\r\nb\r\n" becomes "a\r\nb".
QString FItemProperties::CommentToStore(const QString& text) {
    QString t = text.trimmed();
    while (t.startsWith(QLatin1String("\r\n"))) t.remove(0, 2);
    while (t.endsWith(QLatin1String("\r\n"))) t.chop(2);
    return t;
}

void FItemProperties::Fill() {
    const QSignalBlocker blockName(txtName);
    m_filling = true;
    // The dialog always opens on the General page.
    tabProperties->setCurrentIndex(0);
    // The title uses the tree node's text, which Escape in the name box also restores from.
    if (m_s.Tree && m_item && m_s.Tree->Exists(m_item)) setWindowTitle(m_s.Tree->Text(m_item) + QStringLiteral(" Properties"));
    const std::shared_ptr<CTreeItem> item = m_item && m_s.Keeper ? m_s.Keeper->ItemData(m_item) : nullptr;
    // With no data for the handle, the boxes keep what they held; Apply makes the same lookup and
    // also does nothing. m_filling is reset first, or later type changes would never be marked.
    if (!item) {
        m_filling = false;
        return;
    }
    txtName->setText(item->ItemName());
    txtName->setToolTip(item->ItemName());
    cboType->clear();
    const bool kinds = m_s.KindChoice;
    // Without a kind choice the box stays empty and disabled, its current index is -1, and Apply
    // leaves the type alone.
    if (kinds) {
        cboType->addItem(QStringLiteral("Prompt"), TreeItemType::Prompt);
        cboType->addItem(QStringLiteral("Decay"), TreeItemType::Decay);
        // Any type other than Prompt is shown as Decay.
        cboType->setCurrentIndex(item->ItemType() == TreeItemType::Prompt ? 0 : 1);
    }
    cboType->setEnabled(kinds);
    SetValue(QStringLiteral("Peak Data:"), Vb::CStr(item->DataPeak()) + QStringLiteral(" counts"));
    SetValue(QStringLiteral("Peak Channel:"), Vb::CStr(item->DataPeakChan()));
    // A start date of -1 marks an item not started.
    SetValue(QStringLiteral("Start Date:"), item->StartDate() == -1 ? QStringLiteral("Not started yet")
                                                                     : MTextExport::DateText(item->StartDate()));
    SetValue(QStringLiteral("Needs Saved:"), item->NeedsSaved() ? QStringLiteral("Yes") : QStringLiteral("No"));
    {
        const QSignalBlocker blockComment(txtComment);
        // Stored comments use CR LF, the box uses LF, and Apply converts back. With signals
        // blocked, LimitLength does not run, so a stored comment longer than MaxLength is shown
        // whole.
        txtComment->setPlainText(item->CanComment() ? QString(item->Comment()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                                                    : kPropsNoComment);
    }
    txtComment->setEnabled(item->CanComment());
    const char* lines[] = {"Excitation Mono/Mopol:", "Emission Mono/Mopol 1:", "Emission Mono/Mopol 2:"};
    // Positions are numbered from 1: index i fills the caption lines[i - 1].
    for (qint16 i = 1; i <= 3; ++i)
        SetValue(QString::fromLatin1(lines[i - 1]), InstrumentLine(item->MonoPos(i), item->MopolPos(i)));

    const bool fast = m_s.Sweeps == SweepCard::FastMCS;
    if (m_s.Sweeps != SweepCard::None) {
        float c = 0;
        qint32 range = 0, sweeps = 0, remaining = 0, peakPreset = 0;
        if (fast) {
            // Without a calibration function the time per channel is 0, which makes Real Time 0 as
            // well.
            c = m_s.FastMCSCal ? m_s.FastMCSCal(item->FMCS_iDwellIndex) : 0.0f;
            range = item->FMCS_iRange;
            sweeps = item->FMCS_lSweeps;
            remaining = item->FMCS_lSweepsRemaining;
            peakPreset = item->FMCS_lPeakPreset;
        } else {
            // 25 ns per dwell index step: index 4 gives 100 ns/ch.
            c = 25.0f * float(item->MCA3MCS_lDwellIndex);
            range = item->MCA3MCS_iRange;
            sweeps = item->MCA3MCS_lSweeps;
            remaining = item->MCA3MCS_lSweepsRemaining;
            peakPreset = item->MCA3MCS_lPeakPreset;
        }
        tabProperties->setTabVisible(2, true);
        SetValue(QStringLiteral("Time per Channel:"), Vb::CStr(c) + QStringLiteral(" ns/ch"));
        SetValue(QStringLiteral("Channel per Sweep:"), Vb::CStr(range) + QStringLiteral(" ch"));
        SetValue(QStringLiteral("Live Time:"), QStringLiteral("n/a"));
        // Sweeps remaining means the scan is still running. With 100 sweeps and 40 remaining, done
        // is 60, Sweeps reads "60 of 100" when the data is valid, and Real Time is built from 100
        // ns/ch × 1024 ch × 60 = 6,144,000 ns.
        const bool running = remaining > 0;
        const qint32 done = running ? sweeps - remaining : sweeps;
        SetValue(QStringLiteral("Real Time:"),
                 item->DataValid() ? MGlobals::FormatTime(c * float(range) * float(done), 2) : QStringLiteral("n/a"));
        SetValue(QStringLiteral("Sweeps:"), running && item->DataValid()
                                                ? Vb::CStr(done) + QStringLiteral(" of ") + Vb::CStr(sweeps)
                                                : Vb::CStr(sweeps));
        SetValue(QStringLiteral("Peak Preset:"), peakPreset == 0 ? QStringLiteral("disabled")
                                                                 : Vb::CStr(peakPreset) + QStringLiteral(" counts"));
    } else {
        // Hidden, the MCS page is also skipped by Ctrl+Tab.
        tabProperties->setTabVisible(2, false);
        SetValue(QStringLiteral("Real Time:"), Vb::CStr(item->RealTime()) + QStringLiteral(" seconds"));
        SetValue(QStringLiteral("Live Time:"), Vb::CStr(item->LiveTime()) + QStringLiteral(" seconds"));
    }
    m_filling = false;
}

// Taking the flag by reference lets one method serve all three change flags.
void FItemProperties::MarkChanged(bool& flag) {
    flag = true;
    cmdApply->setEnabled(true);
}

// The item is looked up again rather than kept from Fill; only flagged fields are written, and the
// item is always handed back through SetItemData.
void FItemProperties::Apply() {
    const std::shared_ptr<CTreeItem> item = m_item && m_s.Keeper ? m_s.Keeper->ItemData(m_item) : nullptr;
    if (!item) return;
    // currentData holds the TreeItemType value that Fill stored with each entry.
    if (m_kindChanged && cboType->currentIndex() >= 0) item->SetItemType(cboType->currentData().toInt());
    if (m_nameChanged) {
        // The name is trimmed, then copied to the tree node and the window title so all three
        // agree.
        item->SetItemName(txtName->text().trimmed());
        if (m_s.Tree && m_s.Tree->Exists(m_item)) m_s.Tree->SetText(m_item, item->ItemName());
        setWindowTitle(item->ItemName() + QStringLiteral(" Properties"));
    }
    if (m_commentChanged)
        item->SetComment(CommentToStore(txtComment->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"))));
    m_s.Keeper->SetItemData(m_item, item);
    cmdApply->setEnabled(false);
    // Cleared so that a later Apply writes nothing unless something is edited again.
    m_nameChanged = m_kindChanged = m_commentChanged = false;
}

// OK applies even when nothing was changed.
void FItemProperties::OkClick() {
    Apply();
    Cancel = false;
    accept();
}

void FItemProperties::CancelClick() { reject(); }

// The Cancel button, the close box and an Escape release outside the boxes all come here.
void FItemProperties::reject() {
    Cancel = true;
    QDialog::reject();
}

bool FItemProperties::eventFilter(QObject* watched, QEvent* event) {
    const bool name = watched == txtName, comment = watched == txtComment;
    if (!name && !comment) return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
        // Deferred to the event loop, so the selection is made after the focus event has been
        // fully handled.
        if (name) QTimer::singleShot(0, txtName, [box = txtName] { box->selectAll(); });
        else {
            QTimer::singleShot(0, txtComment, [box = txtComment] { box->selectAll(); });
            // Enter makes a new line in the comment.
            cmdOK->setDefault(false);
            cmdOK->setAutoDefault(false);
        }
        break;
    case QEvent::FocusOut:
        // The trimmed name is written back on leaving; this alone does not mark a change.
        if (name) txtName->setText(txtName->text().trimmed());
        else {
            // OK becomes the default button again once the comment box loses focus.
            cmdOK->setDefault(true);
            cmdOK->setAutoDefault(true);
        }
        break;
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Escape in a box restores it (on release) and never closes the dialog.
        if (key->key() == Qt::Key_Escape) return true;
        // Forwarded to the dialog's keyPressEvent so Ctrl+Tab switches pages from inside a box,
        // and kept from the box itself.
        if (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ControlModifier)) {
            keyPressEvent(const_cast<QKeyEvent*>(key));
            return true;
        }
        break;
    }
    case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The matching release is swallowed, so Ctrl+Tab does not mark an edit.
        if (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ControlModifier)) return true;
        if (key->key() == Qt::Key_Escape) {
            if (name) {
                if (m_s.Tree && m_s.Tree->Exists(m_item)) txtName->setText(m_s.Tree->Text(m_item));
                m_nameChanged = false;
            } else {
                // With no item, the box keeps its text, but the flag is still cleared.
                const std::shared_ptr<CTreeItem> item = m_s.Keeper ? m_s.Keeper->ItemData(m_item) : nullptr;
                const QSignalBlocker block(txtComment);
                if (item) txtComment->setPlainText(QString(item->Comment()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
                m_commentChanged = false;
            }
            return true;
        }
        // Every other key released in a box marks it changed, including keys that edit nothing,
        // such as arrows.
        MarkChanged(name ? m_nameChanged : m_commentChanged);
        break;
    }
    default: break;
    }
    return QDialog::eventFilter(watched, event);
}

void FItemProperties::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Tab && (event->modifiers() & Qt::ControlModifier)) {
        // The next visible page, from the last back to the first.
        const int n = tabProperties->count();
        int i = tabProperties->currentIndex();
        // At most n steps, so the loop ends even when no other page is visible. From General with
        // MCS hidden it goes to Comment; from Comment it skips hidden index 2 and wraps to
        // General.
        for (int step = 0; step < n; ++step) {
            i = (i + 1) % n;
            if (tabProperties->isTabVisible(i)) break;
        }
        tabProperties->setCurrentIndex(i);
        return;
    }
    // Escape closes on its release.
    if (event->key() == Qt::Key_Escape) return;
    QDialog::keyPressEvent(event);
}

void FItemProperties::keyReleaseEvent(QKeyEvent* event) {
    // The press was ignored, so the dialog closes once, on the release. Escape released inside a
    // box is consumed by the filter and never reaches this method.
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyReleaseEvent(event);
}

namespace {
// The picture's one decay, owned by the dialog: items that outlive the program's own statics
// (the working store's list of disk users) would be released after them at exit.
struct FItemPropertiesPictureDocument : QObject {
    MeasurementTree tree;
    CTreeItemStorageIUnknown keeper;
    qint32 node = 0;
};

// Registers a builder for a sample dialog over a tree and keeper of its own; the document object
// holding them is parented to the dialog.
[[maybe_unused]] const bool kFItemPropertiesScreenshot = ScreenshotRegistry::Register(QStringLiteral("FItemProperties"), [] {
    auto* doc = new FItemPropertiesPictureDocument;
    // The keeper is initialised on the tree before any node is added.
    doc->keeper.Initialise(doc->tree);
    doc->node = doc->tree.Add(0, MeasurementTree::Last, QStringLiteral("Plot-2"), QStringLiteral("Decay 1"), QStringLiteral("TICK"));
    auto item = std::make_shared<CTreeItem>();
    item->AsDecay();
    item->SetItemName(QStringLiteral("Decay 1"));
    item->SetRealTime(60.0f);
    item->SetLiveTime(59.5f);
    item->SetDataPeak(10000.0f);
    item->SetDataPeakChan(212);
    item->SetStartDate(46005.6423611111);
    item->SetMonoPos(1, 405);
    item->SetMopolPos(1, 0.0f);
    item->SetMonoPos(2, 520);
    item->SetMopolPos(2, 54.7f);
    // Negative positions make the second emission line read "n/a / n/a".
    item->SetMonoPos(3, -1);
    item->SetMopolPos(3, -1.0f);
    item->SetComment(QStringLiteral("Coumarin 153 in ethanol"));
    doc->keeper.SetItemData(doc->node, item);
    // Sweeps is left as None, so the MCS page is hidden.
    auto* d = new FItemProperties({.Tree = &doc->tree, .Keeper = &doc->keeper, .KindChoice = true});
    doc->setParent(d);   // released after the dialog's own destructor has run
    d->SetItem(doc->node);
    return d;
});
}
