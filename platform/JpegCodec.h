// JPEG pictures through libjpeg: the size from the header, decoding to 24-bit
// rows, and encoding as a baseline colour JPEG. A fatal libjpeg error raises
// EJPEG "JPEG エラー #<n>", n being libjpeg's message number; libjpeg's
// warnings are ignored, so damaged data decodes as far as libjpeg can.
#pragma once

#include "Dib.h"
#include "PictureLimits.h"

#include <cstdint>
#include <span>
#include <vector>

struct JpegSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const JpegSize&, const JpegSize&) = default;
};

// The quality pictures are saved with.
inline constexpr int kJpegSaveQuality = 70;
// More scans than any sensible progressive file has (a few dozen at most).
inline constexpr int kMaxJpegScans = 1000;

// Width and height as the header gives them; empty bytes give 0 × 0. Nothing
// beyond the header is looked at, so damaged picture data reads here.
[[nodiscard]] JpegSize ReadJpegHeader(std::span<const std::uint8_t> bytes);

// The picture as 24-bit blue, green, red rows at full scale, with libjpeg's
// default decompression settings (smooth chroma upsampling). Empty bytes give
// the empty picture. A picture beyond the limits or maxPixels, or of more than
// kMaxJpegScans scans, raises EJPEG with JERR_IMAGE_TOO_BIG's number; memory
// that cannot be had raises EOutOfMemory.
[[nodiscard]] Dib DecodeJpeg(std::span<const std::uint8_t> bytes,
                             std::uint64_t maxPixels = kMaxPicturePixels);

// The picture, converted to 24 bits, as a baseline sequential three-component
// JPEG: libjpeg's default compression settings, quality kJpegSaveQuality. The
// empty picture raises EJPEG (libjpeg refuses an empty image).
[[nodiscard]] std::vector<std::uint8_t> EncodeJpeg(const Dib& picture);
