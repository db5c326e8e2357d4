// The library's windows: a pick on a 3-D map bar names its point; the 2-D map colours the
// points by lifetime over the photo; they open clear of the main window's bars.
#include "Clock.h"
#include "Oculith3DMaps.h"
#include "OculithMap2DView.h"
#include "OculithMapPixel.h"
#include "OculithPhotoView.h"
#include "OculithPointSelection.h"
#include "OculithWindows.h"
#include "Prompt.h"
#include "RunWindowMark.h"
#include "SimOculith.h"
#include <QAction>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QInputDialog>
#include <QTimer>
#include <QLabel>
#include <QApplication>
#include <QPaintEvent>
#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QWidget>
#include <QtDataVisualization/Q3DCamera>
#include <QtDataVisualization/QCategory3DAxis>
#include <QtDataVisualization/QValue3DAxis>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The area of a widget painted at the next pass of the event loop.
class PaintedArea : public QObject {
public:
    explicit PaintedArea(QWidget& w) : m_w(w) { w.installEventFilter(this); }
    QRegion Next() {
        Region = QRegion();
        QApplication::processEvents();
        return Region;
    }
    QRegion Region;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == &m_w && e->type() == QEvent::Paint) Region += static_cast<QPaintEvent*>(e)->region();
        return false;
    }

private:
    QWidget& m_w;
};

// A grid of side x side positions, row after row, 20 camera pixels apart.
void Grid(int side, std::vector<qint16>& x, std::vector<qint16>& y) {
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            x.push_back(static_cast<qint16>(100 + 20 * c));
            y.push_back(static_cast<qint16>(100 + 20 * r));
        }
}

} // namespace

TEST(OculithWindows, APickOnAMapBarRaisesItsPointNumber) {
    OculithMapPixel mdgs;
    Oculith3DMaps maps(mdgs);
    // A 3 x 2 grid, row after row; the arrays may be longer than the points.
    const std::vector<qint16> x{10, 20, 30, 10, 20, 30}, y{5, 5, 5, 9, 9, 9};
    const std::vector<float> lt{1, 2, 3, 4, 5, 6};
    maps.SetMaps({QStringLiteral("Lifetime (ns)"), QStringLiteral("Intensity (cts)"), QStringLiteral("Intensity (cts/s)")}, lt, lt, lt,
                 x, y);
    EXPECT_EQ(maps.CellOf(5), std::make_pair(1, 1));
    EXPECT_EQ(maps.PointAt(0, 2), 3);
    EXPECT_EQ(maps.PointAt(4, 4), 0);
    QSignalSpy picked(&mdgs, &OculithMapPixel::NotifyClients);
    maps.SelectCell(1, 2);
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.at(0).at(0).toInt(), 6);
    maps.SelectCell(7, 7);   // no point there
    EXPECT_EQ(picked.count(), 1);
    maps.ShowMap(2);
    EXPECT_EQ(maps.ShownMap(), 2);
}

// A grid of 50 columns names at most eight of them, evenly spread, so the labels stay apart.
TEST(OculithWindows, TheMapAxesLabelOnlyEnoughRowsAndColumnsToRead) {
    std::vector<qint16> columns;
    for (qint16 x = 0; x < 50; ++x) columns.push_back(static_cast<qint16>(100 + 10 * x));
    const QStringList labels = Oculith3DMaps::AxisLabels(columns, 8);
    ASSERT_EQ(labels.size(), 50);
    EXPECT_EQ(labels[0], QStringLiteral("100"));
    EXPECT_EQ(labels[7], QStringLiteral("170"));
    EXPECT_TRUE(labels[1].isEmpty());
    EXPECT_LE(50 - labels.count(QString()), 8);
    // A small grid names every row.
    EXPECT_EQ(Oculith3DMaps::AxisLabels({5, 9, 13}, 8), (QStringList{QStringLiteral("5"), QStringLiteral("9"), QStringLiteral("13")}));
}

