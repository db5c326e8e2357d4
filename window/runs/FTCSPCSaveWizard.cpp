/*
 * A two-page dialog that picks one optional prompt and one decay from the measurement tree's valid
 * curves and passes their handles to the window's data-set writer. The constructor runs Form_Load,
 * which splits the valid "Plot-" keys into prompts and decays and opens on the prompt page only
 * when at least one prompt exists. Each page refills the same list from its hidden key list, and
 * every row remembers its position in that list. Next records the ticked prompt; Save records the
 * decay, hides the dialog, calls the writer and closes through Unload, which lets reject and
 * closeEvent tell the wizard's own close from the user's. A screenshot entry builds the dialog
 * over a small tree held in memory.
 */
#include "FTCSPCSaveWizard.h"
#include "AFMain.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "IFrameHost.h"
#include "MDebug.h"
#include "MGlobalsFatal.h"
#include "MGlobalsTables.h"
#include "MeasurementTree.h"
#include "Prompt.h"
#include "ScreenshotRegistry.h"
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const char* const kPromptText =
    "Please check the box next to the plot containing the prompt data and then click next (you do not "
    "need to save the prompt data if it is not required.)";
const char* const kDecayText = "Please check the box next to the plot containing the decay data and click save to finish.";

} // namespace

// Walks every key in tree order. A key without a stored item, or whose item holds invalid data, is
// dropped before the prompt test, which is made on the node's handle rather than on the item.
ValidPlotKeys ValidPlotKeys::Collect(const MeasurementTree& tree, const CTreeItemStorageIUnknown& store) {
    ValidPlotKeys keys;
    for (const QString& key : tree.AllKeys()) {
        // Only curve nodes carry "Plot-<n>" keys; folders and the root have others.
        if (!key.startsWith(QStringLiteral("Plot-"), Qt::CaseSensitive)) continue;
        const std::shared_ptr<CTreeItem> item = store.ItemData(key);
        if (!item || !item->DataValid()) continue;
        if (MGlobals::IsPromptItem(tree.HandleByKey(key)))
            keys.Prompts << key;
        else
            keys.Decays << key;
    }
    return keys;
}

// Delegates with the owner as the Qt parent, which also centres the dialog on the owner.
FTCSPCSaveWizard::FTCSPCSaveWizard(AFMain& owner) : FTCSPCSaveWizard(owner, &owner) {}

FTCSPCSaveWizard::FTCSPCSaveWizard(AFMain& owner, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_owner(owner) {
    setObjectName(QStringLiteral("FTCSPCSaveWizard"));
    setWindowTitle(QStringLiteral("TCSPC Save Wizard"));

    lblInfo = new QLabel(this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setWordWrap(true);
    lblInfo->setFixedWidth(340);
    lblInfo->setMinimumHeight(lblInfo->fontMetrics().lineSpacing() * 3);
    lblInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    lstPlots = new QListWidget(this);
    lstPlots->setObjectName(QStringLiteral("lstPlots"));
    lstPlots->setFixedSize(340, 150);
    lstPlots->setSelectionMode(QAbstractItemView::SingleSelection);

    // The captions follow the order of the Button enum, so the loop index is both the slot in
    // cmdButton and the value passed to cmdButton_Click.
    static const char* const captions[] = {"&Cancel", "< &Back", "&Next >", "&Save"};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QPushButton(QString::fromLatin1(captions[i]), this);
        b->setObjectName(QStringLiteral("cmdButton_%1").arg(i));
        // With autoDefault off, a focused button does not become the default, so Enter does not
        // press Next or Save on its own.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, i] { cmdButton_Click(i); });
        cmdButton[static_cast<size_t>(i)] = b;
    }
    // This is the prompt page's starting state; Form_Load sets the buttons again through
    // ShowPromptPage or ShowDecayPage.
    cmdButton[BackButton]->setEnabled(false);
    cmdButton[SaveButton]->setVisible(false);

    // Save sits where Next is: only one of the two is ever shown.
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdButton[CancelButton]);
    buttons->addStretch(1);
    buttons->addWidget(cmdButton[BackButton]);
    buttons->addWidget(cmdButton[NextButton]);
    buttons->addWidget(cmdButton[SaveButton]);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblInfo);
    layout->addWidget(lstPlots);
    layout->addLayout(buttons);
    // The dialog takes the size of its contents and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Escape reaches the wizard whichever control has the focus.
    lstPlots->installEventFilter(this);
    for (QPushButton* b : cmdButton) b->installEventFilter(this);

    // Loading runs last, once every control it touches exists.
    Form_Load();
}

