#include "SimAlias.h"
#include <algorithm>
#include <cmath>

namespace Sim {

void SimAlias::Build(const std::vector<double>& weights) {
    const size_t n = std::max<size_t>(weights.size(), 1);
    m_size = n;
    m_entries.assign(n, Entry{0xFFFFFFFFu, 0});
    if (weights.empty()) return;
    double total = 0.0;
    for (double w : weights) total += std::max(w, 0.0);
    std::vector<double> scaled(n);
    std::vector<std::int32_t> small, large;
    for (size_t i = 0; i < n; ++i) {
        scaled[i] = total > 0.0 ? std::max(weights[i], 0.0) * static_cast<double>(n) / total : 1.0;
        (scaled[i] < 1.0 ? small : large).push_back(static_cast<std::int32_t>(i));
    }
    auto threshold = [](double p) {
        const double t = std::ldexp(std::clamp(p, 0.0, 1.0), 32);
        return t >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(t);
    };
    while (!small.empty() && !large.empty()) {
        const std::int32_t s = small.back(), l = large.back();
        small.pop_back();
        m_entries[static_cast<size_t>(s)] = {threshold(scaled[static_cast<size_t>(s)]), l};
        scaled[static_cast<size_t>(l)] -= 1.0 - scaled[static_cast<size_t>(s)];
        if (scaled[static_cast<size_t>(l)] < 1.0) {
            large.pop_back();
            small.push_back(l);
        }
    }
    // Whatever is left holds one slot's worth up to rounding: it keeps its slot whole.
    for (std::int32_t i : large) m_entries[static_cast<size_t>(i)] = {0xFFFFFFFFu, i};
    for (std::int32_t i : small) m_entries[static_cast<size_t>(i)] = {0xFFFFFFFFu, i};
}

} // namespace Sim
