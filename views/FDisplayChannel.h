#pragma once
// "Corrections": corrects the S and R channels of every steady-state spectrum of the measurement
// at once and builds the curve to be shown from them.
//
//   Corrected spectrum = (sample scan - blank scan - dark offset) x (correction file)
//
// The first page chooses the corrections (the four correction files, read as steady-state text
// exports or SPC files, and the two dark offsets, typed or measured on the counter board with
// the shutter closed); the second builds an expression from the channels S, R, Sc, Rc and
// constants, evaluated strictly from left to right as its buttons are pressed, with a preview.
// The caller hands over the spectra by tree position (positions 2 to NbPlots; only the valid
// ones are processed) and, after OK, reads the processed curves and the choices to record.
#include "CurveState.h"
#include "SSCorrectionFile.h"
#include <optional>
#include <QDialog>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class CGraph;
class CSpcFile;
class IQV;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

class FDisplayChannel : public QDialog {
    Q_OBJECT
public:
    using Inputs = CurveState::DisplayChannelData;
    using Table = SSCorrectionFile::CorrectionTable;

    struct Surroundings {
        IQV* QV = nullptr;               // the spectrometer optics; null (or no counter board): no dark-offset measurement
        // Runs between two looks at the counter board while the dark offset is counted; empty:
        // the event loop is given a moment.
        std::function<void()> Yield;
        qint64 CounterTimeoutMs = 10000; // the 5 s count, with room for a slow board
    };
    // The four correction tables.
    enum class Correction { S, SBlank, R, RBlank };

    FDisplayChannel(const Inputs& inputs, Surroundings surroundings, QWidget* owner = nullptr);
    ~FDisplayChannel() override;

    // ---- Results, readable after the window closed
    bool fCancel() const { return m_fCancel; }
    QString sChannel() const { return m_sChannel; }
    // The processed curves by tree position (element 0 and invalid positions as the S counts).
    std::vector<std::vector<double>> DataOut() const;
    // What OK leaves for the main window: the expression, each file used (empty when its row
    // was not applied) and each dark offset applied (0 when not).
    QString sCorrectedEquation() const { return m_equation; }
    QString sSchanCorrectionFile() const { return m_files[static_cast<size_t>(Correction::S)]; }
    QString sRchanCorrectionFile() const { return m_files[static_cast<size_t>(Correction::R)]; }
    QString sSBlankCorrectionFile() const { return m_files[static_cast<size_t>(Correction::SBlank)]; }
    QString sRBlankCorrectionFile() const { return m_files[static_cast<size_t>(Correction::RBlank)]; }
    float rSdarkoffset() const { return m_darkS; }
    float rRdarkoffset() const { return m_darkR; }

    // ---- The window's procedures
    void InitData();
    void CorrectS();
    void CorrectR();
    void PlotData();
    void EnableEnterButtons(bool enabled);
    void EnableOperators(bool enabled);
    // A point of 1..n of the curve is 0 (the points beyond the curve do not count).
    static bool HasZero(const std::vector<double>& curve, qint32 n);
    // The open-file dialog of a Browse button: the chosen path (also put into the box), or an
    // empty text when cancelled (the box keeps its text).
    QString FileBrowse(QLineEdit* box, const QString& title, bool channelR, bool blank, bool spcOnly);
    // Reads a correction file into the table of the channel (S or R) and kind (blank or factor):
    // ".spc" files through the SPC reader, ".txt" files through the text reader.
    bool ReadCorrectionFile(const QString& path, bool channelR, bool blank);
    bool ImportCorrectionData(const QString& path, bool channelR, bool blank);
    bool ImportSPCCorrectionData(const QString& path, bool channelR, bool blank);

    // ---- What the controls do
    void ApplyCheckClicked(Correction row);
    void BrowseClicked(Correction row);
    void NextClicked();
    void PreviousClicked();
    void ClearClicked();
    void OperatorClicked(QChar op);   // '+', '-', 'x' or '/'
    void AddChannelClicked();
    void AddConstantClicked();
    void OKClicked();
    // "Measure dark offset now": True when both offsets were measured.
    bool MeasureDarkOffset();

