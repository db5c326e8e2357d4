/*
 * Seeds the xoshiro state and draws binomial, Poisson and normal deviates from its uniforms. Small
 * inputs use short exact loops, and the rest go to the standard library's samplers, which draw
 * through operator().
 */
#include "SimRandom.h"
#include <cmath>
#include <random>

namespace Sim {

// The seed is kept for SeedValue, and each state word takes the next splitmix64 output, so one
// seed always replays one sequence.
void SimRandom::Seed(std::uint64_t seed) {
    m_seed = seed;
    std::uint64_t x = seed;
    for (std::uint64_t& s : m_s) {
        // splitmix64: spreads any seed (0 included) over the whole state.
        x += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = x;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        s = z ^ (z >> 31);
    }
}

qint64 SimRandom::Binomial(qint64 n, double p) {
    if (n <= 0 || p <= 0.0) return 0;
    if (p >= 1.0) return n;
    // For a small n the draws are simply counted: n=3, p=0.5 with draws 0.2, 0.7, 0.4 gives 2.
    if (n <= 16) {
        qint64 k = 0;
        for (qint64 i = 0; i < n; ++i)
            if (Uniform() < p) ++k;
        return k;
    }
    std::binomial_distribution<qint64> dist(n, p);
    return dist(*this);
}

qint64 SimRandom::Poisson(double mean) {
    // Written as a negated test so that a NaN mean also returns 0.
    if (!(mean > 0.0)) return 0;
    // Knuth's product method: exact and cheap for small means.
    if (mean < SmallPoissonMean) return PoissonBelow(std::exp(-mean));
    std::poisson_distribution<qint64> dist(mean);
    return dist(*this);
}

double SimRandom::Normal() {
    double u1 = Uniform();
    while (u1 <= 0.0) u1 = Uniform();
    const double u2 = Uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2);
}

} // namespace Sim