FTCSPCSaveWizard::~FTCSPCSaveWizard() = default;

void FTCSPCSaveWizard::Form_Load() {
    MeasurementTree* tree = m_owner.TreeModel;
    // A missing or empty tree, or a missing item store, is treated as fatal. In that case no page
    // is built, the list stays empty and m_page stays 0.
    if (!tree || tree->Count() <= 0 || !m_owner.TreeItemStore) {
        MDebug::LogMessage(QStringLiteral("FTCSPCSaveWizard.Form_Load: AFMain.tvMain.Count <=0 -- Eh?"), MDebug::Critical);
        MGlobals::FatalError(QString());
        return;
    }
    const ValidPlotKeys keys = ValidPlotKeys::Collect(*tree, *m_owner.TreeItemStore);
    lstPromptItems = keys.Prompts;
    lstDecayItems = keys.Decays;
    m_promptCount = static_cast<int>(lstPromptItems.size());
    m_decayCount = static_cast<int>(lstDecayItems.size());
    // With no valid prompt the prompt page is skipped, and Back stays disabled on the decay page
    // because m_promptCount is 0.
    if (m_promptCount > 0)
        ShowPromptPage();
    else
        ShowDecayPage();
}

void FTCSPCSaveWizard::FillList(const QStringList& keys) {
    lstPlots->clear();
    const MeasurementTree& tree = *m_owner.TreeModel;
    for (int i = 0; i < keys.size(); ++i) {
        auto* row = new QListWidgetItem(tree.Text(tree.HandleByKey(keys[i])), lstPlots);
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // This index lets NextClicked and SaveClicked turn a ticked row back into its tree key.
        row->setData(Qt::UserRole, i);  // position in the hidden list
        // A single choice is made in advance.
        row->setCheckState(keys.size() == 1 ? Qt::Checked : Qt::Unchecked);
    }
    // Keyboard focus on the first row without a highlight hiding its box.
    if (lstPlots->count() > 0) lstPlots->setCurrentRow(0, QItemSelectionModel::NoUpdate);
}

// Refilling drops any earlier ticks, so Back shows the prompt list afresh. m_hPrompt keeps the
// last choice until Next sets it again.
void FTCSPCSaveWizard::ShowPromptPage() {
    m_page = PromptPage;
    FillList(lstPromptItems);
    lblInfo->setText(QString::fromLatin1(kPromptText));
    cmdButton[SaveButton]->setVisible(false);
    cmdButton[BackButton]->setEnabled(false);
    cmdButton[NextButton]->setVisible(true);
}

void FTCSPCSaveWizard::ShowDecayPage() {
    m_page = DecayPage;
    FillList(lstDecayItems);
    lblInfo->setText(QString::fromLatin1(kDecayText));
    // Back is enabled only when there is a prompt page to go back to.
    cmdButton[BackButton]->setEnabled(m_promptCount > 0);
    cmdButton[NextButton]->setVisible(false);
    cmdButton[SaveButton]->setVisible(true);
}

QList<int> FTCSPCSaveWizard::TickedRows() const {
    QList<int> rows;
    for (int i = 0; i < lstPlots->count(); ++i)
        if (lstPlots->item(i)->checkState() == Qt::Checked) rows << i;
    return rows;
}

