#include "PhysicalPsf.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double kFaintestPixel = 0.05; // electrons: where a stamp may end

// The table's nodes of the pixel edges first - 0.5 .. first + count - 0.5
// (FITS pixel numbers) as offsets from the centre in alpha.
void EdgeNodes(double centre, int32_t first, int32_t count, double alpha,
               std::vector<MoffatQuadrant::Node>& out) {
    out.resize(static_cast<size_t>(count) + 1);
    for (int32_t e = 0; e <= count; ++e)
        out[static_cast<size_t>(e)] = MoffatQuadrant::NodeOf((first - 0.5 + e - centre) / alpha);
}

} // namespace

MoffatPsf::MoffatPsf(const PhysicalOptics& optics)
    : alpha_(optics.moffatAlpha),
      peakDensity_((kMoffatBeta - 1) /
                   (std::numbers::pi * optics.moffatAlpha * optics.moffatAlpha)),
      // The light beyond radius r is (1 + r^2 / alpha^2)^(1 - beta).
      tailRadius_(optics.moffatAlpha *
                  std::sqrt(std::pow(kStampLightOutside, 1 / (1 - kMoffatBeta)) - 1)),
      // Beyond the quadrant table's reach every pixel's share is 0.
      maxRadius_(static_cast<int32_t>(std::ceil(MoffatQuadrant::kReach * optics.moffatAlpha))),
      quadrant_(MoffatQuadrant::Table()) {}

int32_t MoffatPsf::Radius(double electrons) const {
    const double ratio = electrons * peakDensity_ / kFaintestPixel;
    const double reach = ratio > 1 ? alpha_ * std::sqrt(std::pow(ratio, 1 / kMoffatBeta) - 1) : 0;
    const double radius = std::clamp(std::max(reach, tailRadius_), 1.0, double(maxRadius_));
    return static_cast<int32_t>(std::ceil(radius));
}

void MoffatPsf::Render(const PhysicalStar& star, StarStamp& stamp) const {
    Render(star, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), stamp);
}

void MoffatPsf::Render(const PhysicalStar& star, int32_t firstRow, int32_t lastRow,
                       StarStamp& stamp) const {
    RenderPart(star, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
               firstRow, lastRow, stamp);
}

void MoffatPsf::RenderColumns(const PhysicalStar& star, int32_t firstColumn, int32_t lastColumn,
                              StarStamp& stamp) const {
    RenderPart(star, firstColumn, lastColumn, std::numeric_limits<int32_t>::min(),
               std::numeric_limits<int32_t>::max(), stamp);
}

// Each pixel's share is F at its four corners, F(x, y) = sgn x sgn y Q(|x|,
// |y|) about the centre: the corners are shared, so a row of pixels takes
// one row of corners beyond the one below it. A corner's node depends only
// on its own edge (whole and half pixel numbers, exact in a double), so a
// part of the stamp has the same values as the whole.
void MoffatPsf::RenderPart(const PhysicalStar& star, int32_t firstColumn, int32_t lastColumn,
                           int32_t firstRow, int32_t lastRow, StarStamp& stamp) const {
    const int32_t radius = Radius(star.electrons);
    const auto centreColumn = static_cast<int32_t>(std::floor(star.x + 0.5));
    const auto centreRow = static_cast<int32_t>(std::floor(star.y + 0.5));
    stamp.left = std::max(centreColumn - radius, firstColumn);
    stamp.width = std::max(std::min(centreColumn + radius, lastColumn) - stamp.left + 1, 0);
    stamp.bottom = std::max(centreRow - radius, firstRow);
    stamp.height = std::max(std::min(centreRow + radius, lastRow) - stamp.bottom + 1, 0);
    stamp.values.resize(static_cast<size_t>(stamp.width) * static_cast<size_t>(stamp.height));
    if (stamp.height == 0 || stamp.width == 0)
        return;
    thread_local std::vector<MoffatQuadrant::Node> columns, rows;
    thread_local std::vector<double> below, above;
    EdgeNodes(star.x, stamp.left, stamp.width, alpha_, columns);
    EdgeNodes(star.y, stamp.bottom, stamp.height, alpha_, rows);
    const size_t corners = columns.size();
    below.resize(corners);
    above.resize(corners);
    for (size_t c = 0; c < corners; ++c)
        below[c] = quadrant_.At(columns[c], rows[0]);
    float* out = stamp.values.data();
    for (size_t r = 1; r < rows.size(); ++r) {
        for (size_t c = 0; c < corners; ++c)
            above[c] = quadrant_.At(columns[c], rows[r]);
        for (size_t c = 0; c + 1 < corners; ++c)
            *out++ = static_cast<float>(star.electrons *
                                        ((above[c + 1] - above[c]) - (below[c + 1] - below[c])));
        std::swap(below, above);
    }
}