// Lying in the planes of their walls, the labels on one side stood edge-on and those on the far
// wall showed through the bars ("26e+04"); turned to the viewer, each reads upright from the
// raised viewpoint the maps open at, the whole graph in sight.
TEST(OculithWindows, TheMapLabelsFaceTheViewerFromARaisedViewpoint) {
    QCategory3DAxis rows, columns;
    QValue3DAxis values;
    Q3DCamera camera;
    Oculith3DMaps::DressAxes(rows, columns, values, camera);
    for (QAbstract3DAxis* axis : {static_cast<QAbstract3DAxis*>(&rows), static_cast<QAbstract3DAxis*>(&columns),
                                  static_cast<QAbstract3DAxis*>(&values)}) {
        SCOPED_TRACE(axis->title().toStdString());
        EXPECT_FLOAT_EQ(axis->labelAutoRotation(), 90.0F);   // the most the graph turns them
        EXPECT_FALSE(axis->isTitleFixed());
        EXPECT_TRUE(axis->isTitleVisible());
    }
    EXPECT_EQ(rows.title(), QStringLiteral("Y"));
    EXPECT_EQ(columns.title(), QStringLiteral("X"));
    EXPECT_EQ(values.labelFormat(), QStringLiteral("%.4g"));
    // Above the floor (its labels before the bars) but not from straight above (the heights show),
    // and off the front so the value labels stand beside the bars.
    EXPECT_GT(camera.yRotation(), 10.0F);
    EXPECT_LT(camera.yRotation(), 60.0F);
    EXPECT_GT(std::abs(camera.xRotation()), 10.0F);
    EXPECT_LE(camera.zoomLevel(), 100.0F);
}

// The scan's positions are chosen "in the next window": the simulated library shows the grid it
// answers over the photo.
TEST(OculithWindows, ASelectionShowsTheChosenPositionsInAWindow) {
    QWidget parent;
    SimOculith lib({{}, {}, QString(), &parent});
    lib.Script.GridColumns = 4;
    lib.Script.GridRows = 3;
    const OculithSelection s = lib.SelectPositions(QString(), true);
    OculithPhotoView* shown = lib.Windows()->Selection();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->windowTitle(), QStringLiteral("Select positions"));
    ASSERT_EQ(shown->Spots().size(), 12u);
    EXPECT_DOUBLE_EQ(shown->Spots()[5].X, s.X[5]);
    EXPECT_DOUBLE_EQ(shown->Spots()[5].Y, s.Y[5]);
}

// The chosen positions' window does not outlive its scan: it goes when a row scan's sweep
// begins or ends (its triggers set), when the point scan's progress ends, or when the maps show.
TEST(OculithWindows, TheChosenPositionsGoWhenTheirScanRunsOrEnds) {
    QWidget parent;
    SimOculith lib({{}, {}, QString(), &parent});
    const std::vector<qint16> x{100, 200}, y{50, 50};
    const std::vector<float> v{1, 2};
    const std::pair<const char*, std::function<void()>> ends[] = {
        {"row sweep begins", [&] { lib.SetTriggers(1, 6, 50, 4.0); }},
        {"row scan's triggers reset", [&] { lib.SetTriggers(4, 2, 50, 100.0); }},
        {"point scan's progress hidden", [&] { lib.HideProgress(); }},
        {"3-D maps shown", [&] { lib.Show3DMaps(v, v, v, v, x, y, 2); }},
    };
    for (const auto& [name, end] : ends) {
        SCOPED_TRACE(name);
        lib.SelectPositions(QString(), true);
        ASSERT_TRUE(lib.Windows()->Selection()->isVisible());
        end();
        EXPECT_FALSE(lib.Windows()->Selection()->isVisible());
    }
}

// "Select point of interest" waits for the scientist: a click on the photo brings that point of
// the slide under the pinhole (the photo's centre) and ends the selection with it; closing the
// window cancels and leaves the stage where it was.
TEST(OculithWindows, ThePointOfInterestIsTheOneClickedOnThePhoto) {
    QWidget parent;
    SimOculith lib({{}, {}, QString(), &parent});
    lib.SetStageUm(10.0, -20.0);
    QSignalSpy ok(&lib.sp2(), &OculithPointSelection::SelectPositionOK);
    QSignalSpy cancel(&lib.sp2(), &OculithPointSelection::SelectPositionCancel);
    ASSERT_TRUE(lib.StartPointOfInterest());
    OculithPhotoView* window = lib.Windows()->PointOfInterest();
    ASSERT_NE(window, nullptr);
    QApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(ok.count() + cancel.count(), 0);   // nothing is chosen before the click
    EXPECT_FALSE(window->Photo().isNull());
    ASSERT_EQ(window->Spots().size(), 1u);   // the pinhole's cross
    EXPECT_DOUBLE_EQ(window->Spots()[0].X, 800.0);

    window->resize(640, 520);
    QTest::mouseClick(window, Qt::LeftButton, {}, window->WindowPointOf(QPointF(1200.0, 300.0)).toPoint());
    ASSERT_EQ(ok.count(), 1);
    EXPECT_NEAR(ok.at(0).at(0).toInt(), 1200, 3);
    EXPECT_NEAR(ok.at(0).at(1).toInt(), 300, 3);
    EXPECT_FALSE(window->isVisible());
    // 0.2 um a camera pixel at the 10x objective.
    EXPECT_NEAR(lib.StageXUm(), 10.0 + (ok.at(0).at(0).toInt() - 800) * 0.2, 1e-9);
    EXPECT_NEAR(lib.StageYUm(), -20.0 + (ok.at(0).at(1).toInt() - 600) * 0.2, 1e-9);
    EXPECT_EQ(cancel.count(), 0);

    const double x = lib.StageXUm(), y = lib.StageYUm();
    lib.StartPointOfInterest();
    window->close();
    EXPECT_EQ(cancel.count(), 1);
    EXPECT_EQ(ok.count(), 1);
    EXPECT_EQ(lib.StageXUm(), x);
    EXPECT_EQ(lib.StageYUm(), y);
}

