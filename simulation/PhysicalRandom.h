// The random numbers of the physical camera model, written here so that the
// same seeds give the same frame with every compiler, standard library and
// number of threads: xoshiro256** seeded through splitmix64 for uniform
// numbers, Marsaglia and Tsang's ziggurat for normal numbers, and Poisson
// numbers by
// inversion (small means, or one mean used for many pixels through a guide
// table) or by Hormann's transformed rejection (PTRS) for larger means.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// One stream of uniform numbers: xoshiro256** (Blackman and Vigna 2018), its
// state filled from splitmix64 (Steele, Lea and Flood 2014) of the seed and
// the stream number, so streams of different numbers are independent.
class RandomStream {
public:
    RandomStream(uint64_t seed, uint64_t stream);

    uint64_t Next() {
        const uint64_t result = Rotl(state_[1] * 5, 7) * 9;
        const uint64_t t = state_[1] << 17;
        state_[2] ^= state_[0];
        state_[3] ^= state_[1];
        state_[1] ^= state_[2];
        state_[0] ^= state_[3];
        state_[2] ^= t;
        state_[3] = Rotl(state_[3], 45);
        return result;
    }

    // Uniform in [0, 1), in steps of 2^-53.
    double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

    // Uniform in (0, 1): never 0, for logarithms.
    double OpenUniform() { return (static_cast<double>(Next() >> 11) + 0.5) * 0x1.0p-53; }

    // Standard normal: the ziggurat of 128 layers (Marsaglia and Tsang 2000),
    // the layer from the low 7 bits of one 64-bit number and the value from
    // its high 32 bits.
    double Normal();

    // Poisson with the given mean (0 or more): inversion by sequential search
    // below 10, PTRS (Hormann 1993) from 10.
    int64_t Poisson(double mean);

private:
    static uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    int64_t PoissonPtrs(double mean);

    double NormalTail(int64_t value, std::size_t layer);

    std::array<uint64_t, 4> state_{};
};

// log(k!), from a table below 256 and Stirling's series above.
[[nodiscard]] double LogFactorial(int64_t k);

// Poisson numbers of one fixed mean by inversion of its tabulated distribution
// with a guide table (Chen and Asau 1974): one uniform and a short search per
// number. Holds about mean + 30 sqrt(mean) probabilities, so it is made only
// for means up to kMaxMean.
class PoissonTable {
public:
    static constexpr double kMaxMean = 100000;
    explicit PoissonTable(double mean);

    int64_t Draw(RandomStream& random) const;

private:
    int64_t first_ = 0;              // the value of cumulative_[0]
    std::vector<double> cumulative_; // P(X <= first_ + i)
    std::vector<uint32_t> guide_;    // guide_[j]: first i with cumulative_[i] > j / size
};
