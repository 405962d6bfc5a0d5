// The pixel cap the fuzz targets read with: small enough that every input runs
// in about a millisecond under the sanitizers, large enough for a 64 KiB input
// to describe every pixel of a picture at the cap.
#pragma once

#include <cstdint>

inline constexpr std::uint64_t kFuzzMaxPixels = std::uint64_t{1} << 16;
