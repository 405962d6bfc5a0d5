// Adds the light of stars to a light target (the intensity grid or the grey
// picture). The values are exactly those of walking each star's full square
// (dx outer, dy inner, both in [-R, R]) and adding trunc(E / q) to every pixel
// with 0 < x+dx < W and 0 < y+dy < H, but only pixels that receive light are
// visited. The light depends on r2 alone
// and never grows with it, so each star stops at its last lit r2; q is
// tabulated by r2 for all stars, the light itself for brightnesses that
// several stars share, and a column's light is worked out once for the column
// and its mirror image. A target of 8-bit levels instead gets, for every
// brightness, the light capped at 255 by r2, made from the last r2 of each
// level, and whole columns of such levels. Additions saturate at the target's top; the addends
// are never negative, so the result does not depend on the order, which lets
// bands of columns go to different threads.
#pragma once

#include "LightTarget.h"
#include "StarDrawer.h"
#include "SynthesisProgress.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class StarStamper {
public:
    // The target must outlive the stamper; s is the plan's pixel scale. Stars
    // are given in the picture's axes, whatever the target's.
    StarStamper(LightTarget& target, double pixelScale);

    // The pixels whose value the star's stamp changes: its work in units.
    [[nodiscard]] int64_t Coverage(const Star& star);

    // Stamps the stars, spreading bands of columns over the processor's cores.
    // Returns false as soon as cancel is requested, with part of the light added.
    [[nodiscard]] bool Stamp(const std::vector<Star>& stars, SynthesisProgress& progress);

private:
    // Per brightness: the last lit r2 and, for brightnesses that several stars
    // share, the light by r2 (uint16_t holds every brightness up to 45959).
    // For a target of levels, instead, every brightness has levels while the
    // budget lasts: min(light, 255) by r2 up to the last lit one, found from
    // the last r2 of each level without dividing for every r2.
    struct Profile {
        int32_t brightness = 0;
        int64_t lastLit = 0;
        int64_t tableSize = 0;
        std::vector<uint16_t> table;
        bool levelsTried = false;
        std::vector<uint8_t> levels;
    };
    // A star in the target's axes with its profile and the distance from its
    // column to the farthest lit column.
    struct Footprint {
        Star star;
        Profile* profile;
        int32_t reach;
    };
    class Band;

    [[nodiscard]] Star InTargetAxes(const Star& star) const;
    Footprint FootprintOf(const Star& star);
    // Extends the shared denominators and makes the tables the stars without
    // levels need.
    bool Tabulate(const std::vector<Footprint>& footprints, const SynthesisProgress& progress);
    // Adds shared denominators up to r2 = longest - 1; false once cancelled.
    bool ExtendDenominators(int64_t longest, const SynthesisProgress& progress);
    // Makes the levels of the stars' profiles that lack them.
    bool MakeLevels(const std::vector<Footprint>& footprints, const SynthesisProgress& progress);
    // Leaves the levels empty when their memory cannot be had.
    void FillLevels(Profile& profile) const;

    LightTarget& target_;
    double pixelScale_;
    LevelTarget* levelTarget_; // the target when it takes levels, else null
    int64_t farthestSquare_;   // largest r2 between two pixels of the picture
    std::unordered_map<int32_t, Profile> profiles_;
    std::vector<double> denominators_; // q by r2, shared by the tables
    int64_t tableBudget_;              // table entries still allowed
};
