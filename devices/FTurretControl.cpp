#include "FTurretControl.h"
#include "MGlobalsTables.h"
#include "FTurretAdvanced.h"
#include "GreyedWhileWaiting.h"
#include "IDevices.h"
#include "MGlobalsSettings.h"
#include "Prompt.h"
#include "ScreenshotRegistry.h"
#include "TurretSamples.h"
#include "Vb.h"
#include "VersionInfo.h"
#include "WaitCursor.h"
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>

namespace {

constexpr int kDrawing = 180;   // the turret drawing's side
constexpr int kTile = 44;
constexpr int kMarker = 10;
const char* const kGreen = "background: #00ff00; border: 1px solid black;";
const char* const kWhite = "background: #ffffff; border: 1px solid black;";

// The turret seen from above: a grey disc under the four tiles.
class TurretDrawing : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(QColor(0xc0, 0xc0, 0xc0));
        p.drawEllipse(rect().adjusted(4, 4, -5, -5));
        p.setBrush(QColor(0x80, 0x80, 0x80));
        const QPoint c = rect().center();
        p.drawEllipse(c, 10, 10);
    }
};

// Where tile n sits on the drawing: 1 top, 2 left, 3 bottom, 4 right.
QPoint TileCorner(qint32 n) {
    const int mid = (kDrawing - kTile) / 2;
    const int edge = 12;
    switch (n) {
    case 1: return {mid, edge};
    case 2: return {edge, mid};
    case 3: return {mid, kDrawing - kTile - edge};
    default: return {kDrawing - kTile - edge, mid};
    }
}

} // namespace

FTurretControl::FTurretControl(TurretSurroundings around, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_around(std::move(around)) {
    setObjectName(QStringLiteral("FTurretControl"));
    setWindowTitle(QStringLiteral("Motorised Sample Turret Control"));

    m_drawing = new TurretDrawing(this);
    m_drawing->setFixedSize(kDrawing, kDrawing);
    QFont bold = font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    for (qint32 n = 1; n <= 4; ++n) {
        auto* tile = new QFrame(m_drawing);
        tile->setObjectName(QStringLiteral("picSample%1").arg(n));
        tile->setFrameShape(QFrame::Box);
        // A position takes the focus (Tab, or its click) and shows it by a wider border.
        tile->setStyleSheet(QStringLiteral("QFrame#picSample%1 { background: #e8e8e8; border: 1px solid black; }"
                                           "QFrame#picSample%1:focus { border: 3px solid palette(highlight); }")
                                .arg(n));
        tile->setGeometry(QRect(TileCorner(n), QSize(kTile, kTile)));
        tile->setCursor(Qt::PointingHandCursor);
        tile->setFocusPolicy(Qt::StrongFocus);
        auto* number = new QLabel(QString::number(n), tile);
        number->setObjectName(QStringLiteral("lblSample%1").arg(n));
        number->setFont(bold);
        number->setGeometry(4, 4, 20, 20);
        auto* marker = new QFrame(tile);
        marker->setObjectName(QStringLiteral("shpActive%1").arg(n));
        marker->setGeometry(kTile - kMarker - 6, kTile - kMarker - 6, kMarker, kMarker);
        marker->setStyleSheet(QString::fromLatin1(kWhite));
        tile->installEventFilter(this);
        number->installEventFilter(this);
        m_tiles[n - 1] = tile;
        m_numbers[n - 1] = number;
        m_markers[n - 1] = marker;
    }

    auto* keySquare = new QFrame(this);
    keySquare->setFixedSize(kMarker, kMarker);
    keySquare->setStyleSheet(QString::fromLatin1(kGreen));
    auto* key = new QHBoxLayout;
    key->addWidget(keySquare);
    key->addWidget(new QLabel(QStringLiteral("= Active Sample"), this));
    key->addStretch();

    m_find = new QPushButton(QStringLiteral("&Find Position 1"), this);
    m_advanced = new QPushButton(QStringLiteral("&Advanced"), this);
    m_ok = new QPushButton(QStringLiteral("&OK"), this);
    m_cancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {m_find, m_advanced, m_ok, m_cancelButton}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    buttons->addLayout(key);
    // Return on a position (or where no button has the focus) is OK.
    m_ok->setDefault(true);
    // Tab reads the positions as they stand: the top one, the left and the right one, the
    // bottom one.
    QWidget::setTabOrder(m_tiles[0], m_tiles[1]);
    QWidget::setTabOrder(m_tiles[1], m_tiles[3]);
    QWidget::setTabOrder(m_tiles[3], m_tiles[2]);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_drawing);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_find, &QPushButton::clicked, this, [this] { FindPosition1(); });
    connect(m_advanced, &QPushButton::clicked, this, [this] { ShowAdvanced(); });
    connect(m_ok, &QPushButton::clicked, this, [this] { OK(); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] {
        m_cancel = true;
        done(QDialog::Rejected);
    });

    // Opening: the turret's present position is the chosen one.
    m_cancel = false;
    m_newPos = 1;
    if (m_around.Devices) m_newPos = Vb::CLng(m_around.Devices->Pos(MGlobals::EDeviceFunctionValues::SampleTurret));
    if (m_newPos < 1 || m_newPos > 4) m_newPos = 1;
    for (qint32 n = 1; n <= 4; ++n) SetMarker(n, n == m_newPos);
    m_advanced->setEnabled(m_around.Devices && m_around.Devices->TurretIsExternal());
    // The window opens on the chosen position: the keys start where the marker is.
    m_tiles[m_newPos - 1]->setFocus(Qt::OtherFocusReason);
}

