#include "JpegCodec.h"

#include "Exceptions.h"
#include "JpegLib.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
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

// Called from libjpeg's frames: must not throw.
unsigned char* AllocateRows(void* context, unsigned width, unsigned height,
                            std::size_t* stride) noexcept {
    try {
        Dib& picture = *static_cast<Dib*>(context);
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

} // namespace

JpegSize ReadJpegHeader(std::span<const std::uint8_t> bytes) {
    JpegSize size;
    if (!bytes.empty())
        Check(kalvir_jpeg_read_header(bytes.data(), bytes.size(), &size.width, &size.height));
    return size;
}

Dib DecodeJpeg(std::span<const std::uint8_t> bytes, std::uint64_t maxPixels) {
    Dib picture;
    if (bytes.empty())
        return picture;
    Check(kalvir_jpeg_decode(bytes.data(), bytes.size(), kMaxPictureSide,
                             std::min(maxPixels, kMaxPicturePixels), kMaxJpegScans, AllocateRows,
                             &picture));
    SwapRedAndBlue(picture);
    return picture;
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
