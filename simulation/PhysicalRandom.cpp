#include "PhysicalRandom.h"

#include <algorithm>
#include <cmath>

namespace {

uint64_t SplitMix(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

constexpr int64_t kFactorialTable = 256;

std::array<double, kFactorialTable> LogFactorials() {
    std::array<double, kFactorialTable> table{};
    for (int64_t k = 1; k < kFactorialTable; ++k)
        table[static_cast<size_t>(k)] =
            table[static_cast<size_t>(k - 1)] + std::log(static_cast<double>(k));
    return table;
}

const std::array<double, kFactorialTable> kLogFactorials = LogFactorials();

// Inversion by sequential search from 0 (Devroye 1986, X.3.3): about mean + 1
// steps. The cap only guards against a uniform that rounding leaves above
// the summed probabilities.
int64_t PoissonInversion(double mean, double u) {
    double p = std::exp(-mean);
    double sum = p;
    int64_t k = 0;
    while (u > sum && k < 1000) {
        ++k;
        p *= mean / static_cast<double>(k);
        sum += p;
    }
    return k;
}

} // namespace

RandomStream::RandomStream(uint64_t seed, uint64_t stream) {
    uint64_t x = seed ^ SplitMix(stream);
    for (uint64_t& word : state_)
        word = SplitMix(x);
}

double RandomStream::Normal() {
    if (hasSpare_) {
        hasSpare_ = false;
        return spareNormal_;
    }
    double u = 0, v = 0, s = 0;
    do {
        u = 2 * Uniform() - 1;
        v = 2 * Uniform() - 1;
        s = u * u + v * v;
    } while (s >= 1 || s == 0);
    const double factor = std::sqrt(-2 * std::log(s) / s);
    spareNormal_ = v * factor;
    hasSpare_ = true;
    return u * factor;
}

int64_t RandomStream::Poisson(double mean) {
    if (mean <= 0)
        return 0;
    if (mean < 10)
        return PoissonInversion(mean, Uniform());
    return PoissonPtrs(mean);
}

// The transformed rejection with squeeze of W. Hormann, "The transformed
// rejection method for generating Poisson random variables", Insurance:
// Mathematics and Economics 12 (1993) 39-45, algorithm PTRS, for means of 10
// and more.
int64_t RandomStream::PoissonPtrs(double mean) {
    const double logMean = std::log(mean);
    const double b = 0.931 + 2.53 * std::sqrt(mean);
    const double a = -0.059 + 0.02483 * b;
    const double invAlpha = 1.1239 + 1.1328 / (b - 3.4);
    const double vr = 0.9277 - 3.6224 / (b - 2);
    for (;;) {
        const double u = Uniform() - 0.5;
        const double v = Uniform();
        const double us = 0.5 - std::fabs(u);
        const auto k = static_cast<int64_t>(std::floor((2 * a / us + b) * u + mean + 0.43));
        if (us >= 0.07 && v <= vr)
            return k;
        if (k < 0 || (us < 0.013 && v > us))
            continue;
        if (std::log(v * invAlpha / (a / (us * us) + b)) <=
            -mean + static_cast<double>(k) * logMean - LogFactorial(k))
            return k;
    }
}

double LogFactorial(int64_t k) {
    if (k < kFactorialTable)
        return kLogFactorials[static_cast<size_t>(std::max<int64_t>(k, 0))];
    // Stirling's series to the k^-5 term: below 1e-15 relative from k = 256.
    const auto n = static_cast<double>(k);
    const double n2 = n * n;
    return (n + 0.5) * std::log(n) - n + 0.91893853320467274178 +
           (1.0 / 12 - (1.0 / 360 - 1.0 / (1260 * n2)) / n2) / n;
}

PoissonTable::PoissonTable(double mean) {
    const double spread = 15 * std::sqrt(mean) + 15;
    first_ = static_cast<int64_t>(std::max(0.0, std::floor(mean - spread)));
    const auto last = static_cast<int64_t>(std::ceil(mean + spread));
    std::vector<double> p(static_cast<size_t>(last - first_ + 1));
    // Each probability from its logarithm, so large means do not underflow
    // exp(-mean); the range holds all but about 1e-45 of the distribution.
    const double logMean = mean > 0 ? std::log(mean) : 0;
    double total = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const int64_t k = first_ + static_cast<int64_t>(i);
        p[i] = mean > 0 ? std::exp(static_cast<double>(k) * logMean - mean - LogFactorial(k))
                        : (k == 0 ? 1.0 : 0.0);
        total += p[i];
    }
    cumulative_.resize(p.size());
    double sum = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        sum += p[i] / total;
        cumulative_[i] = sum;
    }
    cumulative_.back() = 1.0;
    guide_.resize(p.size());
    size_t i = 0;
    for (size_t j = 0; j < guide_.size(); ++j) {
        const double level = static_cast<double>(j) / static_cast<double>(guide_.size());
        while (cumulative_[i] <= level)
            ++i;
        guide_[j] = static_cast<uint32_t>(i);
    }
}

int64_t PoissonTable::Draw(RandomStream& random) const {
    const double u = random.Uniform();
    size_t i = guide_[static_cast<size_t>(u * static_cast<double>(guide_.size()))];
    while (cumulative_[i] <= u)
        ++i;
    return first_ + static_cast<int64_t>(i);
}