bool FTurretControl::IsGreen(const QFrame* marker) {
    return marker && marker->styleSheet() == QLatin1String(kGreen);
}

void FTurretControl::SetMarker(qint32 position, bool active) {
    m_markers[position - 1]->setStyleSheet(QString::fromLatin1(active ? kGreen : kWhite));
}

void FTurretControl::SelectPosition(qint32 position) {
    if (position < 1 || position > 4) return;
    SetMarker(m_newPos, false);
    SetMarker(position, true);
    m_newPos = position;
}

bool FTurretControl::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        // Space on a position is its click; Return (or Enter) chooses it too and goes on to the
        // default button, OK, as Return in a field does.
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool space = key == Qt::Key_Space, enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        for (qint32 n = 1; n <= 4; ++n) {
            if (watched != m_tiles[n - 1] || (!space && !enter)) continue;
            if (m_busy || !m_tiles[n - 1]->isEnabled()) return true;
            SelectPosition(n);
            return space;
        }
        return QDialog::eventFilter(watched, event);
    }
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
        return QDialog::eventFilter(watched, event);
    for (qint32 n = 1; n <= 4; ++n) {
        if (watched != m_tiles[n - 1] && watched != m_numbers[n - 1]) continue;
        if (m_busy || !m_tiles[n - 1]->isEnabled()) return true;
        SelectPosition(n);
        if (event->type() == QEvent::MouseButtonDblClick && watched == m_numbers[n - 1]) OK();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void FTurretControl::FindPosition1() {
    if (m_busy || !m_around.Devices) return;
    IDevices& dev = *m_around.Devices;
    // The window greys while the turret homes and is given back however the search ends: after
    // a device error it is usable and closes again, its chosen position unchanged.
    const QScopedValueRollback busy(m_busy, true);
    const GreyedWhileWaiting waiting({m_find, m_advanced, m_ok, m_cancelButton, m_tiles[0], m_tiles[1], m_tiles[2], m_tiles[3]});
    const WaitCursor cursor;
    // The internal turret searches its switch in the direction the flag gives; the external
    // board's search sets its own direction.
    if (!dev.TurretIsExternal() && m_around.SetFindOptoDirFlag) m_around.SetFindOptoDirFlag();
    dev.FindOpto(MGlobals::EDeviceFunctionValues::SampleTurret);
    dev.SetCalibrating(MGlobals::EDeviceFunctionValues::SampleTurret, true);
    dev.SetPos(MGlobals::EDeviceFunctionValues::SampleTurret, 1);
    dev.SetCalibrating(MGlobals::EDeviceFunctionValues::SampleTurret, false);
    if (m_around.UpdateHardwareTree) m_around.UpdateHardwareTree();
    if (m_around.CloseProgress) m_around.CloseProgress();
    m_drawing->setVisible(false);
    SelectPosition(1);
    m_drawing->setVisible(true);
}

void FTurretControl::OK() {
    if (m_busy) return;
    // The program's four sample names go back to the settings in one write; a name the settings
    // give already (the hub's "No Sample" where they hold none) is not written again, so an OK
    // on names nobody changed writes nothing.
    const QString section = QStringLiteral("Settings\\TurretScan");
    const QString noSample = QStringLiteral("No Sample");
    MGlobals::OneSettingsWrite names;
    for (qint32 n = 1; n <= 4; ++n) {
        const QString key = QStringLiteral("SampleNames%1").arg(n);
        const QString name = MGlobals::TurretSampleNames.value(n - 1, noSample);
        if (MGlobals::GetSetting(VersionInfo::Title(), section, key, noSample) != name)
            MGlobals::SaveSetting(VersionInfo::Title(), section, key, name);
    }
    names.End();
    m_cancel = false;
    done(QDialog::Accepted);
}

void FTurretControl::ShowAdvanced() {
    FTurretAdvanced dialog(m_around, this);
    Ui::Prompt::Current().ShowModal(dialog);
}

void FTurretControl::reject() {
    // Escape counts only while Cancel can be pressed (not while the turret homes).
    if (!m_cancelButton->isEnabled()) return;
    m_cancel = true;
    QDialog::reject();
}

void FTurretControl::closeEvent(QCloseEvent* event) {
    if (m_busy) {
        event->ignore();
        return;
    }
    m_cancel = true;
    QDialog::closeEvent(event);
}

namespace {

// The turret at position 3.

[[maybe_unused]] const bool kFTurretControlScreenshot = ScreenshotRegistry::Register(QStringLiteral("FTurretControl"), []() -> QWidget* {
    auto* d = new FTurretControl(TurretSurroundings{});
    d->SelectPosition(3);
    return d;
});

} // namespace