TEST(OculithWindows, TheMap2DColoursThePointsByLifetime) {
    QWidget parent;
    SimOculith lib({{}, {}, QString(), &parent});
    std::unique_ptr<OculithMap2DView> view = lib.NewMap2DView();
    OculithMap2DRequest r;
    r.Caption = QStringLiteral("2D map");
    r.Points = {{1.0F, 10.0F, 1.0F}, {3.0F, 20.0F, 2.0F}};
    r.Captions = QStringList{QStringLiteral("Lifetime (ns)"), QStringLiteral("Intensity (cts)"), QStringLiteral("Intensity (cts/s)")};
    r.X = {100, 200};
    r.Y = {100, 100};
    r.Count = 2;
    r.CameraWidth = 1600;
    r.CameraHeight = 1200;
    view->SetMode(1);
    view->Show(r);
    OculithPhotoView* map = lib.Windows()->Map2D();
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->Spots().size(), 2u);
    EXPECT_DOUBLE_EQ(map->Spots()[1].Value, 3.0);
    EXPECT_EQ(map->Legend(), QStringLiteral("Lifetime (ns)"));
    EXPECT_NE(OculithPhotoView::ValueColour(1.0, 1.0, 3.0), OculithPhotoView::ValueColour(3.0, 1.0, 3.0));
    // A click on a point of the map picks it (its number from 1); a click beside the points
    // picks nothing. At 640 x 520 the photo is drawn at 0.395 window pixels a camera pixel
    // from (4, 5): the second point lies at (83, 44.5).
    map->resize(640, 520);
    QSignalSpy picked(&lib.mdgs(), &OculithMapPixel::NotifyClients);
    QTest::mouseClick(map, Qt::LeftButton, {}, QPoint(83, 44));
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.at(0).at(0).toInt(), 2);
    QTest::mouseClick(map, Qt::LeftButton, {}, QPoint(300, 300));
    EXPECT_EQ(picked.count(), 1);
    view->Close();
    EXPECT_FALSE(map->isVisible());
    EXPECT_TRUE(lib.Calls.contains(QStringLiteral("Map2D.Show(2D map,2)")));
}

