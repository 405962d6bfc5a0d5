#include "StarPlan.h"

#include "platform/core/Numbers.h"

#include <cmath>

StarPlan PlanStars(ImageSize size, const SimulationTexts& texts, int32_t binningFactor) {
    StarPlan plan;
    plan.size = size;
    // M * W * H is exact in extended precision (below 2^64); 1e-6L lies just
    // above 10^-6, so the truncation gives the integer quotient by 1,000,000.
    const int32_t density = StrToInt(texts.density);
    const long double stars = static_cast<long double>(density) * size.width * size.height * 1e-6L;
    plan.faintStars = checked::Trunc(stars);
    plan.brightStars = plan.faintStars / 20;

    plan.aperture = checked::Store(StrToFloat(texts.aperture));
    plan.focalLength = checked::Store(StrToFloat(texts.focalLength));
    plan.binnedPixelSize = checked::Store(StrToFloat(texts.pixelSize) * binningFactor);
    plan.seeing = checked::Store(StrToFloat(texts.seeing));
    plan.focalRatio = checked::Store(checked::Div(plan.focalLength, plan.aperture));
    // Seconds of arc to radians, multiplied left to right in extended precision.
    plan.seeingAngle = checked::Store(static_cast<long double>(plan.seeing) * (1.0L / 3600) *
                                      3.14L * (1.0L / 180));
    // Seeing disc in the focal plane (F in mm, times 1000 for micrometres) plus
    // 0.671 um per unit of focal ratio (1.22 x 0.55) for diffraction.
    plan.blurDiameter = checked::Store(static_cast<long double>(std::tan(plan.seeingAngle)) *
                                           plan.focalLength * 1000 +
                                       0.671L * plan.focalRatio);
    plan.pixelScale = checked::Store(checked::Div(plan.binnedPixelSize, plan.blurDiameter));
    return plan;
}
