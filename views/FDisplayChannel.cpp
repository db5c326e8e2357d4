#include "FDisplayChannel.h"
#include "CGraph.h"
#include "CSpcFile.h"
#include "CheckedSpinBox.h"
#include "NumberEntry.h"
#include "IGraph.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "MNIDAQ.h"
#include "Prompt.h"
#include "TabOrder.h"
#include "Vb.h"
#include "VersionInfo.h"
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

using MDebug::Log;

namespace {

const QString kDisplayChannelSection = QStringLiteral("Settings\\SS");

// A rate in counts/s as a box gives it: to a Single's seven figures. A dwell of 0.1 s kept as a
// Single is 0.100000001 s, so the rate of 100,000 counts in it would otherwise read
// 999999.985098839.
QString RateText(double countsPerSecond) { return Vb::CStr(static_cast<float>(countsPerSecond)); }

// Settings key of each correction row's file, by FDisplayChannel::Correction.
const char* const kDisplayChannelFileKeys[4] = {"Scorrection", "Sblankcorrection", "Rcorrection", "Rblankcorrection"};

QString DisplayChannelSetting(const QString& key) {
    return MGlobals::GetSetting(VersionInfo::Title(), kDisplayChannelSection, key, QString());
}

// A dark offset as kept: an empty or unreadable text is 0.
double DisplayChannelOffset(const QString& key) {
    const QString text = DisplayChannelSetting(key);
    if (text.trimmed().isEmpty()) return 0.0;
    try {
        return Vb::CDbl(text);
    } catch (const AppError&) {
        return 0.0;
    }
}

qint32 DisplayChannelWhole(double v) {
    if (!std::isfinite(v) || std::fabs(v) > 2.0e9) return 0;
    return static_cast<qint32>(std::nearbyint(v));
}

} // namespace

