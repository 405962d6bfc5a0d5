// Drawing one star: its column, row and brightness from three draws of the
// generator, and the radius of the square its stamp walks.
#pragma once

#include "Generator.h"
#include "StarPlan.h"

#include <cstdint>
#include <vector>

// Faint stars have brightness 1000 u^14, bright ones 40000 u^14.
enum class StarKind { Faint, Bright };

struct Star {
    int32_t x = 0;          // column, 0..W-1
    int32_t y = 0;          // row, 0..H-1
    int32_t brightness = 0; // E: 0..1148 faint, 0..45959 bright
    int32_t radius = 0;     // R: the stamp walks dx, dy in [-R, R]
};

class StarDrawer {
public:
    StarDrawer(ImageSize size, double pixelScale);

    // Takes three draws (x, y, brightness) and works out R := trunc(E * 0.01 / s + 5).
    // Raises what the arithmetic of the star raises, after its three draws:
    // EZeroDivide or EInvalidOp for s = 0, EInvalidOp for an R beyond 32 bits,
    // and EOverflow when the profile over the star's square would overflow a
    // double (a huge s). The stamp evaluates the profile at every offset of the
    // square, inside the picture or not, so the corner decides, and the stamp
    // itself can then never fail.
    Star Draw(Generator& generator, StarKind kind);

private:
    int32_t Brightness(int32_t draw, StarKind kind);
    int32_t Radius(int32_t brightness);
    void CheckSquare(int32_t radius);

    ImageSize size_;
    double pixelScale_;
    // Memos: brightness by draw per kind, radius by brightness (-1: not yet known),
    // and the largest radius whose square is known to stay in range.
    std::vector<int32_t> brightness_[2];
    std::vector<int32_t> radius_;
    int32_t checkedRadius_ = -1;
};
