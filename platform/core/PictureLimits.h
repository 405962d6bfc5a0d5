// Upper bounds on the pictures the readers accept, so that a small file cannot
// make the program allocate gigabytes: a side of at most 16384 pixels and at
// most 2^27 pixels in all (384 MiB as 24-bit rows).
#pragma once

#include <cstdint>

inline constexpr std::int32_t kMaxPictureSide = 16384;
inline constexpr std::uint64_t kMaxPicturePixels = std::uint64_t{1} << 27;

// True when a picture of width × height pixels is within both bounds and the
// pixel cap (which may be lower than kMaxPicturePixels, e.g. while fuzzing).
[[nodiscard]] inline bool WithinPictureLimits(std::int64_t width, std::int64_t height,
                                              std::uint64_t maxPixels = kMaxPicturePixels) {
    return width >= 0 && height >= 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <=
               (maxPixels < kMaxPicturePixels ? maxPixels : kMaxPicturePixels);
}
