/*
 * Lists the monochromators and polarisers that the component library registers in the
 * local-machine registry, lets the user tick up to three of each and pick one device per row, and
 * saves the picks through CQV as a new named configuration. The constructor builds the rows, then
 * reads both registry sections once into m_monos and m_mopols. Each row's list is filled from
 * those vectors in the same order, so a list's current index is also the index into its vector. OK
 * runs ButtonClick, which commits the number fields and then calls Save. Save asks for a name,
 * creates the configuration and writes one value per ticked row plus the two joined key lists.
 */
#include "FQVConfig.h"
#include "NumberEntry.h"
#include "CQV.h"
#include "CRegistry.h"
#include "MDebug.h"
#include "MGlobalsRoutines.h"
#include "Prompt.h"
#include "ScreenshotRegistry.h"
#include "SimQuorvane.h"
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

namespace {

const QString kQvConfigTitle = QStringLiteral("Quorvane Configuration");
// Root of the component library's registry area; ReadSection and the screenshot factory both
// append a section and a sub-key to it, separated by backslashes.
const QString kBase = QStringLiteral("Software\\Corvel Aslit\\Components\\");


} // namespace

FQVConfig::FQVConfig(CQV& qv, QWidget* parent) : QDialog(parent), m_qv(qv) {
    setObjectName(QStringLiteral("FQVConfig"));
    setWindowTitle(kQvConfigTitle);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    auto* info = new QLabel(QStringLiteral("Please select the devices that make up your current Quorvane configuration."), this);
    info->setObjectName(QStringLiteral("lblInfo"));
    info->setWordWrap(true);

    // Captions for the three monochromator rows, indexed by row.
    static const char* const monoCaptions[3] = {"Excitation Mono:", "Emission Mono 1:", "Emission Mono 2:"};
    // Every polariser row reads "Excitation Mopol", as the dialog always has.
    auto* grid = new QGridLayout;
    // Grid rows 0 to 2 hold the monochromators and rows 3 to 5 the polarisers, so row r of each
    // set sits three grid rows apart. Each list starts disabled and follows its check box through
    // toggled, so a device can be picked only in a ticked row.
    for (int row = 0; row < 3; ++row) {
        m_chkMono[size_t(row)] = new QCheckBox(QLatin1String(monoCaptions[row]), this);
        m_chkMono[size_t(row)]->setObjectName(QStringLiteral("chkMonoPresent%1").arg(row));
        m_cboMono[size_t(row)] = new QComboBox(this);
        m_cboMono[size_t(row)]->setObjectName(QStringLiteral("cboMono%1").arg(row));
        m_cboMono[size_t(row)]->setEnabled(false);
        m_chkMopol[size_t(row)] = new QCheckBox(QStringLiteral("Excitation Mopol"), this);
        m_chkMopol[size_t(row)]->setObjectName(QStringLiteral("chkMopolPresent%1").arg(row));
        m_cboMopol[size_t(row)] = new QComboBox(this);
        m_cboMopol[size_t(row)]->setObjectName(QStringLiteral("cboMopol%1").arg(row));
        m_cboMopol[size_t(row)]->setEnabled(false);
        grid->addWidget(m_chkMono[size_t(row)], row, 0);
        grid->addWidget(m_cboMono[size_t(row)], row, 1);
        grid->addWidget(m_chkMopol[size_t(row)], row + 3, 0);
        grid->addWidget(m_cboMopol[size_t(row)], row + 3, 1);
        connect(m_chkMono[size_t(row)], &QCheckBox::toggled, m_cboMono[size_t(row)], &QWidget::setEnabled);
        connect(m_chkMopol[size_t(row)], &QCheckBox::toggled, m_cboMopol[size_t(row)], &QWidget::setEnabled);
    }
    // Column 1 holds the lists; it takes all spare width and is at least 200 pixels wide.
    grid->setColumnStretch(1, 1);
    grid->setColumnMinimumWidth(1, 200);
    // Tab goes down the rows as they stand: the monochromators, then the polarisers.
    QWidget* previous = nullptr;
    // Walks the monochromator array first and then the polariser array. Each check box is chained
    // to its own list, and that list to the next check box; the pointer comparison picks the
    // matching list array.
    for (const auto* boxes : {&m_chkMono, &m_chkMopol})
        for (size_t row = 0; row < 3; ++row) {
            QWidget* check = (*boxes)[row];
            QWidget* list = boxes == &m_chkMono ? static_cast<QWidget*>(m_cboMono[row]) : m_cboMopol[row];
            if (previous) QWidget::setTabOrder(previous, check);
            QWidget::setTabOrder(check, list);
            previous = list;
        }

    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setObjectName(QStringLiteral("cmdButton0"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->setObjectName(QStringLiteral("cmdButton1"));
    connect(ok, &QPushButton::clicked, this, [this] { ButtonClick(0); });
    connect(cancel, &QPushButton::clicked, this, [this] { ButtonClick(1); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(info);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    // Load.
    Cancel = false;
    // A monochromator sub-key must start with "mono" once lower-cased, and a polariser sub-key
    // with "polarizer"; any other key is logged and left out.
    m_monos = ReadSection(QStringLiteral("Monos"), QStringLiteral("mono"),
                          QStringLiteral("FQVConfig.Form_Load: there are no keys in the Monos section!"),
                          QStringLiteral("FQVConfig.Form_Load: invalid key in the Monos section:"));
    m_mopols = ReadSection(QStringLiteral("Accessories\\Polarizers"), QStringLiteral("polarizer"),
                           QStringLiteral("FQVConfig.Form_Load: there are no keys in the Mopols section!"),
                           QStringLiteral("FQVConfig.Form_Load: invalid key in the Polarizers section:"));
    // Every row of a kind lists the same entries, in the vector's order. A row whose list stays
    // empty gets a disabled check box, so it can never be ticked and Save never reads its index;
    // otherwise the first device is preselected.
    for (size_t row = 0; row < 3; ++row) {
        for (const DeviceEntry& e : m_monos) m_cboMono[row]->addItem(e.DisplayName);
        for (const DeviceEntry& e : m_mopols) m_cboMopol[row]->addItem(e.DisplayName);
        for (auto [check, list] : {std::pair{m_chkMono[row], m_cboMono[row]}, std::pair{m_chkMopol[row], m_cboMopol[row]}}) {
            if (list->count() == 0) check->setEnabled(false);
            else list->setCurrentIndex(0);
        }
    }
    // Sized to the filled lists before it is centred on the parent; with no parent the window
    // keeps the position the platform gives it.
    adjustSize();
    if (parent) move(parent->geometry().center() - rect().center());
}

FQVConfig::~FQVConfig() = default;

QVector<FQVConfig::DeviceEntry> FQVConfig::ReadSection(const QString& section, const QString& prefix,
                                                       const QString& noKeys, const QString& invalidKey) {
    // Returns one entry per valid sub-key, in enumeration order. When the section has no sub-keys
    // it logs noKeys and returns an empty vector.
    QVector<DeviceEntry> entries;
    CRegistry reg;
    reg.SetClassKey(CRegistry::HKEY_LOCAL_MACHINE);
    reg.SetSectionKey(kBase + section);
    VbArray<QString> names;
    qint32 count = 0;
    reg.EnumerateSections(names, count);
    if (count == 0) {
        MDebug::Warn(noKeys);
        return entries;
    }
    // Names are read from index 1 to count. A key is kept when its lower-cased form starts with
    // prefix: with "mono", "Mono2" becomes "mono2" and is kept, while "Lamp1" is logged with
    // invalidKey and skipped. The prefix is compared as given, so it must be lower case to match.
    for (qint32 i = 1; i <= count; ++i) {
        const QString key = names(i);
        if (!key.toLower().startsWith(prefix)) {
            MDebug::Warn(invalidKey + key);
            continue;
        }
        // Each kept key gets its own registry object pointed at that sub-key. Its "szName" value
        // becomes the display name, and the key name keeps its original case.
        CRegistry value;
        value.SetClassKey(CRegistry::HKEY_LOCAL_MACHINE);
        value.SetSectionKey(kBase + section + QLatin1Char('\\') + key);
        value.SetValueKey(QStringLiteral("szName"));
        entries.append({key, value.Value().toString()});
    }
    return entries;
}

void FQVConfig::ButtonClick(int index) {
    switch (index) {
    case 0:
        // A typed wavelength, bandpass or angle the number check refuses keeps the dialog open.
        if (NumberEntry::CommitFields(this) && Save()) accept();
        break;
    // Goes through the overridden reject, which sets Cancel first.
    case 1: reject(); break;
    default: MDebug::Warn(QStringLiteral("FQVConfig.cmdButton_Click: Case Else, Index = ") + QString::number(index));
    }
}

// Escape, the close box and the Cancel button all reach this override, so Cancel is true after any
// of them.
void FQVConfig::reject() {
    Cancel = true;
    QDialog::reject();
}

// Returns false when the prompt is cancelled or left empty; ButtonClick then keeps the dialog open
// and nothing is written. A name with a forbidden file-name character, or one CQV already holds,
// shows a message and asks again. The loop therefore ends only with a usable name or with no name
// at all.
bool FQVConfig::Save() {
    // These characters only fill the message; the test itself is HasInvalidFileNameChars.
    static const QString invalid = QStringLiteral("\\/:*?\"<>|");
    QString name;
    for (;;) {
        const std::optional<QString> answer =
            Ui::Prompt::Current().InputBox(QStringLiteral("Please supply a name for this configuration."), kQvConfigTitle);
        if (!answer || answer->isEmpty()) return false;
        name = *answer;
        if (MGlobals::HasInvalidFileNameChars(name)) {
            Ui::Prompt::Current().MsgBox(
                QStringLiteral("Configuration names cannot contain any of the following characters: ") + invalid,
                Ui::Information, QStringLiteral("Configuration Name Conflict"));
            continue;
        }
        if (m_qv.ConfigExists(name)) {
            Ui::Prompt::Current().MsgBox(
                QStringLiteral("That name is already in use.  You must choose a different configuration name."),
                Ui::Information, QStringLiteral("Configuration Name Conflict"));
            continue;
        }
        break;
    }
    // Created before the writes below, which pass no configuration name.
    m_qv.ConfigCreate(name);
    QStringList monoKeys, mopolKeys;
    // For each ticked row with a valid selection, rows 0 to 2 in turn, it writes the device's key
    // with its display name as the value and adds the key to keys. If two rows choose the same
    // device, that device is written twice and its key is listed twice.
    const auto writeRows = [this](const std::array<QCheckBox*, 3>& checks, const std::array<QComboBox*, 3>& lists,
                                  const QVector<DeviceEntry>& entries, QStringList& keys) {
        for (size_t row = 0; row < 3; ++row) {
            if (!checks[row]->isChecked()) continue;
            const int chosen = lists[row]->currentIndex();
            // Skips a list with no current item, whose index is -1.
            if (chosen < 0 || chosen >= entries.size()) continue;
            m_qv.ConfigWriteString(entries[chosen].KeyName, entries[chosen].DisplayName);
            keys.append(entries[chosen].KeyName);
        }
    };
    writeRows(m_chkMono, m_cboMono, m_monos, monoKeys);
    writeRows(m_chkMopol, m_cboMopol, m_mopols, mopolKeys);
    // The keys are joined with '|': ticked rows that picked Mono1 and Mono2 give "Mono1|Mono2".
    m_qv.ConfigWriteString(QStringLiteral("Monos"), monoKeys.join(QLatin1Char('|')));
    m_qv.ConfigWriteString(QStringLiteral("Mopols"), mopolKeys.join(QLatin1Char('|')));
    return true;
}

namespace {

// Registers a factory that builds this dialog for a screenshot; initialising the static bool makes
// the registration run when the program loads.
[[maybe_unused]] const bool kFQVConfigScreenshot = ScreenshotRegistry::Register(QStringLiteral("FQVConfig"), []() -> QWidget* {
    // The library's registry area as an installed system has it.
    const auto put = [](const QString& section, const QString& key, const QString& name) {
        // Writes one device sub-key with its "szName" string, in the layout ReadSection reads.
        CRegistry reg;
        reg.SetClassKey(CRegistry::HKEY_LOCAL_MACHINE);
        reg.SetSectionKey(kBase + section + QLatin1Char('\\') + key);
        reg.SetValueKey(QStringLiteral("szName"));
        reg.SetValueType(CRegistry::REG_SZ);
        reg.SetValue(name);
    };
    // Two monochromators and one polariser, so each monochromator list holds two entries and each
    // polariser list holds one.
    put(QStringLiteral("Monos"), QStringLiteral("Mono1"), QStringLiteral("Excitation Mono"));
    put(QStringLiteral("Monos"), QStringLiteral("Mono2"), QStringLiteral("Emission Mono"));
    put(QStringLiteral("Accessories\\Polarizers"), QStringLiteral("Polarizer1"), QStringLiteral("Excitation Polarizer"));
    // Static because the dialog keeps a reference to it after this factory returns; it is built
    // once, over a simulated library with a default description.
    static CQV qv([] {
        CQV::Surroundings links;
        links.Library = std::make_shared<Quorvane::SimQuorvaneLibrary>(Quorvane::SimQuorvaneDescription{});
        return links;
    }());
    auto* dialog = new FQVConfig(qv);
    // Ticking row 0 also enables its list, through the toggled connection.
    dialog->MonoCheck(0)->setChecked(true);
    return dialog;
});

} // namespace