    // ---- For tests and the screenshot
    const Inputs& InputData() const { return m_in; }
    const Table& CorrectionTable(Correction row) const { return m_tables[static_cast<size_t>(row)]; }
    const std::vector<double>& Sc(qint32 plot) const { return m_sc[static_cast<size_t>(plot)]; }
    const std::vector<double>& Rc(qint32 plot) const { return m_rc[static_cast<size_t>(plot)]; }
    const std::vector<float>& DataOutOf(qint32 plot) const { return m_dataOut[static_cast<size_t>(plot)]; }
    QString Expression() const;
    QCheckBox* ApplyCheck(Correction row) const { return m_apply[static_cast<size_t>(row)]; }
    QLineEdit* FileBox(Correction row) const { return m_fileBox[static_cast<size_t>(row)]; }
    QCheckBox* ApplyDarkS() const { return m_applyDOS; }
    QCheckBox* ApplyDarkR() const { return m_applyDOR; }
    QDoubleSpinBox* DarkS() const { return m_schanDO; }
    QDoubleSpinBox* DarkR() const { return m_rchanDO; }
    QDoubleSpinBox* Constant() const { return m_constant; }
    QComboBox* ChannelCombo() const { return m_channelCombo; }
    QPushButton* Button(const QString& objectName) const;
    bool OperationsPageShown() const;
    CGraph* Preview() const { return m_graph; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void BuildCorrectionsPage(QWidget* page);
    void BuildOperationsPage(QWidget* page);
    void ShowPage(bool operations);
    void LoadSettings();
    void Correct(bool channelR);
    // The largest rate (counts/s) a channel shows at any point of the valid plots measured with
    // a dwell; none when no such plot holds a point.
    std::optional<double> LargestRate(bool channelR) const;
    // The wavelength of point j (from 1) of a plot.
    qint32 Wavelength(qint32 plot, qint32 j) const;
    // The points of a plot by its scan: rounded (division) or whole part (drawing), never more
    // than the window holds.
    qint32 PointsOf(qint32 plot, bool rounded) const;
    // The curve a channel name stands for; null for a name that is none of the four.
    const std::vector<double>* ChannelCurve(const QString& name, qint32 plot) const;
    bool Valid(qint32 plot) const;
    void Refuse(const QString& text);
    static QString NumberText(double value);

    Inputs m_in;
    Surroundings m_s;
    qint32 m_points = 0;   // M: the most points of any plot
    std::vector<std::vector<double>> m_sIn, m_rIn, m_sc, m_rc;
    std::vector<std::vector<float>> m_dataOut;
    std::array<Table, 4> m_tables{};
    std::unique_ptr<CSpcFile> m_spc;   // made at the first SPC file read
    bool m_fCancel = true;
    QString m_sChannel;
    QString m_equation;
    QString m_beforeOperator;          // the expression before its last operator
    std::array<QString, 4> m_files{};
    float m_darkS = 0.0f, m_darkR = 0.0f;
    bool m_loading = false;

    QWidget* m_correctionsPage = nullptr;
    QWidget* m_operationsPage = nullptr;
    std::array<QCheckBox*, 4> m_apply{};
    std::array<QLineEdit*, 4> m_fileBox{};
    std::array<QPushButton*, 4> m_browse{};
    QCheckBox* m_applyDOS = nullptr;
    QCheckBox* m_applyDOR = nullptr;
    QDoubleSpinBox* m_schanDO = nullptr;
    QDoubleSpinBox* m_rchanDO = nullptr;
    QPushButton* m_doMeasure = nullptr;
    QComboBox* m_channelCombo = nullptr;
    QPushButton* m_addChannel = nullptr;
    QDoubleSpinBox* m_constant = nullptr;
    QPushButton* m_addConstant = nullptr;
    QGroupBox* m_operators = nullptr;
    std::array<QPushButton*, 4> m_opButtons{};
    QLineEdit* m_operationText = nullptr;
    QPushButton* m_clear = nullptr;
    CGraph* m_graph = nullptr;
    QPushButton* m_previous = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_ok = nullptr;
};
