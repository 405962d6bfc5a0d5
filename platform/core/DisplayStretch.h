// How a FITS image's values are shown in grey: the black and white points
// and the curve between them, the automatic choice made on opening, the
// histogram the stretch dialog draws, and the 8-bit picture of the values.
#pragma once

#include "Dib.h"
#include "FitsImage.h"

#include <cstdint>
#include <vector>

enum class StretchCurve { Linear, Logarithmic, Asinh };

// t = (value - black) / (white - black), clamped to 0..1, is shown as grey
// 255 * curve(t): linear t; logarithmic log10(1 + 1000 t) / 3 (about);
// asinh asinh(t / 0.1) / asinh(10).
struct DisplayStretch {
    StretchCurve curve = StretchCurve::Asinh;
    double black = 0;
    double white = 1;
    friend bool operator==(const DisplayStretch&, const DisplayStretch&) = default;
};

// The automatic stretch: the asinh curve from the 0.5th to the 99.9th
// percentile of the finite values (of an even sample of at most
// kStretchSample of them); a flat or empty image gets a range of 1 above its
// value.
inline constexpr std::size_t kStretchSample = 250000;
[[nodiscard]] DisplayStretch AutoStretch(const FitsImage& image);

// The smallest and largest finite value; (0, 0) when there is none.
struct ValueRange {
    double low = 0;
    double high = 0;
};
[[nodiscard]] ValueRange FiniteRange(const FitsImage& image);

// The counts of the finite values in `bins` equal bins from low to high
// (values outside go to the end bins).
[[nodiscard]] std::vector<std::uint64_t> Histogram(const FitsImage& image, ValueRange range,
                                                   int bins);

// The image shown through the stretch: an 8-bit grey picture, rows from the
// top (the FITS image's last row first). NaN shows black. Raises
// EOutOfMemory.
[[nodiscard]] Dib ShownGrey(const FitsImage& image, const DisplayStretch& stretch);