void FTCSPCSaveWizard::NextClicked() {
    const QList<int> ticked = TickedRows();
    // The prompt is optional: no tick is accepted and leaves m_hPrompt at 0. Only two or more
    // ticks stop the step with a message.
    if (ticked.size() > 1) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("You can select only one plot to be the prompt."), Ui::Information,
                                     QStringLiteral("Too many selections"));
        return;
    }
    m_hPrompt = 0;
    if (ticked.size() == 1) {
        const int pos = lstPlots->item(ticked.front())->data(Qt::UserRole).toInt();
        // Example: with prompts ["Plot-1", "Plot-3"], a ticked row storing position 1 resolves to
        // the handle of "Plot-3".
        m_hPrompt = m_owner.TreeModel->HandleByKey(lstPromptItems.value(pos));
    }
    ShowDecayPage();
}

void FTCSPCSaveWizard::BackClicked() { ShowPromptPage(); }

void FTCSPCSaveWizard::SaveClicked() {
    const QList<int> ticked = TickedRows();
    // Save needs exactly one ticked decay. None, or several, shows a message and keeps the dialog
    // open on the decay page.
    if (ticked.isEmpty()) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("You must select a decay file from the list."), Ui::Information,
                                     QStringLiteral("Select Decay"));
        return;
    }
    if (ticked.size() > 1) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("You can select only one plot to be the decay."), Ui::Information,
                                     QStringLiteral("Too many selections"));
        return;
    }
    const int pos = lstPlots->item(ticked.front())->data(Qt::UserRole).toInt();
    m_hDecay = m_owner.TreeModel->HandleByKey(lstDecayItems.value(pos));
    // The writer asks for the file name; the wizard is out of its way meanwhile.
    hide();
    // The writer gets local copies, so nothing it does to its arguments changes the recorded
    // m_hDecay and m_hPrompt.
    qint32 hDecay = m_hDecay, hPrompt = m_hPrompt;
    m_owner.WriteTCSPCDataSet(hDecay, hPrompt);
    // Cancel becomes false only after the writer has returned.
    Cancel = false;
    Unload(QDialog::Accepted);
}

void FTCSPCSaveWizard::CancelClicked() {
    Cancel = true;
    Unload(QDialog::Rejected);
}

void FTCSPCSaveWizard::cmdButton_Click(int index) {
    switch (index) {
    case CancelButton: CancelClicked(); break;
    case BackButton: BackClicked(); break;
    case NextButton: NextClicked(); break;
    case SaveButton: SaveClicked(); break;
    default: break;
    }
}

// While done runs, m_unloading marks any close as the wizard's own. closeEvent then leaves Cancel
// as set, and reject goes straight to QDialog instead of back into CancelClicked.
void FTCSPCSaveWizard::Unload(int result) {
    m_unloading = true;
    done(result);
    m_unloading = false;
}

// Escape is taken here instead of QDialog's default handling, so it follows the same path as the
// Cancel button.
void FTCSPCSaveWizard::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        CancelClicked();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Installed on the list and the buttons: an Escape press on them is consumed (true is returned)
// and cancels the wizard, so the control itself never sees the key.
bool FTCSPCSaveWizard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        CancelClicked();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void FTCSPCSaveWizard::closeEvent(QCloseEvent* event) {
    // Closed from the window's own menu or button: the same as Cancel.
    if (!m_unloading) Cancel = true;
    QDialog::closeEvent(event);
}

// Outside the wizard's own close, any reject is treated exactly as the Cancel button.
void FTCSPCSaveWizard::reject() {
    if (m_unloading) {
        QDialog::reject();
        return;
    }
    CancelClicked();
}

// ---------------------------------------------------------------- screenshot

