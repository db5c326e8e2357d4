#pragma once
// Draws from a fixed discrete distribution in constant time (Walker's alias method, built by
// Vose's construction): one random number and one table read per draw, whatever the number of
// outcomes. The simulated instrument draws every photon's channel this way.
#include "SimRandom.h"
#include <cstdint>
#include <vector>

namespace Sim {

class SimAlias {
public:
    // Outcome i gets weights[i] / sum(weights). Negative weights count as 0; with no positive
    // weight every outcome is equally likely. An empty list gives a table that always draws 0.
    void Build(const std::vector<double>& weights);
    int Size() const { return static_cast<int>(m_size); }

    int Draw(SimRandom& random) const {
        // The high 32 bits pick the slot, the low 32 bits decide between it and its alias.
        const std::uint64_t r = random.Next();
        const std::uint64_t slot = ((r >> 32) * m_size) >> 32;
        const Entry e = m_entries[slot];
        return static_cast<std::uint32_t>(r) < e.Threshold ? static_cast<int>(slot) : e.Alias;
    }

private:
    struct Entry {
        std::uint32_t Threshold;   // keep the slot when the low 32 bits fall below this
        std::int32_t Alias;
    };
    std::vector<Entry> m_entries{Entry{0xFFFFFFFFu, 0}};
    std::uint64_t m_size = 1;
};

} // namespace Sim
