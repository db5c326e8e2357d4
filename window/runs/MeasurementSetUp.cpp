/*
 * Marks a measurement set-up as under way for its lifetime and holds the run guard until End or
 * destruction.
 */
#include "MeasurementSetUp.h"

namespace {
bool g_underWay = false;
} // namespace

MeasurementSetUp::MeasurementSetUp() : m_guard(RunGuard::TryAcquire()) { g_underWay = true; }

MeasurementSetUp::~MeasurementSetUp() { End(); }

void MeasurementSetUp::End() {
    if (!m_open) return;
    m_open = false;
    g_underWay = false;
    m_guard.reset();
}

bool MeasurementSetUp::UnderWay() { return g_underWay; }
