/*
 * A category tree on the left drives a stack of settings pages on the right. Each tree node
 * carries its key, page number and icon name in item roles. OpenNode finds a node by key, selects
 * it with signals blocked, fills and shows its page through ShowPanel, and sets the banner. Load
 * must run before the dialog is shown: it pauses the temperature controller's polling, builds the
 * tree, fixes the window size and opens the first node. Unload restores the polling once.
 * m_loading keeps MarkChanged from enabling Apply while pages are being filled. ShowFor runs Load,
 * the modal loop, then Unload.
 */
#include "FSettings.h"
#include <QScrollBar>
#include <algorithm>
#include "GreyedWhileWaiting.h"
#include "ISettingsCard.h"
#include "ITempControl.h"
#include "IconList.h"
#include "MDebug.h"
#include "MGlobalsRoutines.h"
#include "MGlobalsSettings.h"
#include "Prompt.h"
#include "SettingsCardPage.h"
#include "SettingsMcsPage.h"
#include "SettingsMotorPage.h"
#include "SettingsPrefsPage.h"
#include "SettingsRatePage.h"
#include "SettingsTempPage.h"
#include "Twips.h"
#include "Vb.h"
#include <QCloseEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
using MDebug::Log;
// The key is what Node and OpenNode look up.
constexpr int kSettingsKeyRole = Qt::UserRole;
// The page is the stack index that ShowPanel shows.
constexpr int kSettingsPageRole = Qt::UserRole + 1;
// The image is the icon name used for both the tree and the banner.
constexpr int kSettingsImageRole = Qt::UserRole + 2;

// Icons are SVG files in the resources, one per image name.
QIcon SettingsIcon(const QString& key) { return IconList::LoadFile(QStringLiteral(":/icons/settings/") + key + QStringLiteral(".svg")); }
} // namespace