TEST(OculithWindows, TheProgressMarksThePointsDoneAndAMapPickReachesTheLibrarysEvent) {
    QWidget parent;
    SimOculith lib({{}, {}, QString(), &parent});
    const std::vector<qint16> x{100, 200, 300, 100, 200, 300}, y{50, 50, 50, 90, 90, 90};
    lib.OpenProgress(x, y, 1, 6, 10.0F);
    // Each step hands over the point just measured; the library keeps the positions and the
    // points marked before.
    lib.UpdateProgress(2, 6, 10.0F, 5.0F);
    lib.UpdateProgress(3, 6, 10.0F, 6.0F);
    lib.UpdateProgress(4, 6, 10.0F, 7.0F);
    OculithPhotoView* progress = lib.Windows()->Progress();
    ASSERT_NE(progress, nullptr);
    ASSERT_EQ(progress->Spots().size(), 6u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(progress->Spots()[i].Done) << i;
        EXPECT_DOUBLE_EQ(progress->Spots()[i].Value, 5.0 + double(i)) << i;
        EXPECT_DOUBLE_EQ(progress->Spots()[i].X, double(x[i])) << i;
    }
    EXPECT_FALSE(progress->Spots()[3].Done);
    EXPECT_EQ(progress->Legend(), QStringLiteral("Progress 3 / 6"));
    lib.UpdateProgress(9, 6, 10.0F, 1.0F);   // no such point: nothing changes
    EXPECT_EQ(progress->Legend(), QStringLiteral("Progress 3 / 6"));
    lib.HideProgress();
    EXPECT_FALSE(progress->isVisible());

    const std::vector<float> lt{1, 2, 3, 4, 5, 6};
    lib.SetMapCaptions({QStringLiteral("Lifetime (ns)"), QStringLiteral("Intensity (cts)"), QStringLiteral("Intensity (cts/s)")});
    lib.Show3DMaps(lt, lt, lt, lt, x, y, 6);
    Oculith3DMaps* maps = lib.Windows()->Maps3D();
    ASSERT_NE(maps, nullptr);
    EXPECT_TRUE(maps->Flat());   // no OpenGL offscreen
    EXPECT_DOUBLE_EQ(maps->CellValue(1, 0), 4.0);
    QSignalSpy picked(&lib.mdgs(), &OculithMapPixel::NotifyClients);
    maps->SelectCell(1, 0);
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.at(0).at(0).toInt(), 4);
    // Closed maps are not kept hidden with their bars: the window goes, and the next maps open
    // where it stood.
    const QPointer<Oculith3DMaps> closed(maps);
    const QRect place = maps->geometry();
    lib.CloseMaps();
    EXPECT_TRUE(closed.isNull()) << "the closed maps are kept with their bars";
    EXPECT_EQ(lib.Windows()->Maps3D(), nullptr);
    lib.Show3DMaps(lt, lt, lt, lt, x, y, 6);
    ASSERT_NE(lib.Windows()->Maps3D(), nullptr);
    EXPECT_EQ(lib.Windows()->Maps3D()->geometry(), place);
    EXPECT_DOUBLE_EQ(lib.Windows()->Maps3D()->CellValue(1, 0), 4.0);
    // A pick whose handling closes the maps leaves them until the pick is over.
    const QPointer<Oculith3DMaps> pickedFrom(lib.Windows()->Maps3D());
    const QMetaObject::Connection closing =
        QObject::connect(&lib.mdgs(), &OculithMapPixel::NotifyClients, [&lib] { lib.CloseMaps(); });
    pickedFrom->SelectCell(1, 0);
    QObject::disconnect(closing);
    EXPECT_FALSE(pickedFrom.isNull());
    EXPECT_EQ(lib.Windows()->Maps3D(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(pickedFrom.isNull());
}

// Two maps in one session, each on its own photo: the second map's progress is drawn over the
// second photo, not over the first map's, which the view held from the first scan.
TEST(OculithWindows, EachScansProgressShowsThePhotoItsPositionsWereChosenOn) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto photo = [&](const char* name, Qt::GlobalColor colour) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    };
    const QString first = photo("first.png", Qt::red), second = photo("second.png", Qt::blue);
    QWidget parent;
    SimOculith lib({{}, {}, QString(), &parent});
    const std::vector<qint16> x{10, 20}, y{10, 10};
    const auto scan = [&](const QString& photoFile) {
        lib.ShowPositions(photoFile, x, y, 2, 10.0F);
        lib.OpenProgress(x, y, 1, 2, 10.0F);
        lib.UpdateProgress(2, 2, 10.0F, 5.0F);
        OculithPhotoView* progress = lib.Windows()->Progress();
        EXPECT_NE(progress, nullptr);
        const QRgb shown = progress && !progress->Photo().isNull() ? progress->Photo().pixel(5, 5) : 0;
        lib.HideProgress();
        return shown;
    };
    EXPECT_EQ(scan(first), QColor(Qt::red).rgb());
    EXPECT_EQ(scan(second), QColor(Qt::blue).rgb());
}

// The photo belongs to the map's display, whatever showed it (the scan's positions, the anchor
// chosen on it, a click on the map's Photo item): closing the maps (at the next scan, at the
// scan's end, at the next New) takes it away.
TEST(OculithWindows, ClosingTheMapsTakesTheScansPhotoWithThem) {
    QWidget parent;
    SimOculith lib({{}, {}, QString(), &parent});
    const std::vector<qint16> x{10, 20}, y{10, 10};
    lib.ShowPositions(QString(), x, y, 2, 10.0F);
    OculithPhotoView* photo = lib.Windows()->Photo();
    ASSERT_NE(photo, nullptr);
    EXPECT_TRUE(photo->isVisible());
    lib.CloseMaps();
    EXPECT_FALSE(photo->isVisible());

    lib.ShowPhotoWithMarker(QString(), 30, 40);
    EXPECT_TRUE(photo->isVisible());
    lib.CloseMaps();
    EXPECT_FALSE(photo->isVisible());

    double anchorX = 0, anchorY = 0;
    QString anchorPhoto;
    ASSERT_TRUE(lib.SelectAnchor(anchorPhoto, anchorX, anchorY));
    EXPECT_TRUE(photo->isVisible());
    lib.CloseMaps();
    EXPECT_FALSE(photo->isVisible());
}

