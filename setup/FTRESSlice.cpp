/*
 * Builds the TRES Slice dialog, fills its channel fields from the stored range or the graph's, and
 * turns the accepted choice into one or more channel ranges. The constructor sets the fields'
 * limits from the Surroundings and reads SliceStart and SliceStop, falling back to the graph's
 * channels. It then connects the three number fields to UpdateSliceInfo, which recomputes channels
 * per slice and the time label. AcceptSlice commits typed text, checks start against stop, copies
 * the fields into the result members, writes the range back to the settings and closes; Ranges
 * then works only from those members. Cancel, Escape and the close box set the cancel flag
 * instead.
 */
#include "FTRESSlice.h"
#include "CheckedSpinBox.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "NumberEntry.h"
#include "Prompt.h"
#include "Vb.h"
#include "VersionInfo.h"
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// The settings group read by the constructor and written by AcceptSlice; the wizard's file uses
// the same group name for its own keys.
const QString kTresSliceSection = QStringLiteral("Settings\\TRES");

// Reads one integer of the slice section, with def handed to the store as the default, parsed by
// Vb::Val and narrowed to qint32.
qint32 TresSliceSetting(const QString& key, qint32 def) {
    return static_cast<qint32>(Vb::Val(MGlobals::GetSetting(VersionInfo::Title(), kTresSliceSection, key, def)));
}

} // namespace