FSettings::FSettings(Surroundings around, QWidget* parent) : QDialog(parent), m_around(std::move(around)) {
    setObjectName(QStringLiteral("FSettings"));
    setWindowTitle(QStringLiteral("Advanced Settings"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSizeF(8.25);
    setFont(f);

    auto* outer = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    outer->addLayout(body, 1);

    auto* picTree = new QFrame(this);
    picTree->setObjectName(QStringLiteral("picTree"));
    auto* treeLayout = new QVBoxLayout(picTree);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    tv = new QTreeWidget(picTree);
    tv->setObjectName(QStringLiteral("tv"));
    tv->setHeaderHidden(true);
    // One width on every page, so the tree does not jump as pages of other widths are shown.
    tv->setFixedWidth(220);
    treeLayout->addWidget(tv);
    body->addWidget(picTree);

    auto* right = new QVBoxLayout;
    body->addLayout(right, 1);
    auto* picBanner = new QFrame(this);
    picBanner->setObjectName(QStringLiteral("picBanner"));
    picBanner->setAutoFillBackground(true);
    QPalette pal = picBanner->palette();
    pal.setColor(QPalette::Window, Qt::white);
    picBanner->setPalette(pal);
    picBanner->setFrameShape(QFrame::StyledPanel);
    auto* bannerLayout = new QHBoxLayout(picBanner);
    xlblBanner = new QLabel(QStringLiteral("Settings"), picBanner);
    xlblBanner->setObjectName(QStringLiteral("xlblBanner"));
    QFont bannerFont(QStringLiteral("Tahoma"));
    bannerFont.setPointSizeF(14.25);
    bannerFont.setBold(true);
    xlblBanner->setFont(bannerFont);
    imgSettings = new QLabel(picBanner);
    imgSettings->setObjectName(QStringLiteral("imgSettings"));
    bannerLayout->addWidget(xlblBanner, 1);
    bannerLayout->addWidget(imgSettings);
    right->addWidget(picBanner);

    m_stack = new QStackedWidget(this);
    right->addWidget(m_stack, 1);
    auto* root = new QFrame(m_stack);
    auto* rootLayout = new QVBoxLayout(root);
    rootLayout->addWidget(new QLabel(QStringLiteral("Please choose a category from the tree to the left."), root));
    rootLayout->addStretch(1);
    // The loop below adds the pages in index order, so each page's stack index equals its page
    // number. ShowPanel's setCurrentIndex(page) relies on this.
    panSettings[PageRoot] = root;
    m_prefs = new SettingsPrefsPage(*this, m_stack);
    m_card = new SettingsCardPage(*this, m_stack);
    m_mcs = new SettingsMcsPage(*this, m_stack);
    m_rates = new SettingsRatePage(*this, m_stack);
    m_motor = new SettingsMotorPage(*this, m_stack);
    m_temp = new SettingsTempPage(*this, m_stack);
    panSettings[PagePrefs] = m_prefs;
    panSettings[PageDaq1] = m_card;
    panSettings[PageDaq2] = m_mcs;
    panSettings[PageRates] = m_rates;
    panSettings[PageMotor] = m_motor;
    panSettings[PageTemp] = m_temp;
    for (int i = 0; i < PageCount; ++i) {
        panSettings[i]->setObjectName(QStringLiteral("panSettings") + QString::number(i));
        m_stack->addWidget(panSettings[i]);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // Index 2 is OK, 1 is Apply and 0 is Cancel. They are laid out in that order, with autoDefault
    // off so only OK reacts to Return.
    cmdButton[2] = new QPushButton(QStringLiteral("&OK"), this);
    cmdButton[1] = new QPushButton(QStringLiteral("&Apply"), this);
    cmdButton[0] = new QPushButton(QStringLiteral("&Cancel"), this);
    for (int i : {2, 1, 0}) {
        cmdButton[i]->setObjectName(QStringLiteral("cmdButton") + QString::number(i));
        cmdButton[i]->setAutoDefault(false);
        buttons->addWidget(cmdButton[i]);
    }
    // Apply stays disabled until MarkChanged records an edit.
    cmdButton[1]->setEnabled(false);
    // Return in a field (or the category tree) is OK.
    cmdButton[2]->setDefault(true);
    outer->addLayout(buttons);
    connect(cmdButton[2], &QPushButton::clicked, this, &FSettings::OKClick);
    connect(cmdButton[1], &QPushButton::clicked, this, &FSettings::ApplyClick);
    connect(cmdButton[0], &QPushButton::clicked, this, &FSettings::CancelClick);
    connect(tv, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        if (item) OpenNode(item->data(0, kSettingsKeyRole).toString());
    });
    // The keys that move to a category open it, as its click does.
    connect(tv, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // Ignored before Load and during it, so building the tree and the opening selection do not
        // open pages a second time.
        if (item && m_loaded && !m_loading) OpenNode(item->data(0, kSettingsKeyRole).toString());
    });
}

// Unload guards itself, so this call does nothing after ShowFor has already unloaded.
FSettings::~FSettings() { Unload(); }

int FSettings::ShowFor(const Surroundings& around, qint32 openAt, QWidget* parent) {
    FSettings dialog(around, parent);
    // A negative openAt means no page was requested, and Load opens the root.
    if (openAt >= 0) dialog.SetOpenAt(openAt);
    dialog.Load();
    const int result = Ui::Prompt::Current().ShowModal(dialog);
    // Unload here restores polling before the dialog is destroyed.
    dialog.Unload();
    return result;
}

void FSettings::SetOpenAt(qint32 page) {
    m_openAt = page;
    m_openAtArmed = true;
}

void FSettings::MCSFrameEnabled(QWidget* frame, bool enabled) {
    if (!frame) return;
    for (QWidget* child : frame->findChildren<QWidget*>()) child->setEnabled(enabled);
    frame->setEnabled(enabled);
}

void FSettings::Load() {
    // Load runs only once per dialog.
    if (m_loaded) return;
    m_loaded = true;
    Log(QStringLiteral("FSettings.Form_Load: ..."), MDebug::Information);
    m_loading = true;
    m_cancel = false;

    if (ITempControl* temp = m_around.TempControl) {
        Log(QStringLiteral("FSettings.Form_Load: suspending temperature controller poll timer"), MDebug::Information);
        // Unload puts back this saved state.
        m_edits.SavedPollState = temp->PollEnabled();
        temp->SetPollEnabled(false);
    }

    BuildTree();
    MGlobals::SetWindowEdge(tv->parentWidget(), true);
    // Measured after the tree is built and before any page is filled, as KeepOneSize requires.
    KeepOneSize();

    Log(QStringLiteral("FSettings.Form_Load: arranging panels"), MDebug::Information);
    m_stack->setCurrentIndex(PageRoot);

    if (m_openAtArmed) {
        // Only DAQ-2, RATE and TEMP are supported. Any other page is logged as a warning and
        // nothing is opened, so the banner keeps "Settings". DAQ-2 also opens nothing when its
        // node was not added.
        switch (m_openAt) {
        case PageDaq2: OpenNode(QStringLiteral("DAQ-2")); break;
        case PageRates: OpenNode(QStringLiteral("RATE")); break;
        case PageTemp: OpenNode(QStringLiteral("TEMP")); break;
        default:
            Log(QStringLiteral("FSettings.Form_Load: Case Else, uOpenAtPanel = ") + Vb::CStr(m_openAt) +
                    QStringLiteral(", this is unsupported!"),
                MDebug::Warning);
        }
        m_openAtArmed = false;
    } else {
        OpenNode(QStringLiteral("ROOT"));
    }

    if (m_around.Card && m_around.Card->CardType() == 4) m_card->LoadTdcInputs();

    // Cleared only here, so nothing filled during Load counts as a change.
    m_loading = false;
    Log(QStringLiteral("FSettings.Form_Load: OK"), MDebug::Information);
}

void FSettings::Unload() {
    // Only a loaded dialog is unloaded, and only once.
    if (!m_loaded || m_unloaded) return;
    m_unloaded = true;
    if (ITempControl* temp = m_around.TempControl) {
        Log(QStringLiteral("FSettings.Form_Unload: updating temperature controller poll timer"), MDebug::Information);
        temp->SetPollEnabled(m_edits.SavedPollState);
        // Polling that is switched back on gets an immediate reading.
        if (m_edits.SavedPollState) temp->UpdateNow();
    }
    Log(QStringLiteral("Settings: unloaded"), MDebug::Information);
}

QTreeWidgetItem* FSettings::AddNode(QTreeWidgetItem* parent, const QString& key, const QString& text, const QString& image,
                                    int page) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tv);
    item->setText(0, text);
    item->setIcon(0, SettingsIcon(image));
    item->setData(0, kSettingsKeyRole, key);
    item->setData(0, kSettingsPageRole, page);
    item->setData(0, kSettingsImageRole, image);
    return item;
}

