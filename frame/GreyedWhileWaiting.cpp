#include "GreyedWhileWaiting.h"
#include <QVariant>

namespace {

// How many waits hold a widget grey, kept on the widget so that it goes with it.
constexpr const char* kDepth = "_kv_greyedWhileWaiting";

int Depth(const QWidget* w) { return w->property(kDepth).toInt(); }

void SetDepth(QWidget* w, int depth) { w->setProperty(kDepth, depth > 0 ? QVariant(depth) : QVariant()); }

} // namespace

GreyedWhileWaiting::GreyedWhileWaiting(QWidget* widget) : GreyedWhileWaiting({widget}) {}

GreyedWhileWaiting::GreyedWhileWaiting(std::initializer_list<QWidget*> widgets) {
    for (QWidget* w : widgets)
        if (w) m_held.push_back(Held{w, false});
    // Counted before any greying starts: a wait entered from inside it sees each held already.
    for (Held& h : m_held) SetDepth(h.Widget, Depth(h.Widget) + 1);
    // Only the first wait to hold a widget greys it, and only one it finds enabled by the window.
    for (Held& h : m_held) {
        if (!h.Widget || Depth(h.Widget) != 1 || h.Widget->testAttribute(Qt::WA_ForceDisabled)) continue;
        h.Took = true;
        h.Widget->setEnabled(false);
    }
}

GreyedWhileWaiting::~GreyedWhileWaiting() { End(); }

void GreyedWhileWaiting::End() {
    if (m_ended) return;
    m_ended = true;
    for (auto it = m_held.rbegin(); it != m_held.rend(); ++it) {
        QWidget* w = it->Widget;
        if (!w) continue;
        const int depth = Depth(w) - 1;
        SetDepth(w, depth);
        if (depth == 0 && it->Took) w->setEnabled(true);
    }
}
