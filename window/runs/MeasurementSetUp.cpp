#include "MeasurementSetUp.h"
#include "AFMain.h"

namespace {
bool g_underWay = false;
bool g_selectionDeferred = false;
} // namespace

MeasurementSetUp::MeasurementSetUp(AFMain& w) : m_w(w), m_guard(RunGuard::TryAcquire()) {
    g_underWay = true;
    g_selectionDeferred = false;
}

MeasurementSetUp::~MeasurementSetUp() { Release(); }

void MeasurementSetUp::Release() {
    if (!m_open) return;
    m_open = false;
    g_underWay = false;
    m_guard.reset();
}

void MeasurementSetUp::End() {
    if (!m_open) return;
    Release();
    const bool deferred = g_selectionDeferred;
    g_selectionDeferred = false;
    if (deferred) m_w.tvMain_SelectionChange();
}

bool MeasurementSetUp::UnderWay() { return g_underWay; }

void MeasurementSetUp::DeferSelection() {
    if (g_underWay) g_selectionDeferred = true;
}