// Widgets are built first, then limits and values are loaded, and only then are signals connected.
// The setValue calls made while loading therefore run no slot, and UpdateSliceInfo is called once
// by hand instead.
FTRESSlice::FTRESSlice(Surroundings surroundings, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                         Qt::MSWindowsFixedSizeDialogHint),
      m_s(surroundings) {
    MDebug::Log(QStringLiteral("FTRESSlice.Form_Load: loading..."), MDebug::Information);
    setObjectName(QStringLiteral("FTRESSlice"));
    setWindowTitle(QStringLiteral("TRES Slice"));

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Slice Range:"), this), 0, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Start Channel:"), this), 1, 0);
    cwStart = new NumberSpinBox(this);
    cwStart->setObjectName(QStringLiteral("cwStart"));
    grid->addWidget(cwStart, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("End Channel:"), this), 2, 0);
    cwStop = new NumberSpinBox(this);
    cwStop->setObjectName(QStringLiteral("cwStop"));
    grid->addWidget(cwStop, 2, 1);
    chkZoomRange = new QCheckBox(QStringLiteral("Use graph range"), this);
    chkZoomRange->setObjectName(QStringLiteral("chkZoomRange"));
    grid->addWidget(chkZoomRange, 3, 0, 1, 2);
    lblTimeRange = new QLabel(QStringLiteral("Range: xxx ns"), this);
    lblTimeRange->setObjectName(QStringLiteral("lblTimeRange"));
    grid->addWidget(lblTimeRange, 4, 0, 1, 2);
    chkAutoSlice = new QCheckBox(QStringLiteral("AutoSlice:"), this);
    chkAutoSlice->setObjectName(QStringLiteral("chkAutoSlice"));
    grid->addWidget(chkAutoSlice, 5, 0, 1, 2);
    lblNumSlice = new QLabel(QStringLiteral("Number of slices:"), this);
    lblNumSlice->setObjectName(QStringLiteral("lblNumSlice"));
    grid->addWidget(lblNumSlice, 6, 0);
    cwNumSlice = new NumberSpinBox(this);
    cwNumSlice->setObjectName(QStringLiteral("cwNumSlice"));
    cwNumSlice->setRange(1, 100);
    cwNumSlice->setValue(1);
    grid->addWidget(cwNumSlice, 6, 1);
    lblChanPerSlice = new QLabel(QStringLiteral("0 channels per slice"), this);
    lblChanPerSlice->setObjectName(QStringLiteral("lblChanPerSlice"));
    grid->addWidget(lblChanPerSlice, 7, 0, 1, 2);

    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setObjectName(QStringLiteral("cmdButton0"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->setObjectName(QStringLiteral("cmdButton1"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    // Loading: the limits, the last range (or the graph's), then the information. The last
    // range may be another file's: one that does not lie in this set gives way to the graph's.
    m_s.LastChannel = std::max(m_s.LastChannel, m_s.FirstChannel);
    // LastChannel was raised to at least FirstChannel just above, so both ranges are valid even
    // for inverted Surroundings: First 10, Last 5 gives 10 to 10.
    cwStart->setRange(m_s.FirstChannel, m_s.LastChannel);
    cwStop->setRange(m_s.FirstChannel, m_s.LastChannel);
    // The graph's limits, truncated and clamped by GraphChannel, serve both as the defaults for
    // the stored keys and as the fallback below.
    const qint32 graphStart = GraphChannel(m_s.GraphXMin), graphStop = GraphChannel(m_s.GraphXMax);
    qint32 start = TresSliceSetting(QStringLiteral("SliceStart"), graphStart);
    qint32 stop = TresSliceSetting(QStringLiteral("SliceStop"), graphStop);
    // A stored range is taken only whole: either end outside the limits, or start above stop,
    // replaces both ends. For example, with a set of 1 to 2048 and a stored 200 to 3000, the stop
    // lies past 2048, so both ends become the graph's channels.
    if (start < m_s.FirstChannel || stop > m_s.LastChannel || start > stop) {
        start = graphStart;
        stop = graphStop;
    }
    cwStart->setValue(start);
    cwStop->setValue(stop);
    // AutoSlice starts unticked, so its fields are greyed and UpdateSliceInfo skips the
    // channels-per-slice count, leaving m_chanPerSlice at 0.
    lblNumSlice->setEnabled(false);
    cwNumSlice->setEnabled(false);
    lblChanPerSlice->setEnabled(false);
    UpdateSliceInfo();

    // One handler serves the three number fields; the int is ignored because UpdateSliceInfo reads
    // every field itself.
    const auto changed = [this](int) { UpdateSliceInfo(); };
    connect(cwStart, qOverload<int>(&QSpinBox::valueChanged), this, changed);
    connect(cwStop, qOverload<int>(&QSpinBox::valueChanged), this, changed);
    connect(cwNumSlice, qOverload<int>(&QSpinBox::valueChanged), this, changed);
    connect(chkZoomRange, &QCheckBox::toggled, this, &FTRESSlice::SetUseGraphRange);
    connect(chkAutoSlice, &QCheckBox::toggled, this, &FTRESSlice::SetAutoSliceTicked);
    // The lambda drops AcceptSlice's bool result, which the clicked signal has no use for.
    connect(ok, &QPushButton::clicked, this, [this] { AcceptSlice(); });
    connect(cancel, &QPushButton::clicked, this, &FTRESSlice::reject);
    MDebug::Log(QStringLiteral("FTRESSlice.Form_Load: OK"), MDebug::Information);
}

FTRESSlice::~FTRESSlice() { MDebug::Log(QStringLiteral("FTRESSlice.Form_Unload: OK"), MDebug::Information); }

// Maps a graph x value to a channel. The fraction is cut toward zero, a NaN or infinite value
// becomes FirstChannel, and the result is clamped into FirstChannel..LastChannel. With a set of 1
// to 4096: 12.7 gives 12, -3 gives 1, and 5000.2 gives 4096.
qint32 FTRESSlice::GraphChannel(double x) const {
    const double whole = std::isfinite(x) ? std::trunc(x) : double(m_s.FirstChannel);
    return static_cast<qint32>(std::clamp(whole, double(m_s.FirstChannel), double(m_s.LastChannel)));
}

void FTRESSlice::UpdateSliceInfo() {
    const qint32 start = cwStart->value(), stop = cwStop->value();
    // The count is recomputed only while its label is enabled, that is while AutoSlice is ticked;
    // otherwise m_chanPerSlice keeps its last value. The division is integer: 200 to 1199 in 10
    // slices gives 1000 / 10 = 100, while 5 channels in 10 slices gives 0 and start above stop
    // gives a negative count, both shown as invalid. The max with 1 keeps a zero slice count from
    // dividing by zero.
    if (lblChanPerSlice->isEnabled()) {
        m_chanPerSlice = static_cast<qint16>((stop - start + 1) / std::max(cwNumSlice->value(), 1));
        if (m_chanPerSlice <= 0) {
            lblChanPerSlice->setText(QStringLiteral("Invalid range"));
            lblChanPerSlice->setStyleSheet(QStringLiteral("color: red;"));
        } else {
            lblChanPerSlice->setText(QString::number(m_chanPerSlice) + QStringLiteral(" channels per slice"));
            lblChanPerSlice->setStyleSheet(QString());
        }
    }
    // The span uses stop - start, not the channel count: 200 to 1199 at 0.05 ns per channel shows
    // 999 x 0.05 = 49.95 ns.
    lblTimeRange->setText(QStringLiteral("Range: ") + Vb::Format(double(stop - start) * double(m_s.NsPerChannel), QStringLiteral("0.00")) +
                          QStringLiteral(" ns"));
}

// Runs from the box's toggled signal, and can also be called directly. The box is set only when it
// differs, so the toggled signal this raises re-enters once and then stops.
void FTRESSlice::SetUseGraphRange(bool on) {
    if (chkZoomRange->isChecked() != on) chkZoomRange->setChecked(on);
    // Ticking copies the graph's channels into the fields and locks them; unticking leaves the
    // last values in place, now editable.
    if (on) {
        cwStart->setValue(GraphChannel(m_s.GraphXMin));
        cwStop->setValue(GraphChannel(m_s.GraphXMax));
    }
    cwStart->setEnabled(!on);
    cwStop->setEnabled(!on);
    UpdateSliceInfo();
}

// The slice fields are enabled before UpdateSliceInfo runs, so that call already computes channels
// per slice for a freshly ticked box.
void FTRESSlice::SetAutoSliceTicked(bool on) {
    if (chkAutoSlice->isChecked() != on) chkAutoSlice->setChecked(on);
    lblNumSlice->setEnabled(on);
    cwNumSlice->setEnabled(on);
    lblChanPerSlice->setEnabled(on);
    UpdateSliceInfo();
}

bool FTRESSlice::AcceptSlice() {
    // A channel typed beyond the set is refused with the range here, not taken as the last
    // value the field held.
    if (!NumberEntry::CommitFields(this)) return false;
    // The spin box limits accept start and stop in any order, so the order is refused here with a
    // message, and the dialog stays open.
    if (cwStart->value() > cwStop->value()) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("Start channel cannot be greater than stop channel."), Ui::Information,
                                     QStringLiteral("TRES Slice"));
        return false;
    }
    // The results are copied before UpdateSliceInfo, so m_chanPerSlice is recomputed from the same
    // fields and slice count that were accepted.
    m_start = static_cast<qint16>(cwStart->value());
    m_stop = static_cast<qint16>(cwStop->value());
    m_auto = chkAutoSlice->isChecked();
    m_slices = static_cast<qint16>(cwNumSlice->value());
    UpdateSliceInfo();
    {
        // The slice's start and stop are one write of the settings.
        MGlobals::OneSettingsWrite ok;
        MGlobals::SaveSetting(VersionInfo::Title(), kTresSliceSection, QStringLiteral("SliceStart"), qint32(m_start));
        MGlobals::SaveSetting(VersionInfo::Title(), kTresSliceSection, QStringLiteral("SliceStop"), qint32(m_stop));
        ok.End();
    }
    // m_accepting tells closeEvent that this close comes from OK, so it must not set the cancel
    // flag.
    m_cancel = false;
    m_accepting = true;
    accept();
    return true;
}

// With AutoSlice off, the one accepted range is returned. Otherwise the slices run end to end from
// m_start, each m_chanPerSlice long: 200 to 1199 in 10 slices gives 200-299, 300-399, up to
// 1100-1199. Channels left over by the integer division are not covered, so 200 to 1204 still ends
// at 1199.
std::vector<std::pair<qint16, qint16>> FTRESSlice::Ranges() const {
    std::vector<std::pair<qint16, qint16>> out;
    if (!m_auto) return {{m_start, m_stop}};
    qint32 start = m_start;
    for (qint32 k = 0; k < m_slices; ++k) {
        out.emplace_back(static_cast<qint16>(start), static_cast<qint16>(start + m_chanPerSlice - 1));
        start += m_chanPerSlice;
    }
    return out;
}

// Sets the flag before closing, so Cancel() reads true once the modal call returns.
void FTRESSlice::reject() {
    m_cancel = true;
    QDialog::reject();
}

// The close box sets Cancel unless AcceptSlice is already closing the dialog.
void FTRESSlice::closeEvent(QCloseEvent* event) {
    if (!m_accepting) m_cancel = true;
    QDialog::closeEvent(event);
}

// Escape is handled on release and routed through reject so the flag is set; other keys go to
// QDialog.
void FTRESSlice::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyReleaseEvent(event);
}
