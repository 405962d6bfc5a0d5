// Where the star loops add light: columns of accumulators, each addition
// saturating at the accumulator's top. The stamper sees only this, so the
// same star loops fill the 32-bit intensity grid (whose values kalvir-synth's
// raw FITS shows) and the 8-bit grey picture (everything else).
#pragma once

#include <cstdint>

class LightTarget {
public:
    virtual ~LightTarget() = default;

    // The columns and rows the stamper walks. A target stored by rows is
    // walked transposed (see Transposed).
    [[nodiscard]] virtual int32_t Columns() const = 0;
    [[nodiscard]] virtual int32_t Rows() const = 0;
    // True when the stamper's columns are the picture's rows. The light of a
    // star depends on dx^2 + dy^2 alone, its square is the same along both
    // axes and so are the bounds 0 < x+dx < W, 0 < y+dy < H; so stars with x
    // and y swapped, on the picture with W and H swapped, add the same light
    // to the same pixels.
    [[nodiscard]] virtual bool Transposed() const = 0;
    // Adds light[0..count) to rows first..first+count-1 of the column; the
    // light values are never negative.
    virtual void Add(int32_t column, int32_t first, const int32_t* light, int32_t count) = 0;

protected:
    LightTarget() = default;
    LightTarget(const LightTarget&) = default;
    LightTarget& operator=(const LightTarget&) = default;
};

// A target of 8-bit levels, for which adding min(light, 255) gives the same
// values as adding the light: the stamper then adds whole rows of such levels.
class LevelTarget : public LightTarget {
public:
    // Adds levels[0..count) to rows first..first+count-1 of the column.
    virtual void AddLevels(int32_t column, int32_t first, const uint8_t* levels, int32_t count) = 0;
};
