#include "OculithWindows.h"
#include "Oculith3DMaps.h"
#include "OculithMap2DView.h"
#include "OculithMapPixel.h"
#include "OculithPhotoView.h"
#include "Prompt.h"
#include "RunWindowMark.h"
#include "WindowPlacement.h"
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QInputDialog>
#include <QPushButton>
#include <cmath>

namespace {

// Each window's place in the cascade below the main window's bars, so that all of a map's
// windows show their titles.
constexpr int kOculithPhotoPlace = 0;
constexpr int kOculithProgressPlace = 1;
constexpr int kOculithMap2DPlace = 2;
constexpr int kOculithMaps3DPlace = 3;

std::vector<OculithPhotoView::Spot> OculithWindowsSpots(const std::vector<qint16>& x, const std::vector<qint16>& y, qint32 count) {
    std::vector<OculithPhotoView::Spot> spots;
    const size_t n = std::min({x.size(), y.size(), static_cast<size_t>(std::max(0, count))});
    spots.reserve(n);
    for (size_t i = 0; i < n; ++i) spots.push_back({static_cast<double>(x[i]), static_cast<double>(y[i]), true, false, 0.0});
    return spots;
}

} // namespace

OculithWindows::OculithWindows(QWidget* parent, OculithMapPixel& mdgs) : m_parent(parent), m_mdgs(mdgs) {}

OculithWindows::~OculithWindows() { CloseAll(); }

OculithPhotoView* OculithWindows::View(QPointer<OculithPhotoView>& slot, const QString& title, int cascade) {
    if (!slot) {
        slot = new OculithPhotoView(m_parent);
        slot->setWindowFlag(Qt::Window);
        slot->resize(slot->sizeHint());
        WindowPlacement::PlaceBelowMainBars(*slot, m_parent, cascade);
    }
    slot->setWindowTitle(title);
    return slot;
}

void OculithWindows::ShowPhoto(const QString& photoFile, const std::vector<qint16>& x, const std::vector<qint16>& y,
                               qint32 count, float spotSize, qint32 cameraWidth, qint32 cameraHeight) {
    OculithPhotoView* v = View(m_photo, QStringLiteral("Photo"), kOculithPhotoPlace);
    v->SetPhoto(photoFile, cameraWidth, cameraHeight);
    v->SetSpots(OculithWindowsSpots(x, y, count), count == 1 && spotSize <= 0.0F ? 0.0 : std::max(8.0F, spotSize));
    v->show();
    v->raise();
}

void OculithWindows::ShowProgress(const std::vector<qint16>& x, const std::vector<qint16>& y, qint32 next, qint32 count,
                                  float spotSize, const std::vector<float>& rates, qint32 cameraWidth, qint32 cameraHeight) {
    // The scan's own window takes over from the chosen positions.
    HideSelection();
    OculithPhotoView* v = View(m_progress, QStringLiteral("Scan progress"), kOculithProgressPlace);
    // The scan's own window: the key that ends a run acts there.
    RunWindowMark::Mark(*v);
    // Each scan shows its own photo: the one its positions were chosen on, which the photo
    // window holds, not the photo an earlier scan of this session left in the view.
    if (m_photo && v->Photo().cacheKey() != m_photo->Photo().cacheKey()) v->SetPhoto(m_photo->Photo(), cameraWidth, cameraHeight);
    std::vector<OculithPhotoView::Spot> spots = OculithWindowsSpots(x, y, count);
    for (size_t i = 0; i < spots.size(); ++i) {
        spots[i].Done = static_cast<qint32>(i + 1) < next;
        if (spots[i].Done && i < rates.size()) {
            spots[i].HasValue = true;
            spots[i].Value = rates[i];
        }
    }
    v->SetSpots(std::move(spots), std::max(8.0F, spotSize), QStringLiteral("Progress %1 / %2").arg(std::max(0, next - 1)).arg(count));
    v->show();
}

