#include "StarTable.h"

#include "platform/core/Exceptions.h"
#include "simulation/kalvir/StarProfile.h"
#include "simulation/kalvir/StarSequence.h"

#include <algorithm>
#include <new>
#include <optional>

namespace {

// The offset in [-radius, radius] nearest to 0 that lands inside 0 < centre +
// offset < side; none when no offset does.
std::optional<int64_t> NearestInsideOffset(int32_t centre, int32_t radius, int32_t side) {
    const int64_t low = std::max<int64_t>(-int64_t{radius}, 1 - int64_t{centre});
    const int64_t high = std::min<int64_t>(radius, int64_t{side} - 1 - centre);
    if (low > high)
        return std::nullopt;
    return std::clamp<int64_t>(0, low, high);
}

void AppendRow(std::string& text, int64_t index, StarKind kind, const Star& star, bool reaches) {
    text += std::to_string(index);
    text += kind == StarKind::Faint ? ",faint," : ",bright,";
    for (const int32_t value : {star.x, star.y, star.brightness, star.radius}) {
        text += std::to_string(value);
        text += ',';
    }
    text += reaches ? "1\n" : "0\n";
}

} // namespace

bool ReachesPicture(const Star& star, ImageSize size, double pixelScale) {
    if (star.brightness < 1 || star.radius < 0)
        return false;
    const auto dx = NearestInsideOffset(star.x, star.radius, size.width);
    const auto dy = NearestInsideOffset(star.y, star.radius, size.height);
    if (!dx || !dy)
        return false;
    // The light never grows with r2, so the nearest pixel inside decides. Its
    // r2 lies within the square, whose corner StarDrawer has checked.
    const int64_t r2 = *dx * *dx + *dy * *dy;
    return profile::Light(star.brightness, profile::Denominator(r2, pixelScale)) >= 1;
}

std::string StarTableCsv(const StarPlan& plan, Generator generator) {
    try {
        std::string text = "index,population,x,y,brightness,radius,reaches\n";
        int64_t index = 0;
        ForEachPlannedStar(plan, generator, [&](StarKind kind, const Star& star) {
            AppendRow(text, ++index, kind, star, ReachesPicture(star, plan.size, plan.pixelScale));
        });
        return text;
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
}
