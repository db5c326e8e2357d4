/*
 * Scripts what follows a recorded TRES scan in the running window, taking its figures from
 * environment variables through TresShotNumbers. ZoomToDecays sets the main graph's X range and
 * then ends the zoom gesture so that the views which follow it update. RotateByDrag defers its
 * capture and drag to a timer so the 3-D view has drawn first. SliceExportSaveAndOpen cuts slices,
 * optionally exports them as text, saves, reopens the file and prints the counts to stdout. Each
 * command runs with its own TresShotPrompt.
 */
#include "TresShots.h"
#include "AFMain.h"
#include "AFMain_Tres.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "FTRES3D.h"
#include "IGraph.h"
#include "MeasurementTree.h"
#include "ScriptedPrompt.h"
#include "TresDataSet.h"
#include "TresScreenshot.h"
#include <QFile>
#include <QScreen>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <QtDataVisualization/Q3DCamera>
#include <QtDataVisualization/Q3DScene>
#include <QtDataVisualization/Q3DSurface>

namespace {

// Message boxes answered OK (Yes where the box asks Yes or No) and printed; file dialogs and
// dialogs from the queue.
class TresShotPrompt : public Ui::ScriptedPrompt {
public:
    // The low three bits of style select the button set: YesNo and YesNoCancel get Yes, and every
    // other set gets OK. CRLF is replaced so that each box prints on one line.
    int MsgBox(const QString& text, int style, const QString& title) override {
        QTextStream(stdout) << "box \"" << title << "\": " << QString(text).replace(QStringLiteral("\r\n"), QStringLiteral(" / ")) << "\n";
        const int buttons = style & 7;
        return buttons == Ui::YesNo || buttons == Ui::YesNoCancel ? Ui::Yes : Ui::OK;
    }
};

// An unset variable uses the fallback; a part that is not a number becomes 0, e.g. "1,160" gives
// {1, 160}. A variable that is set but empty gives {0}.
QList<int> TresShotNumbers(const char* variable, const char* fallback) {
    QList<int> out;
    for (const QString& part : qEnvironmentVariable(variable, QString::fromLatin1(fallback)).split(QLatin1Char(',')))
        out.append(part.trimmed().toInt());
    return out;
}

// Returns 0 when there is no tree or no SLICES node.
int TresShotSlicesInTree(AFMain& w) {
    const qint32 folder = w.TreeModel ? w.TreeModel->HandleByKey(QStringLiteral("SLICES")) : 0;
    return folder ? w.TreeModel->ChildCount(folder) : 0;
}

} // namespace

namespace TresShots {

void ZoomToDecays(AFMain& w) {
    const QList<int> range = TresShotNumbers("KESTROVA_SHOT_TRES_ZOOM", "1,160");
    // Nothing happens without a graph or when fewer than two numbers were given, e.g. with an
    // empty variable.
    if (!w.cwgGraph || range.size() < 2) return;
    w.SelectGraphTool(QStringLiteral("ZoomX"));
    w.cwgGraph->SetTrackMode(GraphTrack::ZoomX);
    w.cwgGraph->XAxis().SetRange(range[0], range[1]);
    // The end of the zoom gesture: the 3-D view and the panels follow.
    w.cwgMain_MouseUp(1, 0, range[1], 0);
}

QWidget* RotateByDrag(AFMain& w, const QString& duringPng) {
    // Null when there is no view or it is not an FTRES3D. The caller falls back to the main window
    // in that case.
    auto* view = qobject_cast<FTRES3D*>(TresScreenshot::Tres3DView(w));
    if (!view || !view->Graph()) {
        QTextStream(stderr) << "no 3-D graph to turn (it needs OpenGL: run under Xvfb with QT_QPA_PLATFORM=xcb)\n";
        return view;
    }
    view->raise();
    // Once the view has drawn itself: the picture before, then the drag.
    QTimer::singleShot(400, view, [view, duringPng] {
        Q3DSurface* graph = view->Graph();
        Q3DCamera* camera = graph->scene()->activeCamera();
        if (!duringPng.isEmpty()) view->screen()->grabWindow(view->winId()).save(duringPng, "PNG");
        const float x0 = camera->xRotation(), y0 = camera->yRotation();
        const QPoint from(graph->width() / 2, graph->height() / 2);
        const QPoint to = from + QPoint(120, -40);
        QTest::mousePress(graph, Qt::LeftButton, Qt::NoModifier, from);
        // Twelve steps from the centre to 120 px right and 40 px up; step 6, for example, lies at
        // an offset of (60, -20).
        for (int i = 1; i <= 12; ++i) QTest::mouseMove(graph, from + (to - from) * i / 12);
        QTest::mouseRelease(graph, Qt::LeftButton, Qt::NoModifier, to);
        QTextStream(stdout) << "camera before the drag: x rotation " << x0 << ", y rotation " << y0 << "; after: x rotation "
                            << camera->xRotation() << ", y rotation " << camera->yRotation() << "\n";
    });
    return view;
}

void SliceExportSaveAndOpen(AFMain& w) {
    QTextStream out(stdout);
    const QList<int> slices = TresShotNumbers("KESTROVA_SHOT_SLICES", "30,130,4");
    // A missing number becomes 0, and the count is kept at least 1.
    TresScreenshot::SliceChannels(w, slices.value(0), slices.value(1), std::max(1, slices.value(2)));
    const TresDataSet& file = TresFileOf(w);
    // Divides the slice element count by the streams per slice; the divisor is at least 1, so a
    // zero never divides.
    out << "slices in " << file.sTRESFilename << ": " << file.SliceElementCount() / std::max<qint16>(file.iTRESStreamsPerSlice, 1) << "\n";

    const QString text = qEnvironmentVariable("KESTROVA_SHOT_SLICE_TEXT");
    if (!text.isEmpty() && w.TreeModel) {
        // Removed first, so that "(not written)" reflects this run alone.
        QFile::remove(text);
        TresShotPrompt prompt;
        prompt.QueueSaveFile(text);
        // The Slice1 node is taken as the item the command acts on, as if it had been chosen in
        // the tree.
        w.hMenuItem = w.TreeModel->HandleByKey(QStringLiteral("Slice1"));
        try {
            w.DispatchTool(QStringLiteral("ExportAllAsText"));
        } catch (const std::exception& e) {
            QTextStream(stderr) << "export: " << e.what() << "\n";
        }
        out << "slices exported as text: " << text << (QFile::exists(text) ? "" : " (not written)") << "\n";
    }

    {
        TresShotPrompt prompt;
        // The braces end this prompt's life before the Open prompt is made, so only one
        // TresShotPrompt exists at a time.
        w.DispatchTool(QStringLiteral("Save"));
    }

    // Copied before Open, because `file` is a reference into the window's state that Open goes
    // through. The line below reads the reopened set afresh.
    const QString path = file.sTRESFilename;
    TresShotPrompt prompt;
    prompt.QueueOpenFile(path);
    try {
        w.DispatchTool(QStringLiteral("Open"));
    } catch (const std::exception& e) {
        QTextStream(stderr) << "open: " << e.what() << "\n";
    }
    out << "opened again: " << TresFileOf(w).sTRESFilename << ", " << TresFileOf(w).DecayCount() << " decays, "
        << TresShotSlicesInTree(w) << " slices in the tree\n";
}

} // namespace TresShots
