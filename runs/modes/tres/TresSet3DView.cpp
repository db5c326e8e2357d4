#include "TresSet3DView.h"
#include "CDAQCard.h"
#include "FTRES3D.h"
#include "IGraph.h"
#include "ModeWindow.h"
#include "TresDataSet.h"
#include <QTimer>
#include <algorithm>

TresSet3DView::TresSet3DView(ModeWindow& window, TresDataSet& file) : m_c(window), m_file(file) {}

// A new 3-D view of the window's set, not shown yet.
FTRES3D* TresSet3DView::MakeTRES3D() {
    FTRES3D::Surroundings s;
    s.GraphXMin = [this] { return m_c.Graph() ? m_c.Graph()->XAxis().Minimum() : 1.0; };
    s.GraphXMax = [this] { return m_c.Graph() ? m_c.Graph()->XAxis().Maximum() : 4096.0; };
    s.GraphYLog = [this] { return m_c.Graph() && m_c.Graph()->YAxis().Log(); };
    s.FileOpen = [this] { return !m_file.sTRESFilename.isEmpty(); };
    s.DecaysInFile = [this] { return m_file.DecayCount(); };
    // The set's own channels bound the view, as they bound a slice: a set measured on a card
    // with more channels than the present one keeps all of them.
    s.DataSize = [this] {
        if (m_file.IsOpen())
            if (const qint32 channels = m_file.DecayChannels()) return channels;
        return m_c.Card() ? qint32(m_c.Card()->DataSize()) : 4096;
    };
    auto* view = new FTRES3D(s, m_c.DialogOwner());
    view->setAttribute(Qt::WA_DeleteOnClose);
    return view;
}

FTRES3D* TresSet3DView::TRES3DView() {
    if (auto* v = qobject_cast<FTRES3D*>(m_view3D.data())) return v;
    if (auto* kept = qobject_cast<FTRES3D*>(m_kept3D.data())) {
        m_kept3D.clear();
        m_view3D = kept;
        kept->Reopen();
        return kept;
    }
    auto* view = MakeTRES3D();
    m_view3D = view;
    view->show();
    return view;
}

void TresSet3DView::PrepareTRES3D() {
    // Once the mode is up and the program waits for the user: the view's OpenGL surface takes
    // a quarter to half a second to make in software, which the first File > Open or scan would
    // otherwise wait for, and so do its first drawing and the pages under a set's counts
    // (FTRES3D::Prepare). Kept hidden, as a view put away after a set is.
    QTimer::singleShot(0, &m_idle, [this] {
        if (m_view3D || m_kept3D) return;
        FTRES3D* view = MakeTRES3D();
        m_kept3D = view;
        view->Prepare();
    });
}

void TresSet3DView::TRES3DInit(qint16 start, qint16 stop, qint16 inc) {
    FTRES3D* v = TRES3DView();
    const double lo = m_c.Graph() ? m_c.Graph()->XAxis().Minimum() : 1.0;
    const double hi = m_c.Graph() ? m_c.Graph()->XAxis().Maximum() : 4096.0;
    v->Init(start, stop, inc, static_cast<qint16>(std::clamp(lo, -32768.0, 32767.0)), static_cast<qint16>(std::clamp(hi, -32768.0, 32767.0)));
}

void TresSet3DView::TRES3DPlotData(const VbArray<float>& decay, qint32 elementCount) {
    if (auto* v = qobject_cast<FTRES3D*>(m_view3D.data())) v->PlotData(decay, elementCount);
}

void TresSet3DView::UnloadTRES3D() {
    QWidget* v = m_view3D.data();
    if (!v) return;
    m_view3D.clear();
    // Kept for the next load, hidden and empty; closing it by its close box still deletes it.
    if (auto* view = qobject_cast<FTRES3D*>(v)) {
        view->Release();
        if (m_kept3D && m_kept3D != view) delete m_kept3D.data();
        m_kept3D = view;
        return;
    }
    v->close();
    delete v;
}
