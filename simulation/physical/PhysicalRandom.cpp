#include "PhysicalRandom.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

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

} // namespace

// Sequential search from 0 (Devroye 1986, X.3.3): about mean + 1 steps. The
// cap only guards against a uniform that rounding leaves above the summed
// probabilities.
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

namespace {

// The ziggurat's tables for the normal density, 128 layers of equal area
// (Marsaglia and Tsang, "The Ziggurat Method for Generating Random
// Variables", Journal of Statistical Software 5(8), 2000): the layer's bound
// on |value| for acceptance without evaluating the density (kn), its width
// per unit of value (wn), and the density at its edge (fn).
struct Ziggurat {
    static constexpr double kEdge = 3.442619855899; // the base layer's x
    std::array<int64_t, 128> kn{};
    std::array<double, 128> wn{};
    std::array<double, 128> fn{};

    Ziggurat() {
        constexpr double m = 2147483648.0; // 2^31
        constexpr double area = 9.91256303526217e-3;
        double dn = kEdge, tn = kEdge;
        const double q = area / std::exp(-0.5 * dn * dn);
        kn[0] = static_cast<int64_t>(dn / q * m);
        kn[1] = 0;
        wn[0] = q / m;
        wn[127] = dn / m;
        fn[0] = 1;
        fn[127] = std::exp(-0.5 * dn * dn);
        for (size_t i = 126; i >= 1; --i) {
            dn = std::sqrt(-2 * std::log(area / dn + std::exp(-0.5 * dn * dn)));
            kn[i + 1] = static_cast<int64_t>(dn / tn * m);
            tn = dn;
            fn[i] = std::exp(-0.5 * dn * dn);
            wn[i] = dn / m;
        }
    }
};

const Ziggurat kZiggurat;

} // namespace

RandomStream::RandomStream(uint64_t seed, uint64_t stream) {
    uint64_t x = seed ^ SplitMix(stream);
    for (uint64_t& word : state_)
        word = SplitMix(x);
}

double RandomStream::Normal() {
    const uint64_t bits = Next();
    const auto layer = static_cast<size_t>(bits & 127);
    const auto value = static_cast<int64_t>(static_cast<int32_t>(bits >> 32));
    if (std::llabs(value) < kZiggurat.kn[layer])
        return static_cast<double>(value) * kZiggurat.wn[layer];
    return NormalTail(value, layer);
}

// The rejection steps of the ziggurat: the base layer's tail beyond kEdge by
// Marsaglia's exponential method, the wedges of the other layers against the
// density itself.
double RandomStream::NormalTail(int64_t value, size_t layer) {
    for (;;) {
        const double x = static_cast<double>(value) * kZiggurat.wn[layer];
        if (layer == 0) {
            double tail = 0, y = 0;
            do {
                tail = -std::log(OpenUniform()) / Ziggurat::kEdge;
                y = -std::log(OpenUniform());
            } while (y + y < tail * tail);
            return value > 0 ? Ziggurat::kEdge + tail : -Ziggurat::kEdge - tail;
        }
        if (kZiggurat.fn[layer] + Uniform() * (kZiggurat.fn[layer - 1] - kZiggurat.fn[layer]) <
            std::exp(-0.5 * x * x))
            return x;
        const uint64_t bits = Next();
        layer = static_cast<size_t>(bits & 127);
        value = static_cast<int64_t>(static_cast<int32_t>(bits >> 32));
        if (std::llabs(value) < kZiggurat.kn[layer])
            return static_cast<double>(value) * kZiggurat.wn[layer];
    }
}

int64_t RandomStream::Poisson(double mean) {
    if (mean <= 0)
        return 0;
    if (mean < kPoissonInversionLimit)
        return PoissonInversion(mean, Uniform());
    return PoissonPtrs(mean);
}

// The transformed rejection with squeeze of W. Hormann, "The transformed
// rejection method for generating Poisson random variables", Insurance:
// Mathematics and Economics 12 (1993) 39-45, algorithm PTRS, for means of 10
// and more.
int64_t RandomStream::PoissonPtrs(double mean) {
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
        // Most numbers are taken above; the logarithms are only for the rest.
        if (std::log(v * invAlpha / (a / (us * us) + b)) <=
            -mean + static_cast<double>(k) * std::log(mean) - LogFactorial(k))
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

InversionTable::InversionTable(int64_t first, const std::vector<double>& probabilities)
    : first_(first), cumulative_(probabilities.size()), guide_(probabilities.size()) {
    double total = 0;
    for (const double p : probabilities)
        total += p;
    double sum = 0;
    for (size_t i = 0; i < probabilities.size(); ++i) {
        sum += probabilities[i] / total;
        cumulative_[i] = sum;
    }
    cumulative_.back() = 1.0;
    size_t i = 0;
    for (size_t j = 0; j < guide_.size(); ++j) {
        const double level = static_cast<double>(j) / static_cast<double>(guide_.size());
        while (cumulative_[i] <= level)
            ++i;
        guide_[j] = static_cast<uint32_t>(i);
    }
}

double InversionTable::Probability(int64_t value) const {
    if (value < first_ || value > Last())
        return 0;
    const auto i = static_cast<size_t>(value - first_);
    return cumulative_[i] - (i == 0 ? 0 : cumulative_[i - 1]);
}

AliasTable::AliasTable(int64_t first, const std::vector<double>& probabilities)
    : first_(first), columns_(probabilities.size()), keep_(probabilities.size()),
      alias_(probabilities.size()) {
    double total = 0;
    for (const double p : probabilities)
        total += p;
    // Each column holds 1/n of the probability: its own value's share, the
    // rest from one value with more than 1/n (Vose's small and large lists).
    const auto n = static_cast<double>(probabilities.size());
    std::vector<double> scaled(probabilities.size());
    std::vector<size_t> small, large;
    for (size_t i = 0; i < probabilities.size(); ++i) {
        scaled[i] = probabilities[i] / total * n;
        (scaled[i] < 1 ? small : large).push_back(i);
        alias_[i] = static_cast<int64_t>(i);
    }
    while (!small.empty() && !large.empty()) {
        const size_t s = small.back(), l = large.back();
        small.pop_back();
        keep_[s] = static_cast<uint64_t>(std::ldexp(scaled[s], 32));
        alias_[s] = static_cast<int64_t>(l);
        scaled[l] -= 1 - scaled[s];
        if (scaled[l] < 1) {
            large.pop_back();
            small.push_back(l);
        }
    }
    // What is left holds 1/n up to rounding: its own value always.
    for (const size_t i : small)
        keep_[i] = uint64_t{1} << 32;
    for (const size_t i : large)
        keep_[i] = uint64_t{1} << 32;
}

InversionTable PoissonTable(double mean) {
    const double spread = 15 * std::sqrt(mean) + 15;
    const auto first = static_cast<int64_t>(std::max(0.0, std::floor(mean - spread)));
    const auto last = static_cast<int64_t>(std::ceil(mean + spread));
    std::vector<double> p(static_cast<size_t>(last - first + 1));
    const double logMean = mean > 0 ? std::log(mean) : 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const int64_t k = first + static_cast<int64_t>(i);
        p[i] = mean > 0 ? std::exp(static_cast<double>(k) * logMean - mean - LogFactorial(k))
                        : (k == 0 ? 1.0 : 0.0);
    }
    return InversionTable(first, p);
}