// The windows a map opens stay clear of the main window's toolbar (its Stop ends the run), each
// a step further in so that none hides another's title.
TEST(OculithWindows, TheMapsWindowsOpenBelowTheMainWindowsBarsEachInItsOwnPlace) {
    QMainWindow main;
    QToolBar* bar = main.addToolBar(QStringLiteral("tbStandard"));
    QAction* stop = bar->addAction(QStringLiteral("Stop"));
    main.setCentralWidget(new QWidget(&main));
    main.setGeometry(20, 20, 780, 560);
    main.show();
    QApplication::processEvents();
    const QWidget* stopButton = bar->widgetForAction(stop);
    const QRect stopRect(stopButton->mapToGlobal(QPoint(0, 0)), stopButton->size());
    const int clientTop = main.centralWidget()->mapToGlobal(QPoint(0, 0)).y();

    OculithMapPixel mdgs;
    OculithWindows windows(&main, mdgs);
    const std::vector<qint16> x{100, 200}, y{50, 50};
    const std::vector<float> v{1, 2};
    windows.ShowPhoto(QString(), x, y, 2, 10.0F, 1600, 1200);
    windows.ShowProgress(x, y, 1, 2, 10.0F, {}, 1600, 1200);
    windows.ShowMaps3D({QStringLiteral("Lifetime (ns)"), QStringLiteral("Intensity (cts)"), QStringLiteral("Intensity (cts/s)")}, v, v,
                       v, x, y);
    const std::pair<const char*, QWidget*> shown[] = {
        {"Photo", windows.Photo()}, {"Scan progress", windows.Progress()}, {"Maps", windows.Maps3D()}};
    QSet<int> tops;
    for (const auto& [name, window] : shown) {
        ASSERT_NE(window, nullptr) << name;
        EXPECT_GT(window->y(), clientTop) << name;
        EXPECT_FALSE(window->frameGeometry().intersects(stopRect)) << name;
        tops.insert(window->y());
    }
    EXPECT_EQ(tops.size(), 3);
}

// The key that ends a run acts in the scan's progress window, the run's own; the photo and the
// maps are windows of their own, whose keys are theirs.
TEST(OculithWindows, OnlyTheScanProgressIsTheRunsWindow) {
    QWidget main;
    OculithMapPixel mdgs;
    OculithWindows windows(&main, mdgs);
    const std::vector<qint16> x{100, 200}, y{50, 50};
    const std::vector<float> v{1, 2};
    windows.ShowPhoto(QString(), x, y, 2, 10.0F, 1600, 1200);
    windows.ShowProgress(x, y, 1, 2, 10.0F, {}, 1600, 1200);
    windows.ShowMaps3D({QStringLiteral("Lifetime (ns)"), QStringLiteral("Intensity (cts)"), QStringLiteral("Intensity (cts/s)")}, v, v,
                       v, x, y);
    const std::tuple<const char*, QWidget*, bool> shown[] = {
        {"Photo", windows.Photo(), false}, {"Scan progress", windows.Progress(), true}, {"Maps", windows.Maps3D(), false}};
    for (const auto& [name, window, runs] : shown) {
        ASSERT_NE(window, nullptr) << name;
        EXPECT_EQ(RunWindowMark::IsMarked(*window), runs) << name;
    }
}

