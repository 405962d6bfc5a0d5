// The random numbers of the physical camera model, written here so that the
// same seeds give the same frame with every compiler, standard library and
// number of threads: xoshiro256** seeded through splitmix64 for uniform
// numbers, Marsaglia and Tsang's ziggurat for normal numbers, and Poisson
// numbers by inversion (small means, or one mean used for many pixels through
// a guide table) or by Hormann's transformed rejection (PTRS) for larger
// means.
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

// The Poisson number of `mean` (below 10) that the uniform u in [0, 1) gives
// by inversion: the least k whose cumulative probability reaches u.
[[nodiscard]] int64_t PoissonInversion(double mean, double u);

// Below this mean RandomStream::Poisson draws by inversion.
inline constexpr double kPoissonInversionLimit = 10;

// log(k!), from a table below 256 and Stirling's series above.
[[nodiscard]] double LogFactorial(int64_t k);

// Numbers of one discrete distribution by inversion with a guide table
// (Chen and Asau 1974): one uniform and a short search per number.
class InversionTable {
public:
    // probabilities[i] is that of first + i; they are normalised here.
    InversionTable(int64_t first, const std::vector<double>& probabilities);

    [[nodiscard]] int64_t First() const { return first_; }
    [[nodiscard]] int64_t Last() const {
        return first_ + static_cast<int64_t>(cumulative_.size()) - 1;
    }
    // P(X = value), 0 outside First() to Last().
    [[nodiscard]] double Probability(int64_t value) const;

    int64_t Draw(RandomStream& random) const {
        const double u = random.Uniform();
        size_t i = guide_[static_cast<size_t>(u * static_cast<double>(guide_.size()))];
        while (cumulative_[i] <= u)
            ++i;
        return first_ + static_cast<int64_t>(i);
    }

private:
    int64_t first_ = 0;
    std::vector<double> cumulative_; // P(X <= first_ + i)
    std::vector<uint32_t> guide_;    // guide_[j]: first i with cumulative_[i] > j / size
};

// Numbers of one discrete distribution by Walker's alias method (Walker 1977,
// ACM TOMS 3, 253; the tables built as Vose 1991, IEEE TSE 17, 972): one
// 64-bit number per draw, its high half choosing a column, its low half
// whether the column's own value or its alias, with no search. For the
// many pixels that draw from one distribution.
class AliasTable {
public:
    // probabilities[i] is that of first + i; they are normalised here.
    AliasTable(int64_t first, const std::vector<double>& probabilities);

    // The choice between a column's value and its alias is a random coin, so
    // it is made with a mask rather than a branch the processor would
    // mispredict half the time.
    int64_t Draw(RandomStream& random) const {
        const uint64_t bits = random.Next();
        const auto column = static_cast<size_t>(((bits >> 32) * columns_) >> 32);
        const auto low = static_cast<uint32_t>(bits);
        const uint64_t own = -static_cast<uint64_t>(low < keep_[column]);
        const auto value =
            (static_cast<uint64_t>(column) & own) | (static_cast<uint64_t>(alias_[column]) & ~own);
        return first_ + static_cast<int64_t>(value);
    }

private:
    int64_t first_ = 0;
    uint64_t columns_ = 0;
    std::vector<uint64_t> keep_; // a column keeps its own value when the low half is below this
    std::vector<int64_t> alias_; // the other value of each column, from first_
};

// The largest mean PoissonTable is made for: it holds about 30 sqrt(mean)
// probabilities.
inline constexpr double kMaxTabledPoissonMean = 100000;

// The Poisson distribution of `mean` (0 to kMaxTabledPoissonMean) over
// mean +- (15 sqrt(mean) + 15), all but about 1e-45 of it, each probability
// from its logarithm so that large means do not underflow exp(-mean).
[[nodiscard]] InversionTable PoissonTable(double mean);