void FSettings::BuildTree() {
    Log(QStringLiteral("FSettings.SettingsTreeInit: ..."), MDebug::Information);
    // Cleared first so a rebuild does not duplicate nodes. The DAQ Cards folder maps to the root
    // page, so opening it shows the placeholder.
    tv->clear();
    QTreeWidgetItem* root = AddNode(nullptr, QStringLiteral("ROOT"), QStringLiteral("Advanced Settings"), QStringLiteral("TOOLS"), PageRoot);
    root->setExpanded(true);
    AddNode(root, QStringLiteral("PREFS"), QStringLiteral("Preferences"), QStringLiteral("PROPERTIES"), PagePrefs);
    QTreeWidgetItem* cards = AddNode(root, QStringLiteral("DAQCARDS"), QStringLiteral("DAQ Cards"), QStringLiteral("FOLDER_CARDS"), PageRoot);
    QTreeWidgetItem* daq1 = AddNode(cards, QStringLiteral("DAQ-1"), QStringLiteral("DAQ-1 (MCA/Nexaport-B)"), QStringLiteral("CARD"), PageDaq1);
    tv->scrollToItem(daq1);
    cards->setExpanded(true);
    // The DAQ-2 node exists only when the 6602Present setting is true.
    if (MGlobals::GetSettingBool(QStringLiteral("Settings"), QStringLiteral("6602Present"), false)) {
        QTreeWidgetItem* daq2 = AddNode(cards, QStringLiteral("DAQ-2"), QStringLiteral("DAQ-2 (MCS/Counter)"), QStringLiteral("CARD"), PageDaq2);
        tv->scrollToItem(daq2);
    }
    AddNode(root, QStringLiteral("RATE"), QStringLiteral("Ratemeters"), QStringLiteral("RATE"), PageRates);
    AddNode(root, QStringLiteral("MOTOR"), QStringLiteral("Motor Control"), QStringLiteral("COG"), PageMotor);
    AddNode(root, QStringLiteral("TEMP"), QStringLiteral("Temperature Control"), QStringLiteral("THERMO"), PageTemp);
    // Still one width on every page, but wide enough that no node's name is cut short.
    tv->resizeColumnToContents(0);
    // Column width plus both frame edges plus a scroll bar's width, and never less than 220.
    const int fit = tv->columnWidth(0) + 2 * tv->frameWidth() + tv->verticalScrollBar()->sizeHint().width();
    tv->setFixedWidth(std::max(220, fit));
    Log(QStringLiteral("FSettings.SettingsTreeInit: OK"), MDebug::Information);
}