namespace {

// The wizard over a small lifetime measurement: two prompts and two decays, all measured.
// The objects it reads live as long as the wizard.
class WizardPictureData : public QObject, public IFrameHost {
public:
    // Builds a root holding no data plus four valid curves, Plot-1 to Plot-4, alternating prompt
    // and decay. It then points the window at this tree and store, and installs itself as the
    // global frame host, remembering the host it replaces.
    explicit WizardPictureData(QObject* parent) : QObject(parent) {
        keeper.Initialise(tree);
        const qint32 root = tree.Add(0, MeasurementTree::Last, QStringLiteral("ROOT"), QStringLiteral("TCSPC Measurement"),
                                     QStringLiteral("TICK"));
        Item(root, TreeItemType::NoData, false);
        Curve(root, 1, QStringLiteral("Prompt"), true);
        Curve(root, 2, QStringLiteral("Decay"), false);
        Curve(root, 3, QStringLiteral("Prompt 2"), true);
        Curve(root, 4, QStringLiteral("Decay 2 (450 nm)"), false);
        window.TreeModel = &tree;
        window.TreeItemStore = &keeper;
        m_previous = MGlobals::FrameHost();
        MGlobals::SetFrameHost(this);
    }
    // The previous host is put back only if this object is still the one installed, so a host set
    // later by other code is left alone.
    ~WizardPictureData() override {
        if (MGlobals::FrameHost() == this) MGlobals::SetFrameHost(m_previous);
        keeper.Clear();
    }
    // Only the tree answers matter for the wizard.
    qint32 CardADCSize() const override { return 4096; }
    qint32 CardType() const override { return 0; }
    bool HubPresent() const override { return false; }
    bool BiasedAmpPresent() const override { return false; }
    bool BiasedAmpOn() const override { return false; }
    void SetStatusPanelText(const QString&, const QString&) override {}
    void RefreshStatusBar() override {}
    // Returns -1 for a handle that is not in the tree or has no item.
    qint32 TreeItemType(qint32 handle) const override {
        const std::shared_ptr<CTreeItem> item = tree.Exists(handle) ? keeper.ItemData(handle) : nullptr;
        return item ? item->ItemType() : -1;
    }
    qint32 NextSibling(qint32 handle) const override { return tree.NextSibling(handle); }
    qint32 PreviousSibling(qint32 handle) const override { return tree.PreviousSibling(handle); }
    qint32 CurrentItem() const override { return 0; }

    MeasurementTree tree;
    CTreeItemStorageIUnknown keeper;
    AFMain window;

private:
    void Item(qint32 h, qint32 type, bool valid) {
        auto item = std::make_shared<CTreeItem>();
        item->SetItemType(type);
        item->SetDataValid(valid);
        keeper.SetItemData(h, item);
    }
    void Curve(qint32 root, int n, const QString& text, bool prompt) {
        const qint32 h = tree.Add(root, MeasurementTree::Child, QStringLiteral("Plot-%1").arg(n), text, QStringLiteral("TICK"));
        auto item = std::make_shared<CTreeItem>();
        item->SetPlotIndex(static_cast<qint16>(n));
        if (prompt) item->AsPrompt(); else item->AsDecay();
        item->SetDataValid(true);
        keeper.SetItemData(h, item);
    }
    IFrameHost* m_previous = nullptr;
};

// The data is created before the wizard because the wizard's constructor reads the tree. Parenting
// the data to the wizard makes deleting the wizard also delete the tree, the store and the window
// it refers to, which restores the frame host.
QWidget* WizardPicture() {
    auto* data = new WizardPictureData(nullptr);
    auto* wizard = new FTCSPCSaveWizard(data->window, nullptr);
    data->setParent(wizard);
    return wizard;
}

// Registration runs during static initialisation; the flag exists only to run it and is not read.
[[maybe_unused]] const bool kFTCSPCSaveWizardScreenshot =
    ScreenshotRegistry::Register(QStringLiteral("tcspc-save-wizard"), [] { return WizardPicture(); });

} // namespace
