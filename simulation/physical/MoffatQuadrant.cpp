#include "MoffatQuadrant.h"

#include "PhysicalCamera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Four-point Lagrange weights of the grid lines i - 1 .. i + 2 at i + t.
void LagrangeWeights(double t, double weights[4]) {
    weights[0] = -t * (t - 1) * (t - 2) / 6;
    weights[1] = (t + 1) * (t - 1) * (t - 2) / 2;
    weights[2] = -(t + 1) * t * (t - 2) / 2;
    weights[3] = (t + 1) * t * (t - 1) / 6;
}

// J(z), the integral of (1 + t^2)^-beta from 0 to z, on a grid of 1/512 from
// -1/512 (odd) up to the table's reach, by two-point Gauss-Legendre per step,
// read back by four-point Lagrange interpolation.
class MarginalIntegral {
public:
    static constexpr double kSteps = 512;

    explicit MarginalIntegral(double reach) : values_(static_cast<size_t>(reach * kSteps) + 4) {
        const double h = 1 / kSteps, offset = h / (2 * std::numbers::sqrt3);
        const auto profile = [](double t) { return std::pow(1 + t * t, -kMoffatBeta); };
        for (size_t k = 2; k < values_.size(); ++k) {
            const double middle = (static_cast<double>(k) - 1.5) * h;
            values_[k] =
                values_[k - 1] + h / 2 * (profile(middle - offset) + profile(middle + offset));
        }
        values_[0] = -values_[2];
    }

    [[nodiscard]] double operator()(double z) const {
        const double p = z * kSteps;
        const auto i = static_cast<size_t>(p);
        double w[4];
        LagrangeWeights(p - static_cast<double>(i), w);
        const double* v = &values_[i]; // lines i - 1 .. i + 2 sit at i .. i + 3
        return w[0] * v[0] + w[1] * v[1] + w[2] * v[2] + w[3] * v[3];
    }

private:
    std::vector<double> values_; // J at (k - 1) / kSteps
};

} // namespace

const MoffatQuadrant& MoffatQuadrant::Table() {
    static const MoffatQuadrant table;
    return table;
}

// Q(u, v) column by column: the integral over y from 0 to v of the profile at
// x is (1 + x^2)^(1/2 - beta) J(v / sqrt(1 + x^2)) (substituting
// y = sqrt(1 + x^2) t), and each step of u adds its two-point Gauss-Legendre
// sum of that. Q is symmetric, so each column is made from the diagonal up
// (which needs the previous column from the diagonal up only) and mirrored.
MoffatQuadrant::MoffatQuadrant() : values_(kSide * kSide) {
    const MarginalIntegral marginal(kReach + 2 * kStep);
    const double norm = (kMoffatBeta - 1) / std::numbers::pi;
    const double offset = kStep / (2 * std::numbers::sqrt3);
    for (int32_t i = 0; i < kCells; ++i) {
        double* next = &values_[static_cast<size_t>(i + 2) * kSide];
        const double* previous = next - kSide;
        const double middle = (i + 0.5) * kStep;
        double weight[2], shrink[2];
        for (int g = 0; g < 2; ++g) {
            const double x = middle + (g == 0 ? -offset : offset);
            weight[g] = norm * kStep / 2 * std::pow(1 + x * x, 0.5 - kMoffatBeta);
            shrink[g] = 1 / std::sqrt(1 + x * x);
        }
        for (int32_t j = i + 1; j <= kCells; ++j) {
            const double v = j * kStep;
            next[j + 1] = previous[j + 1] + weight[0] * marginal(v * shrink[0]) +
                          weight[1] * marginal(v * shrink[1]);
        }
    }
    for (size_t line = 1; line < kSide; ++line)
        for (size_t j = 1; j < line; ++j)
            values_[line * kSide + j] = values_[j * kSide + line];
    for (size_t line = 0; line < kSide; ++line) {
        double* row = &values_[line * kSide];
        row[0] = -row[2];                // v = -step: odd in v
        row[kSide - 1] = row[kSide - 2]; // beyond the reach: flat
    }
    std::copy_n(&values_[2 * kSide], kSide, &values_[0]);
    for (size_t j = 0; j < kSide; ++j)
        values_[j] = -values_[j]; // u = -step: odd in u
    std::copy_n(&values_[(kSide - 2) * kSide], kSide, &values_[(kSide - 1) * kSide]);
}

MoffatQuadrant::Node MoffatQuadrant::NodeOf(double alphas) {
    const double sign = alphas < 0 ? -1 : 1;
    const double p = std::min(std::fabs(alphas), double(kReach)) * kStepsPerAlpha;
    const int32_t i = std::min(static_cast<int32_t>(p), kCells - 1);
    Node node;
    node.first = i; // line i - 1, stored at i
    LagrangeWeights(p - i, node.weights);
    for (double& w : node.weights)
        w *= sign;
    return node;
}
