// The light of the frame's Moffat profile in a rectangle with one corner at
// the profile's centre, tabulated once: what makes a pixel's share exact at
// any width, because the integral over any pixel is four of these values
// (inclusion and exclusion of the rectangles to its corners), however narrow
// the profile and wherever its centre falls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Q(u, v), the integral of the normalised Moffat profile (beta kMoffatBeta)
// over [0, u] x [0, v], u and v in units of alpha, on a grid of kStep; read
// back by four-point Lagrange interpolation along each axis. The profile's
// light beyond kReach alpha of either axis is below 2e-9 and ignored there.
class MoffatQuadrant {
public:
    static constexpr int32_t kStepsPerAlpha = 24;
    static constexpr double kStep = 1.0 / kStepsPerAlpha;
    static constexpr int32_t kReach = 12; // alpha

    // The one table of the process, made on first use (a few milliseconds).
    static const MoffatQuadrant& Table();

    // Where a coordinate falls in the table: the first of its four grid
    // lines and their weights, with the sign of the coordinate folded in, so
    // that F(x, y) = sgn(x) sgn(y) Q(|x|, |y|) comes out of one weighted sum.
    struct Node {
        int32_t first = 0;
        double weights[4] = {};
    };
    [[nodiscard]] static Node NodeOf(double alphas);

    // F at the crossing of two nodes.
    [[nodiscard]] double At(const Node& u, const Node& v) const {
        const double* row =
            &values_[static_cast<size_t>(u.first) * kSide + static_cast<size_t>(v.first)];
        double sum = 0;
        for (int k = 0; k < 4; ++k, row += kSide)
            sum += u.weights[k] * (v.weights[0] * row[0] + v.weights[1] * row[1] +
                                   v.weights[2] * row[2] + v.weights[3] * row[3]);
        return sum;
    }

private:
    MoffatQuadrant();

    // Grid lines -1 .. kCells + 1: one below zero for the odd extension
    // Q(-u, v) = -Q(u, v), one above the reach for the flat one.
    static constexpr int32_t kCells = kReach * kStepsPerAlpha;
    static constexpr size_t kSide = kCells + 3;
    std::vector<double> values_; // Q at line i (u) and j (v): [(i + 1) kSide + j + 1]
};
