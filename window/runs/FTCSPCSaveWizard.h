#pragma once
// The TCSPC save wizard: when the measurement tree holds more than one valid prompt or decay,
// the user ticks the prompt (optional) on the first page and the decay on the second; Save
// hands the pair to the data-set writer. The page rules are plain methods so they can be
// driven without a display; the buttons and keys only call them.
#include <QDialog>
#include <QStringList>
#include <array>

class AFMain;
class MeasurementTree;
class CTreeItemStorageIUnknown;
class QLabel;
class QListWidget;
class QPushButton;

// The valid prompts and decays of the measurement tree: the keys "Plot-*" whose item holds
// valid data, in tree order, split by MGlobals::IsPromptItem.
struct ValidPlotKeys {
    QStringList Prompts;
    QStringList Decays;
    static ValidPlotKeys Collect(const MeasurementTree& tree, const CTreeItemStorageIUnknown& store);
};

class FTCSPCSaveWizard : public QDialog {
    Q_OBJECT
public:
    enum Button { CancelButton = 0, BackButton = 1, NextButton = 2, SaveButton = 3 };
    enum PageNumber { PromptPage = 1, DecayPage = 2 };

    // Builds the controls and loads the owner's measurement tree; the wizard is centred on
    // its owner. The second form picks another parent (null: a window of its own).
    explicit FTCSPCSaveWizard(AFMain& owner);
    FTCSPCSaveWizard(AFMain& owner, QWidget* parent);
    ~FTCSPCSaveWizard() override;

    // True when the user cancelled; read after the wizard has closed.
    bool Cancel = true;

    // The rules behind the buttons.
    void cmdButton_Click(int index);
    void ShowPromptPage();
    void ShowDecayPage();
    void NextClicked();    // takes the ticked prompt (or none) and goes to the decay page
    void BackClicked();    // the prompt page again, built afresh
    void SaveClicked();    // writes the ticked decay with the chosen prompt and closes
    void CancelClicked();  // Cancel, Escape or the window's close

    int Page() const { return m_page; }
    qint32 ChosenPrompt() const { return m_hPrompt; }
    qint32 ChosenDecay() const { return m_hDecay; }
    int PromptCount() const { return m_promptCount; }
    int DecayCount() const { return m_decayCount; }
    // Rows of lstPlots whose box is ticked.
    QList<int> TickedRows() const;

    // Controls.
    QListWidget* lstPlots = nullptr;
    QStringList lstPromptItems;   // keys of the valid prompts (not shown)
    QStringList lstDecayItems;    // keys of the valid decays (not shown)
    QLabel* lblInfo = nullptr;
    std::array<QPushButton*, 4> cmdButton{};

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    void Form_Load();
    void FillList(const QStringList& keys);
    void Unload(int result);

    AFMain& m_owner;
    int m_page = 0;
    qint32 m_hPrompt = 0;
    qint32 m_hDecay = 0;
    int m_promptCount = 0;
    int m_decayCount = 0;
    bool m_unloading = false;
};