void OculithWindows::MarkProgress(qint32 next, qint32 count, float spotSize, float rate) {
    if (!m_progress) return;
    const qint32 point = next - 1;
    if (point < 1 || static_cast<size_t>(point) > m_progress->Spots().size()) return;
    OculithPhotoView::Spot spot = m_progress->Spots()[static_cast<size_t>(point - 1)];
    spot.Done = true;
    spot.HasValue = true;
    spot.Value = rate;
    (void)spotSize;   // the spots keep the size the progress opened with
    m_progress->SetSpot(static_cast<size_t>(point - 1), spot, QStringLiteral("Progress %1 / %2").arg(point).arg(count));
    m_progress->show();
}

void OculithWindows::ShowSelection(const QString& photoFile, const std::vector<qint16>& x, const std::vector<qint16>& y,
                                   qint32 count, qint32 cameraWidth, qint32 cameraHeight) {
    OculithPhotoView* v = View(m_selection, QStringLiteral("Select positions"), kOculithProgressPlace);   // where the scan's progress takes over
    v->SetPhoto(photoFile, cameraWidth, cameraHeight);
    std::vector<OculithPhotoView::Spot> spots = OculithWindowsSpots(x, y, count);
    for (OculithPhotoView::Spot& s : spots) s.Done = false;   // chosen, not yet measured
    v->SetSpots(std::move(spots), 10.0, QString());
    v->show();
    v->raise();
}

void OculithWindows::HideSelection() {
    if (m_selection) m_selection->hide();
}

void OculithWindows::HidePhoto() {
    if (m_photo) m_photo->hide();
}

void OculithWindows::HideProgress() {
    if (m_progress) m_progress->hide();
}

void OculithWindows::ShowMap2D(const OculithMap2DRequest& r) {
    HideSelection();   // the scan is over: its map shows the points
    OculithPhotoView* v = View(m_map2D, r.Caption, kOculithMap2DPlace);
    v->SetPhoto(r.PhotoFile, r.CameraWidth, r.CameraHeight);
    std::vector<OculithPhotoView::Spot> spots = OculithWindowsSpots(r.X, r.Y, r.Count);
    // The lifetime map first; points without a lifetime are drawn by their intensity.
    for (size_t i = 0; i < spots.size() && i < r.Points.size(); ++i) {
        spots[i].HasValue = true;
        spots[i].Value = r.Points[i][0];
    }
    // The pinhole's size on the photo: the camera pixels it covers at this objective.
    double diameter = 8.0;
    if (r.ScalingFactor > 0.0F && r.Objective > 0.0F && r.CalibObjective > 0.0F && r.PinholeSize > 0.0F)
        diameter = r.PinholeSize / (r.ScalingFactor * r.CalibObjective / r.Objective);
    if (!std::isfinite(diameter) || diameter < 4.0) diameter = 8.0;
    v->SetSpots(std::move(spots), diameter, r.Captions.value(0));
    // A click on a point of the map picks it, as a pick on the 3-D maps does.
    v->OnSpotClicked = [this](int spot) { emit m_mdgs.NotifyClients(spot + 1, 0); };
    v->show();
    v->raise();
}

void OculithWindows::CloseMap2D() {
    if (m_map2D) m_map2D->hide();
}

void OculithWindows::ShowMaps3D(const QStringList& captions, const std::vector<float>& lifetimes,
                                const std::vector<float>& intensities, const std::vector<float>& rates,
                                const std::vector<qint16>& x, const std::vector<qint16>& y, qint32 count) {
    HideSelection();   // the scan is over: its maps show the points
    if (!m_maps3D) {
        m_maps3D = new Oculith3DMaps(m_mdgs, m_parent);
        if (m_maps3DPlace.isValid()) m_maps3D->setGeometry(m_maps3DPlace);   // where the last maps were
        else WindowPlacement::PlaceBelowMainBars(*m_maps3D, m_parent, kOculithMaps3DPlace);
    }
    m_maps3D->SetMaps(captions, lifetimes, intensities, rates, x, y, count);
    m_maps3D->show();
}