// A scan marks one point at a time: only that point's spot is painted again, not every spot of
// the map, until a value moves the colour scale that every spot follows.
TEST(OculithWindows, AProgressStepPaintsItsOwnSpotOnly) {
    OculithPhotoView view;
    view.resize(640, 520);
    std::vector<qint16> x, y;
    Grid(16, x, y);
    std::vector<OculithPhotoView::Spot> spots;
    for (size_t i = 0; i < x.size(); ++i) spots.push_back({double(x[i]), double(y[i]), false, false, 0.0});
    spots[0] = {double(x[0]), double(y[0]), true, true, 10.0};
    spots[1] = {double(x[1]), double(y[1]), true, true, 20.0};
    view.SetSpots(spots, 10.0, QStringLiteral("Progress 2 / 256"));
    view.show();
    PaintedArea painted(view);
    painted.Next();

    // A value inside the scale: the spot's own small area.
    OculithPhotoView::Spot s = view.Spots()[200];
    s.Done = s.HasValue = true;
    s.Value = 15.0;
    view.SetSpot(200, s, QStringLiteral("Progress 2 / 256"));
    const QRegion one = painted.Next();
    ASSERT_FALSE(one.isEmpty());
    const QRect spotArea = one.boundingRect();
    EXPECT_LT(spotArea.width() * spotArea.height(), view.width() * view.height() / 50) << spotArea.width() << "x" << spotArea.height();
    EXPECT_TRUE(spotArea.contains(view.WindowPointOf(QPointF(x[200], y[200])).toPoint()));
    EXPECT_TRUE(view.Spots()[200].Done);

    // A new caption: the spot and the legend, still not the photo.
    s = view.Spots()[201];
    s.Done = s.HasValue = true;
    s.Value = 12.0;
    view.SetSpot(201, s, QStringLiteral("Progress 3 / 256"));
    const QRegion withLegend = painted.Next();
    EXPECT_TRUE(withLegend.intersects(QRect(0, view.height() - 10, view.width(), 10)));
    EXPECT_FALSE(withLegend.contains(view.WindowPointOf(QPointF(x[100], y[100])).toPoint()));

    // A spot of the top row with a new caption: the spot and the legend lie far apart, and the
    // spots between them are not drawn again.
    s = view.Spots()[3];
    s.Done = s.HasValue = true;
    s.Value = 14.0;
    view.SetSpot(3, s, QStringLiteral("Progress 4 / 256"));
    painted.Next();
    EXPECT_GE(view.LastPaintSpots(), 1U);
    EXPECT_LE(view.LastPaintSpots(), 32U);   // the spot and the neighbours its area reaches, of 256

    // A value past the highest: every spot's colour changes, all is painted.
    s = view.Spots()[202];
    s.Done = s.HasValue = true;
    s.Value = 99.0;
    view.SetSpot(202, s, QStringLiteral("Progress 3 / 256"));
    EXPECT_EQ(painted.Next().boundingRect(), view.rect());
}

// A scan's step looks only at the spots filed near the parts it paints, however many the map
// holds, and its value joins the colour scale without a walk over every spot; a repaint of the
// whole view still finds every spot.
TEST(OculithWindows, AProgressStepLooksAtTheSpotsNearItsOwnOnly) {
    for (const int side : {16, 256}) {
        OculithPhotoView view;
        view.resize(640, 520);
        std::vector<OculithPhotoView::Spot> spots;
        for (int r = 0; r < side; ++r)
            for (int c = 0; c < side; ++c) spots.push_back({100.0 + 1400.0 * c / side, 100.0 + 1000.0 * r / side, false, false, 0.0});
        spots[0] = {spots[0].X, spots[0].Y, true, true, 10.0};
        spots[1] = {spots[1].X, spots[1].Y, true, true, 20.0};
        const QString caption = QStringLiteral("Progress %1 / ") + QString::number(spots.size());
        view.SetSpots(spots, 8.0, caption.arg(2));
        view.show();
        PaintedArea painted(view);
        painted.Next();
        const size_t walks = view.RangeWalks();
        for (const size_t k : {size_t{2}, spots.size() / 2 + 3, spots.size() - 1}) {
            OculithPhotoView::Spot s = view.Spots()[k];
            s.Done = s.HasValue = true;
            s.Value = 15.0;
            view.SetSpot(k, s, caption.arg(k + 1));
            ASSERT_FALSE(painted.Next().isEmpty()) << side << " " << k;
            EXPECT_GE(view.LastPaintSpots(), 1U) << side << " " << k;
            EXPECT_LE(view.LastPaintSpotsLookedAt(), 1024U) << side << " " << k << " of " << spots.size();
        }
        EXPECT_EQ(view.RangeWalks(), walks) << side;

        // The value that held the scale's top is replaced: the scale is found again, every spot
        // takes its new colour and is painted.
        OculithPhotoView::Spot top = view.Spots()[1];
        top.Value = 12.0;
        view.SetSpot(1, top, caption.arg(spots.size()));
        EXPECT_EQ(view.RangeWalks(), walks + 1) << side;
        EXPECT_EQ(painted.Next().boundingRect(), view.rect()) << side;
        EXPECT_EQ(view.LastPaintSpots(), spots.size()) << side;
    }
}

