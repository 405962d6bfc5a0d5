// JPEG pictures through libjpeg: the size from the header, decoding to 24-bit
// rows, and encoding as a baseline colour JPEG. A fatal libjpeg error raises
// EJPEG "JPEG エラー #<n>", n being libjpeg's message number; libjpeg's
// warnings are ignored, so damaged data decodes as far as libjpeg can.
#pragma once

#include "Dib.h"
#include "PictureLimits.h"

#include <atomic>
#include <cstdint>
#include <optional>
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
// Each scan costs a pass over its part of the picture, so the scans a file
// may have shrink as its picture grows: scans times pixels stays below this,
// which lets a picture of the largest size have 16 scans (an encoder's usual
// progression has 6 to 10).
inline constexpr std::uint64_t kMaxJpegScanPixels = 16 * kMaxPicturePixels;
// Room for tables and markers that JpegBytesNeeded grants besides the pixels.
inline constexpr std::uint64_t kJpegMarkerRoom = 4 << 20;

// Width and height as the header gives them; empty bytes give 0 × 0. Nothing
// beyond the header is looked at, so damaged picture data reads here.
[[nodiscard]] JpegSize ReadJpegHeader(std::span<const std::uint8_t> bytes);

// How many bytes of a JPEG file decoding can use, judged from the file's
// start: up to its frame header, then kJpegMarkerRoom and 4 bytes a pixel
// for each component, more than an encoder writes even at the highest
// quality. Nothing while the frame header is not yet among them; a start
// libjpeg refuses, or one of 16 MiB without a frame header, needs no more.
[[nodiscard]] std::optional<std::uint64_t> JpegBytesNeeded(std::span<const std::uint8_t> start);

// The picture as 24-bit blue, green, red rows at full scale, with libjpeg's
// default decompression settings (smooth chroma upsampling). A CMYK or YCCK
// picture is converted from its inks without a colour profile (Adobe's
// inverted inks where its APP14 marker says so). Empty bytes give the empty
// picture. A colour space libjpeg cannot convert raises EJPEG. A picture beyond the limits or
// maxPixels, one of more than kMaxJpegScans scans or of more scans times pixels than
// kMaxJpegScanPixels, and one of several scans whose file is too short to
// hold one bit for each block of 8 x 8 (every block's first scan takes one at
// least), raise EJPEG with JERR_IMAGE_TOO_BIG's number before they cost much;
// memory that cannot be had raises EOutOfMemory.
[[nodiscard]] Dib DecodeJpeg(std::span<const std::uint8_t> bytes,
                             std::uint64_t maxPixels = kMaxPicturePixels);

// Progress and cancellation of a decode on another thread.
class JpegDecodeProgress {
public:
    // Any thread; the decoder stops within a row or so.
    void RequestCancel() noexcept { cancel_.store(true, std::memory_order_relaxed); }
    [[nodiscard]] bool CancelRequested() const noexcept {
        return cancel_.load(std::memory_order_relaxed);
    }
    // Any thread: the share of the work done, 0 to 1.
    [[nodiscard]] double Fraction() const noexcept {
        return fraction_.load(std::memory_order_relaxed);
    }
    void SetFraction(double fraction) noexcept {
        fraction_.store(fraction, std::memory_order_relaxed);
    }

private:
    std::atomic<bool> cancel_{false};
    std::atomic<double> fraction_{0};
};

// DecodeJpeg, telling `progress` how far it has come; nothing when the
// cancel was requested before it finished.
[[nodiscard]] std::optional<Dib> DecodeJpeg(std::span<const std::uint8_t> bytes,
                                            JpegDecodeProgress& progress);

// The picture, converted to 24 bits, as a baseline sequential three-component
// JPEG: libjpeg's default compression settings, quality kJpegSaveQuality. The
// empty picture raises EJPEG (libjpeg refuses an empty image).
[[nodiscard]] std::vector<std::uint8_t> EncodeJpeg(const Dib& picture);