void OculithWindows::SetMapPoint(qint32 point, float lifetime, float intensity, float rate) {
    if (!m_maps3D) return;
    m_maps3D->SetPoint(point, lifetime, intensity, rate);
    m_maps3D->show();
}

void OculithWindows::CloseMaps3D() {
    // Closed maps are not kept hidden: a 256 x 256 map's bars, and the software renderer's
    // buffers for them, are tens of megabytes. The window goes at once (so that a run's end
    // gives its memory back), or once back in the event loop when a pick on its bars led here;
    // the next maps open where it stood.
    if (!m_maps3D) return;
    m_maps3DPlace = m_maps3D->geometry();
    m_maps3D->hide();
    if (m_maps3D->Picking()) m_maps3D->deleteLater();
    else delete m_maps3D.data();
    m_maps3D = nullptr;
}

void OculithWindows::ChoosePoint(const QImage& photo, qint32 cameraWidth, qint32 cameraHeight, qint16 pinholeX,
                                 qint16 pinholeY, std::function<void(QPointF)> chosen, std::function<void()> cancelled) {
    OculithPhotoView* v = View(m_point, QStringLiteral("Select point of interest: click the point to measure"), kOculithPhotoPlace);
    v->SetPhoto(photo, cameraWidth, cameraHeight);
    v->SetSpots({{static_cast<double>(pinholeX), static_cast<double>(pinholeY), true, false, 0.0}}, 0.0);
    QPointer<OculithPhotoView> window = v;
    v->OnPhotoClicked = [window, chosen = std::move(chosen)](QPointF at) {
        if (window) {
            window->OnClosed = nullptr;   // chosen, not cancelled
            window->hide();
        }
        if (chosen) chosen(at);
    };
    v->OnClosed = std::move(cancelled);
    v->show();
    v->raise();
    v->activateWindow();
}

QString OculithWindows::ChooseObjective(const QString& current) {
    const QStringList objectives{QStringLiteral("4"), QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("40"),
                                 QStringLiteral("60"), QStringLiteral("100")};
    // The list QInputDialog::getItem shows, asked through the prompt seam as every wait for the
    // user is.
    QInputDialog dialog(m_parent);
    dialog.setWindowTitle(QStringLiteral("Objective"));
    dialog.setLabelText(QStringLiteral("Objective magnification:"));
    dialog.setComboBoxItems(objectives);
    dialog.setTextValue(objectives.at(std::max<qsizetype>(0, objectives.indexOf(current))));
    dialog.setComboBoxEditable(false);
    if (Ui::Prompt::Current().ShowModal(dialog) != QDialog::Accepted) return QString();
    return dialog.textValue();
}

bool OculithWindows::ShowStageControl(double& xUm, double& yUm) {
    QDialog d(m_parent);
    d.setWindowTitle(QStringLiteral("Stage control"));
    auto* form = new QFormLayout(&d);
    auto* x = new QDoubleSpinBox(&d);
    auto* y = new QDoubleSpinBox(&d);
    for (QDoubleSpinBox* box : {x, y}) {
        box->setRange(-5000.0, 5000.0);
        box->setDecimals(1);
        box->setSuffix(QStringLiteral(" um"));
    }
    x->setValue(xUm);
    y->setValue(yUm);
    form->addRow(QStringLiteral("Stage X:"), x);
    form->addRow(QStringLiteral("Stage Y:"), y);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Move"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    form->addRow(buttons);
    // Through the prompt seam: what the click that opened it has set reaches the settings file
    // before the window shows.
    if (Ui::Prompt::Current().ShowModal(d) != QDialog::Accepted) return false;
    xUm = x->value();
    yUm = y->value();
    return true;
}

void OculithWindows::CloseAll() {
    delete m_photo.data();
    delete m_progress.data();
    delete m_map2D.data();
    delete m_selection.data();
    delete m_point.data();
    delete m_maps3D.data();
}