// A 16 x 16 map with its first two points measured, shown; its flat map's cells (null if none).
QWidget* ShowMapOfTwoPoints(Oculith3DMaps& maps) {
    std::vector<qint16> x, y;
    Grid(16, x, y);
    std::vector<float> v(x.size(), -1.0F);
    v[0] = 10.0F;
    v[1] = 20.0F;
    maps.SetMaps({QStringLiteral("Lifetime (ns)"), QStringLiteral("Intensity (cts)"), QStringLiteral("Intensity (cts/s)")}, v, v, v, x, y,
                 2);
    maps.show();
    for (QWidget* child : maps.findChildren<QWidget*>())
        if (child->minimumWidth() == 480) return child;
    return nullptr;
}

TEST(OculithWindows, AMapPointPaintsItsOwnCellOnly) {
    OculithMapPixel mdgs;
    Oculith3DMaps maps(mdgs);
    ASSERT_TRUE(maps.Flat());   // no OpenGL offscreen
    QWidget* cells = ShowMapOfTwoPoints(maps);
    ASSERT_NE(cells, nullptr);
    PaintedArea painted(*cells);
    painted.Next();
    EXPECT_EQ(maps.ShownPoints(), 2);
    EXPECT_TRUE(std::isnan(maps.CellValue(0, 2)));   // not measured yet

    maps.SetPoint(3, 15.0F, 15.0F, 15.0F);
    maps.ShowPendingPoints();
    const QRect area = painted.Next().boundingRect();
    EXPECT_EQ(maps.ShownPoints(), 3);
    EXPECT_DOUBLE_EQ(maps.CellValue(0, 2), 15.0);
    EXPECT_LE(area.width(), cells->width() / 8);
    EXPECT_LE(area.height(), cells->height() / 8);
    EXPECT_GT(area.width(), 0);

    // A point past those given changes nothing; a pick on a point not yet measured is no pick.
    maps.SetPoint(300, 1.0F, 1.0F, 1.0F);
    EXPECT_EQ(maps.ShownPoints(), 3);
    QSignalSpy picked(&mdgs, &OculithMapPixel::NotifyClients);
    maps.SelectCell(0, 5);
    EXPECT_EQ(picked.count(), 0);
    maps.SelectCell(0, 2);
    EXPECT_EQ(picked.count(), 1);
}

// The points of a live map reach the drawing together, at most every DrawIntervalMs: the bars
// are drawn whole at each change, so drawing each point alone would cost more with every bar.
TEST(OculithWindows, MapPointsInQuickSuccessionAreDrawnTogetherAtTheIntervalsEnd) {
    OculithMapPixel mdgs;
    Oculith3DMaps maps(mdgs);
    ASSERT_TRUE(maps.Flat());
    maps.DrawIntervalMs = 60 * 60 * 1000;   // no slow machine reaches its end during the test
    QWidget* cells = ShowMapOfTwoPoints(maps);
    ASSERT_NE(cells, nullptr);
    PaintedArea painted(*cells);
    painted.Next();

    for (qint32 p = 3; p <= 40; ++p) maps.SetPoint(p, 11.0F + static_cast<float>(p % 8), 1.0F, 1.0F);   // inside the scale
    EXPECT_TRUE(painted.Next().isEmpty());
    EXPECT_EQ(maps.PendingPoints(), 38U);
    EXPECT_EQ(maps.ShownPoints(), 40);
    EXPECT_DOUBLE_EQ(maps.CellValue(2, 7), 11.0F + 40 % 8);   // point 40: row 2, column 7

    maps.ShowPendingPoints();
    const QRegion region = painted.Next();
    EXPECT_EQ(maps.PendingPoints(), 0U);
    const auto centre = [&](int row, int column) {
        return QPoint(cells->width() * (2 * column + 1) / 32, cells->height() * (2 * row + 1) / 32);
    };
    EXPECT_TRUE(region.contains(centre(0, 2)));    // point 3
    EXPECT_TRUE(region.contains(centre(2, 7)));    // point 40
    EXPECT_FALSE(region.contains(centre(5, 5)));   // not measured: not painted again
    QString status;
    for (QLabel* label : maps.findChildren<QLabel*>()) status += label->text();
    EXPECT_TRUE(status.startsWith(QStringLiteral("40 points"))) << status.toStdString();
}

