#include "JpegCodec.h"

#include "Exceptions.h"
#include "JpegLib.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace {

// Turns a result of the C layer into the program's exception.
void Check(int result) {
    if (result == KALVIR_JPEG_NO_MEMORY)
        throw EOutOfMemory();
    if (result != 0)
        throw EJPEG("JPEG エラー #" + std::to_string(result));
}

// What the C layer's callbacks work on.
struct DecodeTarget {
    Dib picture;
    JpegDecodeProgress* progress = nullptr;
};

// Called from libjpeg's frames: must not throw.
unsigned char* AllocateRows(void* context, unsigned width, unsigned height,
                            std::size_t* stride) noexcept {
    try {
        Dib& picture = static_cast<DecodeTarget*>(context)->picture;
        picture = Dib(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), 24);
        *stride = picture.Stride();
        return picture.Row(0);
    } catch (...) {
        return nullptr;
    }
}

// libjpeg gives red, green, blue; the picture holds blue, green, red.
void SwapRedAndBlue(Dib& picture) {
    for (std::int32_t y = 0; y < picture.Height(); ++y) {
        std::uint8_t* p = picture.Row(y);
        for (std::int32_t x = 0; x < picture.Width(); ++x, p += 3)
            std::swap(p[0], p[2]);
    }
}

int Watch(void* context, double fraction) noexcept {
    JpegDecodeProgress& progress = *static_cast<DecodeTarget*>(context)->progress;
    progress.SetFraction(fraction);
    return progress.CancelRequested() ? 1 : 0;
}

// Decodes into target; false when cancelled.
bool Decode(std::span<const std::uint8_t> bytes, std::uint64_t maxPixels, DecodeTarget& target) {
    if (bytes.empty())
        return true;
    const int result = kalvir_jpeg_decode(bytes.data(), bytes.size(), kMaxPictureSide,
                                          std::min(maxPixels, kMaxPicturePixels), kMaxJpegScans,
                                          kMaxJpegScanPixels, AllocateRows,
                                          target.progress != nullptr ? Watch : nullptr, &target);
    if (result == KALVIR_JPEG_CANCELLED)
        return false;
    Check(result);
    SwapRedAndBlue(target.picture);
    return true;
}

// How far JpegBytesNeeded looks for the frame header before it gives up.
constexpr std::size_t kJpegHeaderSearch = 16 << 20;

bool IsFrameHeader(std::uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool IsStandalone(std::uint8_t marker) {
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8);
}

std::uint32_t BigEndian16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} << 8 | bytes[at + 1];
}

// What the file needs once its frame header at `at` (just past the marker)
// is known: the marker room and 4 bytes a pixel for each component.
std::optional<std::uint64_t> NeedFromFrame(std::span<const std::uint8_t> start, std::size_t at) {
    if (at + 8 > start.size())
        return std::nullopt;
    const std::uint64_t height = std::max<std::uint32_t>(BigEndian16(start, at + 3), 1);
    const std::uint64_t width = BigEndian16(start, at + 5);
    return at + kJpegMarkerRoom + 4 * width * height * start[at + 7];
}

} // namespace

std::optional<std::uint64_t> JpegBytesNeeded(std::span<const std::uint8_t> start) {
    if (start.size() < 2)
        return std::nullopt;
    if (start[0] != 0xFF || start[1] != 0xD8)
        return start.size();
    // Marker segments, as libjpeg walks them: bytes other than FF before a
    // marker are skipped, so are fill bytes FF.
    std::size_t at = 2;
    for (;;) {
        while (at < start.size() && start[at] != 0xFF)
            ++at;
        while (at < start.size() && start[at] == 0xFF)
            ++at;
        if (at >= start.size())
            return start.size() >= kJpegHeaderSearch ? std::optional(start.size()) : std::nullopt;
        const std::uint8_t marker = start[at++];
        if (IsFrameHeader(marker))
            return NeedFromFrame(start, at);
        if (marker == 0xD9 || marker == 0xDA)
            return at;
        if (marker == 0 || IsStandalone(marker))
            continue;
        if (at + 2 > start.size())
            return std::nullopt;
        at += BigEndian16(start, at);
    }
}

JpegSize ReadJpegHeader(std::span<const std::uint8_t> bytes) {
    JpegSize size;
    if (!bytes.empty())
        Check(kalvir_jpeg_read_header(bytes.data(), bytes.size(), &size.width, &size.height));
    return size;
}

Dib DecodeJpeg(std::span<const std::uint8_t> bytes, std::uint64_t maxPixels) {
    DecodeTarget target;
    (void)Decode(bytes, maxPixels, target);
    return std::move(target.picture);
}

std::optional<Dib> DecodeJpeg(std::span<const std::uint8_t> bytes, JpegDecodeProgress& progress) {
    DecodeTarget target{Dib(), &progress};
    if (!Decode(bytes, kMaxPicturePixels, target))
        return std::nullopt;
    return std::move(target.picture);
}

std::vector<std::uint8_t> EncodeJpeg(const Dib& picture) {
    const Dib bgr = picture.ToBgr24();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int result = kalvir_jpeg_encode(
        bgr.Empty() ? nullptr : bgr.Row(0), static_cast<unsigned>(bgr.Width()),
        static_cast<unsigned>(bgr.Height()), bgr.Stride(), kJpegSaveQuality, &out, &size);
    const std::unique_ptr<unsigned char, decltype(&std::free)> owned(out, &std::free);
    Check(result);
    return {out, out + size};
}