QTreeWidgetItem* FSettings::Node(const QString& key) const {
    // Walks every item depth-first and returns the first key match, or null for an unknown key.
    for (QTreeWidgetItemIterator it(tv); *it; ++it)
        if ((*it)->data(0, kSettingsKeyRole).toString() == key) return *it;
    return nullptr;
}

void FSettings::OpenNode(const QString& key) {
    QTreeWidgetItem* node = Node(key);
    if (!node) return;
    // Held until OpenNode returns, so it covers the page fill.
    const GreyedWhileWaiting filling(tv);
    {
        // The tree shows the category opened; it is not opened again for that.
        const QSignalBlocker quiet(tv);
        tv->setCurrentItem(node);
    }
    // Filling comes first. The banner and its 32-pixel icon then take the node's caption and
    // image.
    ShowPanel(node->data(0, kSettingsPageRole).toInt());
    xlblBanner->setText(node->text(0));
    imgSettings->setPixmap(SettingsIcon(node->data(0, kSettingsImageRole).toString()).pixmap(32, 32));
}

QString FSettings::BannerText() const { return xlblBanner->text(); }

void FSettings::ShowPanel(int page) {
    // Keeps the caller's state: the flag stays set when called inside Load and returns to clear
    // after a click.
    const bool wasLoading = m_loading;
    switch (page) {
    case PageRoot: break;
    case PagePrefs: m_loading = true; m_prefs->Fill(); break;
    case PageDaq1: m_loading = true; m_card->Fill(); break;
    case PageDaq2: m_mcs->Fill(); break;   // its selections run as clicks (see the page)
    case PageRates: m_loading = true; m_rates->Fill(); break;
    case PageMotor: m_loading = true; m_motor->Fill(); break;
    case PageTemp: m_loading = true; m_temp->Fill(); break;
    default:
        // An unknown page shows nothing and leaves the current page unchanged.
        Log(QStringLiteral("FSettings.InitPanel: Case Else, uPanelType = ") + Vb::CStr(page), MDebug::Warning);
        m_loading = wasLoading;
        return;
    }
    m_loading = wasLoading;
    m_page = page;
    m_stack->setCurrentIndex(page);
    // A page whose filling made it wider than any page was before gets its room.
    if (m_fixedSize.isValid()) {
        const QSize need = m_fixedSize.expandedTo(minimumSizeHint());
        if (need != m_fixedSize) {
            m_fixedSize = need;
            setFixedSize(need);
        }
    }
}

void FSettings::KeepOneSize() {
    // A tabbed settings window keeps one size on every page: the widest page's. The pages are
    // measured before any is filled, when each shows all of its controls (filling only hides
    // those the card or instrument lacks), and the stack takes the largest of them.
    if (QLayout* l = layout()) l->activate();
    // A base size of 11370 by 7545 twips in pixels. Each side grows to the layout's minimum when
    // that is larger.
    m_fixedSize = QSize(Twips::ToPixels(11370), Twips::ToPixels(7545)).expandedTo(minimumSizeHint());
    setFixedSize(m_fixedSize);
}

void FSettings::MarkChanged(SettingsGroup group, bool enableApply) {
    // While loading, nothing is marked. Otherwise the group is always marked, but Apply is enabled
    // only when asked and not while the MCS page fills.
    if (m_loading) return;
    m_edits.Mark(group);
    if (enableApply && !m_mcsPageFilling) cmdButton[1]->setEnabled(true);
}

bool FSettings::ApplyEnabled() const { return cmdButton[1]->isEnabled(); }

void FSettings::OKClick() {
    // The dialog closes only if the changes applied. On failure it stays open.
    if (ApplyChanges(true)) accept();
}

// Applies the changes and keeps the dialog open.
void FSettings::ApplyClick() { ApplyChanges(false); }

void FSettings::CancelClick() {
    m_cancel = true;
    Log(QStringLiteral("Settings: cancelled"), MDebug::Information);
    QDialog::reject();
}

void FSettings::reject() {
    // Escape and the Cancel button; the title bar's close leaves Cancel False.
    if (m_closingFromTitle) {
        QDialog::reject();
        return;
    }
    CancelClick();
}

void FSettings::closeEvent(QCloseEvent* event) {
    // The flag spans the base closeEvent so that the reject it triggers sees it, then is cleared
    // for later Escapes.
    m_closingFromTitle = true;
    QDialog::closeEvent(event);
    m_closingFromTitle = false;
}