// The line under the maps counts the points shown in the user's words: one point, or many.
TEST(OculithWindows, TheMapsLineCountsOnePointOrMany) {
    OculithMapPixel mdgs;
    Oculith3DMaps maps(mdgs);
    const QStringList captions{QStringLiteral("Lifetime (ns)"), QStringLiteral("Intensity"), QStringLiteral("Counts/s")};
    const auto line = [&maps] {
        QString text;
        for (QLabel* label : maps.findChildren<QLabel*>()) text += label->text();
        return text;
    };
    maps.SetMaps(captions, {2.0F}, {10.0F}, {5.0F}, {100}, {100}, 1);
    EXPECT_EQ(line(), QStringLiteral("1 point: Lifetime (ns)"));
    maps.SetMaps(captions, {2.0F, 3.0F}, {10.0F, 20.0F}, {5.0F, 6.0F}, {100, 120}, {100, 100}, 2);
    EXPECT_EQ(line(), QStringLiteral("2 points: Lifetime (ns)"));
}

// Each hand-over draws every bar shown: a map's points reach the drawing less often the more
// bars it shows, so that the bars drawn per point measured late in a 256 x 256 map are no more
// than late in a 64 x 64 one (a point every 15 ms of the program's clock).
TEST(OculithWindows, BarsDrawnPerPointDoNotGrowWithTheMap) {
    FakeClock clock;
    Clock::Install(&clock);
    struct Restore { ~Restore() { Clock::Install(nullptr); } } restore;
    const auto lastQuarter = [&](int side) {
        OculithMapPixel mdgs;
        Oculith3DMaps maps(mdgs);
        std::vector<qint16> x, y;
        Grid(side, x, y);
        const std::vector<float> none(x.size(), -1.0F);
        maps.SetMaps({QStringLiteral("Lifetime"), QStringLiteral("Intensity"), QStringLiteral("Rate")}, none, none, none, x, y, 0);
        const qint32 n = static_cast<qint32>(x.size());
        qint64 before = 0;
        for (qint32 p = 1; p <= n; ++p) {
            if (p == n - n / 4) before = maps.BarsHandedOver();
            clock.AdvanceMs(15);
            maps.SetPoint(p, 1.0F + static_cast<float>(p % 7), 1.0F, 1.0F);
        }
        EXPECT_GT(maps.BarsHandedOver(), before) << side << ": the last points were never drawn";
        return static_cast<double>(maps.BarsHandedOver() - before) / (n / 4);
    };
    const double small = lastQuarter(64);
    const double big = lastQuarter(256);
    EXPECT_LT(big, 2.0 * small) << "bars drawn per point: " << small << " at 64 x 64, " << big << " at 256 x 256";
}

// The stage control and the objective list wait for the user through the prompt seam, as its
// boxes do: the program's wait for the user (which writes what the click set so far) is marked
// while the window is up and ended once it closes. What the user chose comes back.
TEST(OculithWindows, TheStageControlAndTheObjectiveListWaitForTheUserThroughThePrompt) {
    int waits = 0, answered = 0;
    Ui::Prompt::SetUserWait([&] { ++waits; }, [&] { ++answered; });
    struct Case {
        const char* Name;
        std::function<bool(OculithWindows&)> Open;   // true when what the user chose came back
        std::function<void(QDialog&)> Choose;
    };
    double x = 10.0, y = -20.0;
    const Case cases[] = {
        {"stage control",
         [&](OculithWindows& w) { return w.ShowStageControl(x, y) && x == 125.5 && y == -20.0; },
         [](QDialog& d) {
             const QList<QDoubleSpinBox*> boxes = d.findChildren<QDoubleSpinBox*>();
             if (!boxes.isEmpty()) boxes.front()->setValue(125.5);
         }},
        {"objective", [](OculithWindows& w) { return w.ChooseObjective(QStringLiteral("20")) == QStringLiteral("60"); },
         [](QDialog& d) {
             if (auto* list = qobject_cast<QInputDialog*>(&d)) list->setTextValue(QStringLiteral("60"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        waits = answered = 0;
        QWidget main;
        OculithMapPixel mdgs;
        OculithWindows windows(&main, mdgs);
        int waitsSeen = -1, answeredSeen = -1;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            poll.stop();
            waitsSeen = waits;
            answeredSeen = answered;
            c.Choose(*dialog);
            dialog->accept();
        });
        poll.start();
        EXPECT_TRUE(c.Open(windows));
        EXPECT_EQ(waitsSeen, 1) << "the window was up without the program waiting for the user";
        EXPECT_EQ(answeredSeen, 0);
        EXPECT_EQ(answered, 1);
    }
    Ui::Prompt::SetUserWait({}, {});
}