FDisplayChannel::FDisplayChannel(const Inputs& inputs, Surroundings surroundings, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_in(inputs), m_s(std::move(surroundings)) {
    setObjectName(QStringLiteral("FDisplayChannel"));
    setWindowTitle(QStringLiteral("Corrections"));

    m_correctionsPage = new QWidget(this);
    m_operationsPage = new QWidget(this);
    BuildCorrectionsPage(m_correctionsPage);
    BuildOperationsPage(m_operationsPage);

    m_previous = new QPushButton(QStringLiteral("<< &Previous"), this);
    m_previous->setObjectName(QStringLiteral("PreviousCommand"));
    m_next = new QPushButton(QStringLiteral("&Next>>"), this);
    m_next->setObjectName(QStringLiteral("NextCommand"));
    m_ok = new QPushButton(QStringLiteral("&OK"), this);
    m_ok->setObjectName(QStringLiteral("OKcommand"));
    connect(m_previous, &QPushButton::clicked, this, [this] { PreviousClicked(); });
    connect(m_next, &QPushButton::clicked, this, [this] { NextClicked(); });
    connect(m_ok, &QPushButton::clicked, this, [this] { OKClicked(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_previous);
    buttons->addWidget(m_next);   // OK and Next take turns at the same place
    buttons->addWidget(m_ok);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_correctionsPage);
    layout->addWidget(m_operationsPage);
    layout->addLayout(buttons);

    // Enter in a number box takes the number; it presses no button (a Browse... would open).
    // The buttons that go on are pressed by their letters.
    for (QPushButton* b : findChildren<QPushButton*>()) b->setAutoDefault(false);

    // The load.
    ShowPage(false);
    m_fCancel = false;
    // The dark offset counts the S channel on the counter board: without one there is nothing to
    // measure it with, only the boxes to type it in.
    m_doMeasure->setVisible(m_s.QV != nullptr && MNIDAQ::iNIDevice() != -1);
    m_channelCombo->addItems({QStringLiteral("S"), QStringLiteral("R"), QStringLiteral("Sc"), QStringLiteral("Rc")});
    m_channelCombo->setCurrentIndex(0);
    EnableEnterButtons(true);
    EnableOperators(false);
    InitData();
    LoadSettings();
}

FDisplayChannel::~FDisplayChannel() = default;

void FDisplayChannel::BuildCorrectionsPage(QWidget* page) {
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(new QLabel(QStringLiteral("Select the correction options for the S and the R channels :"), page));
    auto* equation = new QLabel(
        QStringLiteral("Corrected spectrum = (Sample scan - Blank scan - Dark offset) x (Correction file)"), page);
    equation->setFrameShape(QFrame::Box);
    equation->setMargin(6);
    v->addWidget(equation);

    auto* files = new QGroupBox(QStringLiteral("Correction files"), page);
    auto* grid = new QGridLayout(files);
    struct Row { Correction Which; const char* Check; const char* Caption; const char* Box; const char* Browse; };
    const Row rows[4] = {
        {Correction::S, "SApplyCheck", "S channel correction", "SchanCorrection", "Sbrowse"},
        {Correction::R, "RApplyCheck", "R channel correction", "RchanCorrection", "Rbrowse"},
        {Correction::SBlank, "SBlankApplyCheck", "S Blank scan", "SBlankCorrection", "SBlankBrowse"},
        {Correction::RBlank, "RBlankApplyCheck", "R Blank scan", "RBlankCorrection", "RBlankBrowse"},
    };
    int line = 0;
    for (const Row& r : rows) {
        const size_t k = static_cast<size_t>(r.Which);
        m_apply[k] = new QCheckBox(QString::fromLatin1(r.Caption), files);
        m_apply[k]->setObjectName(QString::fromLatin1(r.Check));
        m_fileBox[k] = new QLineEdit(files);
        m_fileBox[k]->setObjectName(QString::fromLatin1(r.Box));
        m_fileBox[k]->setStyleSheet(QStringLiteral("QLineEdit { background: #e0e0e0; }"));
        m_fileBox[k]->setMinimumWidth(320);
        m_browse[k] = new QPushButton(QStringLiteral("Browse..."), files);
        m_browse[k]->setObjectName(QString::fromLatin1(r.Browse));
        const Correction which = r.Which;
        connect(m_apply[k], &QCheckBox::clicked, this, [this, which] { ApplyCheckClicked(which); });
        connect(m_browse[k], &QPushButton::clicked, this, [this, which] { BrowseClicked(which); });
        grid->addWidget(m_apply[k], line, 0);
        grid->addWidget(m_fileBox[k], line, 1);
        grid->addWidget(m_browse[k], line, 2);
        ++line;
    }
    v->addWidget(files);

    auto* dark = new QGroupBox(QStringLiteral("Dark offset"), page);
    auto* dg = new QGridLayout(dark);
    const auto offsetBox = [dark](const char* name) {
        auto* box = new DecimalSpinBox(dark);
        box->setObjectName(QString::fromLatin1(name));
        // Counts a closed detector gives per second: none or more.
        box->setRange(0.0, 1.0e9);
        box->setDecimals(3);
        // The offset is taken when typed to its end (Enter, or leaving the box): taken key by
        // key, every part of a longer number corrected the spectra, and a correction's box
        // raised half-way took the keys still to come.
        box->setKeyboardTracking(false);
        return box;
    };
    m_applyDOS = new QCheckBox(QStringLiteral("S channel"), dark);
    m_applyDOS->setObjectName(QStringLiteral("ApplyDO_S"));
    m_schanDO = offsetBox("SchanDO");
    m_applyDOR = new QCheckBox(QStringLiteral("R channel"), dark);
    m_applyDOR->setObjectName(QStringLiteral("ApplyDO_R"));
    m_rchanDO = offsetBox("RchanDO");
    m_doMeasure = new QPushButton(QStringLiteral("Measure dark offset now"), dark);
    m_doMeasure->setObjectName(QStringLiteral("DOmeasure"));
    dg->addWidget(m_applyDOS, 0, 0);
    dg->addWidget(m_schanDO, 0, 1);
    dg->addWidget(new QLabel(QStringLiteral("counts/s"), dark), 0, 2);
    dg->addWidget(m_applyDOR, 1, 0);
    dg->addWidget(m_rchanDO, 1, 1);
    dg->addWidget(new QLabel(QStringLiteral("counts/s"), dark), 1, 2);
    dg->addWidget(m_doMeasure, 0, 3, 2, 1);
    v->addWidget(dark);
    connect(m_applyDOS, &QCheckBox::clicked, this, [this] { CorrectS(); });
    connect(m_applyDOR, &QCheckBox::clicked, this, [this] { CorrectR(); });
    connect(m_schanDO, &QDoubleSpinBox::valueChanged, this, [this] {
        if (!m_loading) CorrectS();
    });
    connect(m_rchanDO, &QDoubleSpinBox::valueChanged, this, [this] {
        if (!m_loading) CorrectR();
    });
    connect(m_doMeasure, &QPushButton::clicked, this, [this] { MeasureDarkOffset(); });
}

void FDisplayChannel::BuildOperationsPage(QWidget* page) {
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(new QLabel(QStringLiteral("Select the channel or the operation to be displayed :"), page));
    auto* controls = new QGridLayout;
    m_channelCombo = new QComboBox(page);
    m_channelCombo->setObjectName(QStringLiteral("ChannelCombo"));
    m_addChannel = new QPushButton(QStringLiteral("Enter Channel"), page);
    m_addChannel->setObjectName(QStringLiteral("AddChannel"));
    m_constant = new DecimalSpinBox(page);
    m_constant->setObjectName(QStringLiteral("CWConstant"));
    m_constant->setRange(-1.0e9, 1.0e9);
    m_constant->setDecimals(4);
    m_addConstant = new QPushButton(QStringLiteral("Enter constant"), page);
    m_addConstant->setObjectName(QStringLiteral("AddConstant"));
    controls->addWidget(m_channelCombo, 0, 0);
    controls->addWidget(m_addChannel, 0, 1);
    controls->addWidget(m_constant, 1, 0);
    controls->addWidget(m_addConstant, 1, 1);

    m_operators = new QGroupBox(page);
    m_operators->setObjectName(QStringLiteral("OperatorFrame"));
    auto* ops = new QHBoxLayout(m_operators);
    const char* opNames[4] = {"PlusOp", "MinusOp", "MultiplyOp", "DivideOp"};
    const char opChars[4] = {'+', '-', 'x', '/'};
    for (size_t k = 0; k < 4; ++k) {
        m_opButtons[k] = new QPushButton(QString(QLatin1Char(opChars[k])), m_operators);
        m_opButtons[k]->setObjectName(QString::fromLatin1(opNames[k]));
        m_opButtons[k]->setFixedWidth(36);
        const QChar op = QLatin1Char(opChars[k]);
        connect(m_opButtons[k], &QPushButton::clicked, this, [this, op] { OperatorClicked(op); });
        ops->addWidget(m_opButtons[k]);
    }
    controls->addWidget(m_operators, 0, 2, 2, 1);

    m_operationText = new QLineEdit(page);
    m_operationText->setObjectName(QStringLiteral("operationtext"));
    m_operationText->setReadOnly(true);
    m_clear = new QPushButton(QStringLiteral("Clear"), page);
    m_clear->setObjectName(QStringLiteral("Clear"));
    controls->addWidget(new QLabel(QStringLiteral("Data to be displayed:"), page), 2, 0, 1, 3);
    controls->addWidget(m_operationText, 3, 0, 1, 2);
    controls->addWidget(m_clear, 3, 2);
    v->addLayout(controls);

    m_graph = new CGraph(page);
    m_graph->setObjectName(QStringLiteral("CWGraph1"));
    m_graph->setMinimumSize(480, 260);
    v->addWidget(m_graph, 1);

    connect(m_addChannel, &QPushButton::clicked, this, [this] { AddChannelClicked(); });
    connect(m_addConstant, &QPushButton::clicked, this, [this] { AddConstantClicked(); });
    connect(m_clear, &QPushButton::clicked, this, [this] { ClearClicked(); });
}

void FDisplayChannel::ShowPage(bool operations) {
    const QPointer<QWidget> focus = focusWidget();
    m_correctionsPage->setVisible(!operations);
    m_next->setVisible(!operations);
    m_operationsPage->setVisible(operations);
    m_ok->setVisible(operations);
    m_previous->setVisible(operations);
    // The focus a hidden page or button held (Next>> and << Previous hide themselves when pressed)
    // goes on to the page shown, where the keys carry on, not to whatever Qt passed it on to.
    if (focus && !focus->isVisibleTo(this)) Ui::FocusFirstControl(operations ? *m_operationsPage : *m_correctionsPage);
}

bool FDisplayChannel::OperationsPageShown() const { return !m_operationsPage->isHidden(); }

QPushButton* FDisplayChannel::Button(const QString& objectName) const {
    return findChild<QPushButton*>(objectName);
}

QString FDisplayChannel::Expression() const { return m_operationText->text(); }

bool FDisplayChannel::Valid(qint32 plot) const {
    return plot >= 2 && plot <= m_in.NbPlots && static_cast<size_t>(plot) < m_in.PlotValid.size() &&
           m_in.PlotValid[static_cast<size_t>(plot)];
}

// ---------------------------------------------------------------- data

void FDisplayChannel::InitData() {
    Log(QStringLiteral("FDisplayChannel.InitData"));
    const size_t plots = static_cast<size_t>(std::max<qint32>(m_in.NbPlots, 0)) + 1;
    size_t longest = 0;
    for (const auto& s : m_in.SdataIn) longest = std::max(longest, s.size());
    m_points = static_cast<qint32>(longest);
    const auto column = [&](const std::vector<std::vector<double>>& in, size_t i) {
        std::vector<double> c = i < in.size() ? in[i] : std::vector<double>{};
        c.resize(longest, 0.0);
        return c;
    };
    m_sIn.assign(plots, {});
    m_rIn.assign(plots, {});
    m_dataOut.assign(plots, {});
    for (size_t i = 0; i < plots; ++i) {
        m_sIn[i] = column(m_in.SdataIn, i);
        m_rIn[i] = column(m_in.RdataIn, i);
        m_dataOut[i].assign(m_sIn[i].begin(), m_sIn[i].end());
    }
    m_sc = m_sIn;
    m_rc = m_rIn;
}

std::vector<std::vector<double>> FDisplayChannel::DataOut() const {
    std::vector<std::vector<double>> out(m_dataOut.size());
    for (size_t i = 0; i < m_dataOut.size(); ++i) out[i].assign(m_dataOut[i].begin(), m_dataOut[i].end());
    return out;
}

qint32 FDisplayChannel::Wavelength(qint32 plot, qint32 j) const {
    const size_t i = static_cast<size_t>(plot);
    const qint32 start = i < m_in.WLminIn.size() ? DisplayChannelWhole(m_in.WLminIn[i]) : 0;
    const qint32 inc = i < m_in.wlinc.size() ? DisplayChannelWhole(m_in.wlinc[i]) : 0;
    return static_cast<qint32>(std::clamp<qint64>(start + static_cast<qint64>(j - 1) * inc, INT32_MIN, INT32_MAX));
}

qint32 FDisplayChannel::PointsOf(qint32 plot, bool rounded) const {
    const size_t i = static_cast<size_t>(plot);
    const double start = i < m_in.WLminIn.size() ? m_in.WLminIn[i] : 0.0;
    const double stop = i < m_in.WLmaxIn.size() ? m_in.WLmaxIn[i] : 0.0;
    const double inc = i < m_in.wlinc.size() ? m_in.wlinc[i] : 0.0;
    // A scan without a step is drawn with every point it holds.
    if (inc == 0.0) return m_points;
    const double span = (stop - start) / inc;
    const double n = 1.0 + (rounded ? std::nearbyint(span) : std::trunc(span));
    if (!std::isfinite(n)) return m_points;
    return static_cast<qint32>(std::clamp(n, 0.0, static_cast<double>(m_points)));
}

void FDisplayChannel::CorrectS() { Correct(false); }

void FDisplayChannel::CorrectR() { Correct(true); }

void FDisplayChannel::Correct(bool channelR) {
    const Correction fileRow = channelR ? Correction::R : Correction::S;
    const Correction blankRow = channelR ? Correction::RBlank : Correction::SBlank;
    const auto on = [this](Correction row) {
        const size_t k = static_cast<size_t>(row);
        return m_apply[k]->isChecked() && !m_fileBox[k]->text().isEmpty();
    };
    const bool blankOn = on(blankRow);
    const bool fileOn = on(fileRow);
    QCheckBox* darkBox = channelR ? m_applyDOR : m_applyDOS;
    bool darkOn = darkBox->isChecked();
    const double dark = (channelR ? m_rchanDO : m_schanDO)->value();
    // A dark offset is the part of the signal without light: one at or above all the signal the
    // channel holds would leave nothing (a later division by the channel divides by about
    // nothing), so it is refused and the channel is corrected without it.
    if (const std::optional<double> largest = darkOn && dark > 0.0 ? LargestRate(channelR) : std::nullopt;
        largest && dark >= *largest) {
        const QString channel = channelR ? QStringLiteral("R") : QStringLiteral("S");
        Log(QStringLiteral("FDisplayChannel.Correct") + channel + QStringLiteral(": dark offset ") + Vb::CStr(dark) +
                QStringLiteral(" counts/s refused, the signal is at most ") + Vb::CStr(*largest) + QStringLiteral(" counts/s"),
            MDebug::Warning);
        darkBox->setChecked(false);
        darkOn = false;
        Ui::Prompt::Current().MsgBox(QStringLiteral("The dark offset of the ") + channel + QStringLiteral(" channel, ") +
                                         RateText(dark) + QStringLiteral(" counts/s, is not below its signal (at most ") +
                                         RateText(*largest) + QStringLiteral(" counts/s): it would leave no signal.\n\n") +
                                         QStringLiteral("The dark offset is not applied."),
                                     Ui::Exclamation, QStringLiteral("Corrections"));
    }
    Log(QStringLiteral("FDisplayChannel.Correct") + (channelR ? QStringLiteral("R") : QStringLiteral("S")) +
            QStringLiteral(", fcorrectblank=") + Vb::CStr(blankOn) + QStringLiteral(" and fcorrectfile") + Vb::CStr(fileOn),
        MDebug::Information);
    const Table& blank = m_tables[static_cast<size_t>(blankRow)];
    const Table& factor = m_tables[static_cast<size_t>(fileRow)];
    const auto& raw = channelR ? m_rIn : m_sIn;
    auto& out = channelR ? m_rc : m_sc;
    for (qint32 i = 2; i <= m_in.NbPlots; ++i) {
        if (!Valid(i)) continue;
        const size_t p = static_cast<size_t>(i);
        const double dwell = p < m_in.rDWELLs.size() ? m_in.rDWELLs[p] : 0.0;
        for (qint32 j = 1; j <= m_points; ++j) {
            const size_t q = static_cast<size_t>(j - 1);
            const qint32 w = Wavelength(i, j);
            double v = raw[p][q];
            if (blankOn) v -= SSCorrectionFile::BlankAt(blank, w);
            if (darkOn) v -= dark * dwell;
            if (fileOn) v *= SSCorrectionFile::FactorAt(factor, w);
            out[p][q] = v;
        }
    }
}

std::optional<double> FDisplayChannel::LargestRate(bool channelR) const {
    const auto& raw = channelR ? m_rIn : m_sIn;
    std::optional<double> largest;
    for (qint32 i = 2; i <= m_in.NbPlots; ++i) {
        if (!Valid(i)) continue;
        const size_t p = static_cast<size_t>(i);
        const double dwell = p < m_in.rDWELLs.size() ? m_in.rDWELLs[p] : 0.0;
        // Without a dwell the offset takes nothing from the plot.
        if (!(dwell > 0.0) || p >= raw.size()) continue;
        const size_t n = std::min(raw[p].size(), static_cast<size_t>(std::max(PointsOf(i, false), 0)));
        for (size_t q = 0; q < n; ++q) {
            const double rate = raw[p][q] / dwell;
            if (std::isfinite(rate) && (!largest || rate > *largest)) largest = rate;
        }
    }
    return largest;
}

const std::vector<double>* FDisplayChannel::ChannelCurve(const QString& name, qint32 plot) const {
    const size_t i = static_cast<size_t>(plot);
    if (name == QLatin1String("S")) return &m_sIn[i];
    if (name == QLatin1String("R")) return &m_rIn[i];
    if (name == QLatin1String("Sc")) return &m_sc[i];
    if (name == QLatin1String("Rc")) return &m_rc[i];
    return nullptr;
}

bool FDisplayChannel::HasZero(const std::vector<double>& curve, qint32 n) {
    const size_t last = std::min(curve.size(), static_cast<size_t>(std::max(n, 0)));
    for (size_t j = 0; j < last; ++j)
        if (curve[j] == 0.0) return true;
    return false;
}

// ---------------------------------------------------------------- pages and expression

void FDisplayChannel::EnableEnterButtons(bool enabled) {
    m_addChannel->setEnabled(enabled);
    m_addConstant->setEnabled(enabled);
}

void FDisplayChannel::EnableOperators(bool enabled) {
    m_operators->setEnabled(enabled);
    for (QPushButton* b : m_opButtons) b->setEnabled(enabled);
}

void FDisplayChannel::NextClicked() {
    // The dark offsets the spectra are corrected with are those the page shows.
    if (!NumberEntry::CommitFields(m_correctionsPage)) return;
    ShowPage(true);
    ClearClicked();
}

void FDisplayChannel::PreviousClicked() { ShowPage(false); }

void FDisplayChannel::ClearClicked() {
    Log(QStringLiteral("FDisplayChannel.Clear_Click"));
    m_operationText->clear();
    m_beforeOperator.clear();
    EnableOperators(false);
    EnableEnterButtons(true);
    m_channelCombo->setCurrentIndex(0);
    for (qint32 i = 2; i <= m_in.NbPlots; ++i) {
        if (!Valid(i)) continue;
        const size_t p = static_cast<size_t>(i);
        m_dataOut[p].assign(m_sIn[p].begin(), m_sIn[p].end());
    }
    for (int k = 1; k <= m_graph->PlotCount(); ++k) m_graph->Plot(k).ClearData();
    m_graph->Refresh();
}

void FDisplayChannel::OperatorClicked(QChar op) {
    QString e = m_operationText->text();
    m_beforeOperator = e;
    if (e.size() > 1) e = QStringLiteral("(") + e + QStringLiteral(")");
    m_operationText->setText(e + op);
    EnableOperators(false);
    EnableEnterButtons(true);
}

void FDisplayChannel::Refuse(const QString& text) { Ui::Prompt::Current().MsgBox(text, Ui::OKOnly, VersionInfo::Title()); }

void FDisplayChannel::AddChannelClicked() {
    const QString name = m_channelCombo->currentText();
    const QString e = m_operationText->text();
    const QChar last = e.isEmpty() ? QChar() : e.back();
    const QString prefix = QStringLiteral("FDisplayChannel.AddChannel_Click: ");
    if (e.isEmpty()) Log(prefix + QStringLiteral("Case none"));
    else if (last == QLatin1Char('+') || last == QLatin1Char('-') || last == QLatin1Char('x') || last == QLatin1Char('/'))
        Log(prefix + QStringLiteral("Case ") + last);

    if (last == QLatin1Char('/')) {
        // Every point divided must be a number other than 0, in every plot, before any changes.
        for (qint32 i = 2; i <= m_in.NbPlots; ++i) {
            const std::vector<double>* c = Valid(i) ? ChannelCurve(name, i) : nullptr;
            if (c && HasZero(*c, PointsOf(i, true))) {
                Refuse(QStringLiteral("Not allowed. Cannot divide by 0."));
                return;
            }
        }
    }
    for (qint32 i = 2; i <= m_in.NbPlots; ++i) {
        const std::vector<double>* c = Valid(i) ? ChannelCurve(name, i) : nullptr;
        if (!c) continue;
        std::vector<float>& out = m_dataOut[static_cast<size_t>(i)];
        const qint32 n = last == QLatin1Char('/') ? PointsOf(i, true) : m_points;
        for (qint32 j = 0; j < n; ++j) {
            const size_t q = static_cast<size_t>(j);
            const double d = out[q], v = (*c)[q];
            if (e.isEmpty()) out[q] = static_cast<float>(v);
            else if (last == QLatin1Char('+')) out[q] = static_cast<float>(d + v);
            else if (last == QLatin1Char('-')) out[q] = static_cast<float>(d - v);
            else if (last == QLatin1Char('x')) out[q] = static_cast<float>(d * v);
            else if (last == QLatin1Char('/')) out[q] = static_cast<float>(d / v);
        }
    }
    m_operationText->setText(e + name);
    EnableEnterButtons(false);
    EnableOperators(true);
    PlotData();
}

void FDisplayChannel::AddConstantClicked() {
    // The constant entered is the one the box shows.
    if (!NumberEntry::CommitFields(m_operationsPage)) return;
    const double k = m_constant->value();
    const QString e = m_operationText->text();
    const QChar last = e.isEmpty() ? QChar() : e.back();
    if (last == QLatin1Char('/') && k == 0.0) {
        // Refused as a division by a channel holding 0 is: nothing changes, nothing is recorded.
        Log(QStringLiteral("FDisplayChannel.AddConstant_Click: Case /, CWConstant=") + Vb::CStr(k), MDebug::Warning);
        Refuse(QStringLiteral("Not allowed. Cannot divide by 0."));
        return;
    }
    for (qint32 i = 2; i <= m_in.NbPlots; ++i) {
        if (!Valid(i)) continue;
        std::vector<float>& out = m_dataOut[static_cast<size_t>(i)];
        for (float& v : out) {
            const double d = v;
            if (e.isEmpty()) v = static_cast<float>(k);
            else if (last == QLatin1Char('+')) v = static_cast<float>(d + k);
            else if (last == QLatin1Char('-')) v = static_cast<float>(d - k);
            else if (last == QLatin1Char('x')) v = static_cast<float>(d * k);
            else if (last == QLatin1Char('/')) v = static_cast<float>(d / k);
        }
    }
    m_operationText->setText(e + NumberText(k));
    EnableEnterButtons(false);
    EnableOperators(true);
    PlotData();
}

QString FDisplayChannel::NumberText(double value) {
    return (value >= 0.0 ? QStringLiteral(" ") : QString()) + Vb::CStr(value);
}

void FDisplayChannel::PlotData() {
    Log(QStringLiteral("FDisplayChannel.PlotData: Start"));
    for (qint32 i = 2; i <= m_in.NbPlots; ++i) {
        if (!Valid(i)) continue;
        while (m_graph->PlotCount() < i) {
            // Each spectrum its own colour (0x00BBGGRR), so that curves that cross stay apart.
            static constexpr quint32 kColours[6] = {0x0000FFFF, 0x0000FF00, 0x00FFFF00, 0x00FF00FF, 0x000080FF, 0x00FF8080};
            IGraphPlot& added = m_graph->AddPlot();
            added.SetLineColor(kColours[static_cast<size_t>(m_graph->PlotCount()) % 6]);
        }
        const size_t p = static_cast<size_t>(i);
        const qint32 n = PointsOf(i, false);
        std::vector<double> y(m_dataOut[p].begin(), m_dataOut[p].begin() + n);
        m_graph->Plot(QStringLiteral("Plot-") + QString::number(i))
            .PlotYValues(std::move(y), static_cast<double>(Wavelength(i, 1)),
                         p < m_in.wlinc.size() ? m_in.wlinc[p] : 1.0);
    }
    m_graph->XAxis().AutoScaleNow();
    m_graph->YAxis().AutoScaleNow();
    m_graph->Refresh();
}

// ---------------------------------------------------------------- OK and close

void FDisplayChannel::OKClicked() {
    Log(QStringLiteral("FDisplayChannel.OKCommand_Click"));
    m_sChannel = m_channelCombo->currentText();
    QString e = m_operationText->text();
    if (e.isEmpty()) {
        const QString name = m_sChannel;
        for (qint32 i = 2; i <= m_in.NbPlots; ++i) {
            if (!Valid(i)) continue;
            const QString chosen = name == QLatin1String("R") || name == QLatin1String("Sc") || name == QLatin1String("Rc")
                                       ? name : QStringLiteral("S");
            const std::vector<double>& c = *ChannelCurve(chosen, i);
            m_dataOut[static_cast<size_t>(i)].assign(c.begin(), c.end());
        }
        e = name;
    } else if (const QChar last = e.back(); last == QLatin1Char('+') || last == QLatin1Char('-') ||
                                            last == QLatin1Char('x') || last == QLatin1Char('/')) {
        // An operator waiting for its operand did nothing to the curves: the record says so.
        e = m_beforeOperator;
    }
    m_operationText->setText(e);

    {
        // The window's files and dark offsets are one write of the settings.
        MGlobals::OneSettingsWrite ok;
        for (size_t k = 0; k < 4; ++k)
            MGlobals::SaveSetting(VersionInfo::Title(), kDisplayChannelSection, QString::fromLatin1(kDisplayChannelFileKeys[k]),
                                  m_fileBox[k]->text());
        MGlobals::SaveSetting(VersionInfo::Title(), kDisplayChannelSection, QStringLiteral("Sdarkoffset"), NumberText(m_schanDO->value()));
        MGlobals::SaveSetting(VersionInfo::Title(), kDisplayChannelSection, QStringLiteral("Rdarkoffset"), NumberText(m_rchanDO->value()));
        ok.End();
    }

    m_equation = e;
    for (size_t k = 0; k < 4; ++k) m_files[k] = m_apply[k]->isChecked() ? m_fileBox[k]->text() : QString();
    m_darkS = m_applyDOS->isChecked() ? static_cast<float>(m_schanDO->value()) : 0.0f;
    m_darkR = m_applyDOR->isChecked() ? static_cast<float>(m_rchanDO->value()) : 0.0f;
    PlotData();
    m_fCancel = false;
    accept();
}

void FDisplayChannel::LoadSettings() {
    m_loading = true;
    for (size_t k = 0; k < 4; ++k) m_fileBox[k]->setText(DisplayChannelSetting(QString::fromLatin1(kDisplayChannelFileKeys[k])));
    m_schanDO->setValue(DisplayChannelOffset(QStringLiteral("Sdarkoffset")));
    m_rchanDO->setValue(DisplayChannelOffset(QStringLiteral("Rdarkoffset")));
    m_loading = false;
    CorrectS();
    CorrectR();
}

void FDisplayChannel::reject() {
    m_fCancel = true;
    QDialog::reject();
}

void FDisplayChannel::closeEvent(QCloseEvent* event) {
    m_fCancel = true;
    QDialog::closeEvent(event);
}
