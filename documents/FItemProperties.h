#pragma once
// "Properties": one measurement-tree item's name, kind, acquisition values, recorded optics
// positions and comment, and in the MCS modes its sweep values. The user may rename the item,
// switch it between prompt and decay and edit its comment; Apply and OK write the changes to
// the item and its node, Cancel (button, Escape outside the text boxes, close box) leaves them.
#include <QDialog>
#include <QString>
#include <functional>

class CTreeItemStorageIUnknown;
class MeasurementTree;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

class FItemProperties : public QDialog {
    Q_OBJECT
public:
    // The card whose sweep values the MCS page shows: none (no page), the fast MCS card's or
    // the MCA-3 card's.
    enum class SweepCard { None, FastMCS, MCA3 };
    // What the dialog reads around the item, and what the measurement's mode makes of it.
    struct Surroundings {
        MeasurementTree* Tree = nullptr;
        CTreeItemStorageIUnknown* Keeper = nullptr;
        bool KindChoice = false;                           // the item may be made a prompt or a decay
        SweepCard Sweeps = SweepCard::None;
        std::function<float(qint32 dwellIndex)> FastMCSCal{};   // ns per channel of a fast MCS dwell index
    };

    explicit FItemProperties(Surroundings surroundings, QWidget* parent = nullptr);

    // The node shown; set before the dialog is shown (it fills itself then).
    qint32 Item() const { return m_item; }
    void SetItem(qint32 handle);
    bool Cancel = false;

    // The comment as it is stored: trimmed, every leading and trailing CR LF pair removed.
    static QString CommentToStore(const QString& text);
    // "<nm>nm / <deg> deg", each half "n/a" when negative.
    static QString InstrumentLine(qint16 monoPos, float mopolPos);

    // Writes the changed fields to the item (Apply; OK applies and closes).
    void Apply();
    void OkClick();
    void CancelClick();
    bool ApplyEnabled() const;

    QTabWidget* tabProperties = nullptr;
    QLineEdit* txtName = nullptr;
    QComboBox* cboType = nullptr;
    QPlainTextEdit* txtComment = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdApply = nullptr;
    QPushButton* cmdCancel = nullptr;
    // The value labels, by their caption ("Real Time:", "Peak Data:", "Sweeps:" ...).
    QString Value(const QString& caption) const;
    bool McsPageShown() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    void Fill();
    QLabel* AddValue(class QGridLayout* grid, int row, const QString& caption);
    void SetValue(const QString& caption, const QString& text);
    void MarkChanged(bool& flag);

    Surroundings m_s;
    qint32 m_item = 0;
    bool m_nameChanged = false, m_kindChanged = false, m_commentChanged = false;
    bool m_filling = false;
    QWidget* m_mcsPage = nullptr;
    QList<QPair<QString, QLabel*>> m_values;
};
