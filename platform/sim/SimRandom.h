#pragma once
// The simulated instrument's random source: a small, fast, seeded generator (xoshiro256**,
// seeded through splitmix64) so that a simulated run is repeatable from its seed and cheap
// enough to draw two numbers per channel every millisecond.
#include <QtGlobal>
#include <cstdint>
#include <limits>

namespace Sim {

class SimRandom {
public:
    using result_type = std::uint64_t;   // usable with the <random> distributions

    explicit SimRandom(std::uint64_t seed = DefaultSeed) { Seed(seed); }
    static constexpr std::uint64_t DefaultSeed = 0x4B657374726F7661ull;

    void Seed(std::uint64_t seed);
    std::uint64_t SeedValue() const { return m_seed; }

    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return std::numeric_limits<result_type>::max(); }
    result_type operator()() { return Next(); }

    std::uint64_t Next() {
        const std::uint64_t result = Rotl(m_s[1] * 5, 7) * 9;
        const std::uint64_t t = m_s[1] << 17;
        m_s[2] ^= m_s[0];
        m_s[3] ^= m_s[1];
        m_s[1] ^= m_s[2];
        m_s[0] ^= m_s[3];
        m_s[2] ^= t;
        m_s[3] = Rotl(m_s[3], 45);
        return result;
    }
    // Uniform in [0, 1) with 53 random bits.
    double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

    // Successes in n trials of probability p (exact by summation for small n, otherwise the
    // standard library's binomial sampler driven by this generator).
    qint64 Binomial(qint64 n, double p);
    // A Poisson-distributed count of the given mean (0 for a mean of 0 or less).
    qint64 Poisson(double mean);
    // Below this mean Poisson draws by Knuth's product method, given e^-mean; a caller drawing
    // the same means many times works the limit out once and draws with PoissonBelow, the same
    // numbers as Poisson(mean) gives.
    static constexpr double SmallPoissonMean = 30.0;
    qint64 PoissonBelow(double limit) {
        double product = Uniform();
        qint64 k = 0;
        while (product > limit) {
            ++k;
            product *= Uniform();
        }
        return k;
    }
    // Standard normal deviate (Box-Muller, no cached second value so the sequence stays simple).
    double Normal();

private:
    static std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    std::uint64_t m_s[4] = {};
    std::uint64_t m_seed = 0;
};

} // namespace Sim
