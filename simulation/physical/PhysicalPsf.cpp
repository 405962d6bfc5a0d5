#include "PhysicalPsf.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kFaintestPixel = 0.05; // electrons: where a stamp may end

// Gauss-Legendre nodes on [-1, 1] by Newton's method on the Legendre
// polynomial's three-term recurrence (Abramowitz and Stegun 25.4.29).
void GaussLegendre(int32_t n, std::vector<double>& nodes, std::vector<double>& weights) {
    nodes.resize(static_cast<size_t>(n));
    weights.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        double x = std::cos(std::numbers::pi * (i + 0.75) / (n + 0.5));
        double derivative = 1;
        for (int iteration = 0; iteration < 100; ++iteration) {
            double p0 = 1, p1 = x;
            for (int32_t k = 2; k <= n; ++k) {
                const double p2 = ((2 * k - 1) * x * p1 - (k - 1) * p0) / k;
                p0 = p1;
                p1 = p2;
            }
            derivative = n * (x * p1 - p0) / (x * x - 1);
            const double step = p1 / derivative;
            x -= step;
            if (std::fabs(step) < 1e-16)
                break;
        }
        nodes[static_cast<size_t>(i)] = x;
        weights[static_cast<size_t>(i)] = 2 / ((1 - x * x) * derivative * derivative);
    }
}

} // namespace

MoffatPsf::MoffatPsf(const PhysicalOptics& optics)
    : alpha_(optics.moffatAlpha), fwhm_(optics.fwhm),
      peakDensity_((kMoffatBeta - 1) /
                   (std::numbers::pi * optics.moffatAlpha * optics.moffatAlpha)),
      maxRadius_(static_cast<int32_t>(std::ceil(20 * optics.moffatAlpha))) {
    const double sMax = 2 * (maxRadius_ + 1.0) * (maxRadius_ + 1.0) / (alpha_ * alpha_);
    table_.resize(static_cast<size_t>(sMax * kTableSteps) + 2);
    for (size_t i = 0; i < table_.size(); ++i)
        table_[i] =
            static_cast<float>(std::pow(1 + static_cast<double>(i) / kTableSteps, -kMoffatBeta));
    const int32_t n = std::clamp(static_cast<int32_t>(std::ceil(6 / fwhm_)), 3, 16);
    GaussLegendre(n, nodes_, weights_);
    for (size_t i = 0; i < nodes_.size(); ++i) {
        nodes_[i] /= 2;
        weights_[i] /= 2;
    }
}

int32_t MoffatPsf::Radius(double electrons) const {
    const double ratio = electrons * peakDensity_ / kFaintestPixel;
    const double reach = ratio > 1 ? alpha_ * std::sqrt(std::pow(ratio, 1 / kMoffatBeta) - 1) : 0;
    const double radius = std::clamp(std::max(reach, 2 * fwhm_), 1.0, double(maxRadius_));
    return static_cast<int32_t>(std::ceil(radius));
}

// The squared offsets from the centre in table steps (r^2 / alpha^2 times
// kTableSteps) of every node of `side` pixels from FITS pixel `first`: side x
// nodes values.
void MoffatPsf::SampleOffsets(double centre, int32_t first, int32_t side,
                              std::vector<double>& out) const {
    out.resize(static_cast<size_t>(side) * nodes_.size());
    size_t i = 0;
    for (int32_t p = 0; p < side; ++p)
        for (const double node : nodes_) {
            const double d = (first + p + node - centre) / alpha_;
            out[i++] = d * d * kTableSteps;
        }
}

void MoffatPsf::Render(const PhysicalStar& star, StarStamp& stamp) const {
    const int32_t radius = Radius(star.electrons);
    stamp.side = 2 * radius + 1;
    stamp.left = static_cast<int32_t>(std::floor(star.x + 0.5)) - radius;
    stamp.bottom = static_cast<int32_t>(std::floor(star.y + 0.5)) - radius;
    const auto side = static_cast<size_t>(stamp.side);
    const size_t n = nodes_.size();
    thread_local std::vector<double> xs, ys;
    SampleOffsets(star.x, stamp.left, stamp.side, xs);
    SampleOffsets(star.y, stamp.bottom, stamp.side, ys);
    stamp.values.resize(side * side);
    double total = 0;
    for (size_t row = 0; row < side; ++row)
        for (size_t column = 0; column < side; ++column) {
            double sum = 0;
            for (size_t j = 0; j < n; ++j) {
                const double y2 = ys[row * n + j];
                double line = 0;
                for (size_t i = 0; i < n; ++i)
                    line += weights_[i] * Profile(xs[column * n + i] + y2);
                sum += weights_[j] * line;
            }
            stamp.values[row * side + column] = static_cast<float>(sum);
            total += sum;
        }
    const double scale = total > 0 ? star.electrons / total : 0;
    for (float& value : stamp.values)
        value = static_cast<float>(value * scale);
}
