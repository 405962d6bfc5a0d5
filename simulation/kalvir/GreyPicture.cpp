#include "GreyPicture.h"

#include "platform/core/Exceptions.h"

#include <algorithm>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <tmmintrin.h>
#endif

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

constexpr int32_t kBrightest = 225; // above the background: 255 at most
// Rows converted together: one cache line of each column is read at a time.
constexpr int32_t kRowBlock = 16;

// Asks for the whole 2 MiB pages within the bytes to be backed by huge pages
// when first written: a 4000 x 4000 picture then takes a few page faults
// instead of some four thousand, which is a tenth of a bad-seeing synthesis.
// Only advice: where the system declines, the pages are ordinary.
void AdviseHugePages([[maybe_unused]] uint8_t* bytes, [[maybe_unused]] size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t kHugePage = uintptr_t{1} << 21;
    const auto begin = (reinterpret_cast<uintptr_t>(bytes) + kHugePage - 1) & ~(kHugePage - 1);
    const auto end = (reinterpret_cast<uintptr_t>(bytes) + size) & ~(kHugePage - 1);
    if (begin < end)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

} // namespace

GreyPicture MakeGreyPicture(IntensityGrid& grid) {
    grid.Clamp(0, kBrightest);
    GreyPicture picture;
    picture.width = grid.Columns();
    picture.height = grid.Rows();
    try {
        picture.pixels.resize(static_cast<size_t>(picture.width) *
                              static_cast<size_t>(picture.height));
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
    // The grid is stored by columns and the picture by rows: go through the
    // rows in blocks so that each column's values for a block are read together.
    for (int32_t top = 0; top < picture.height; top += kRowBlock) {
        const int32_t bottom = std::min(picture.height, top + kRowBlock);
        for (int32_t x = 0; x < picture.width; ++x) {
            const int32_t* column = grid.Column(x);
            for (int32_t y = top; y < bottom; ++y)
                picture.pixels[static_cast<size_t>(y) * static_cast<size_t>(picture.width) +
                               static_cast<size_t>(x)] =
                    static_cast<uint8_t>(column[y] + kSkyBackground);
        }
    }
    return picture;
}

GreyAccumulator::GreyAccumulator(int32_t width, int32_t height) {
    picture_.width = width;
    picture_.height = height;
    const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height);
    try {
        picture_.pixels.reserve(size); // not yet written, so the advice still counts
        AdviseHugePages(picture_.pixels.data(), size);
        picture_.pixels.assign(size, kSkyBackground);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
}

uint8_t* GreyAccumulator::At(int32_t row, int32_t first) {
    return picture_.pixels.data() + static_cast<size_t>(row) * static_cast<size_t>(picture_.width) +
           static_cast<size_t>(first);
}

void GreyAccumulator::Add(int32_t row, int32_t first, const int32_t* light, int32_t count) {
    uint8_t* dst = At(row, first);
    int32_t i = 0;
#if defined(__SSE2__)
    // Sixteen pixels at a time: the light packed to bytes with saturation
    // (to 32767, then to 255: the values are never negative), then added
    // with saturation at 255.
    const auto* in = reinterpret_cast<const __m128i*>(light);
    for (; i + 16 <= count; i += 16, in += 4) {
        const __m128i bytes =
            _mm_packus_epi16(_mm_packs_epi32(_mm_loadu_si128(in), _mm_loadu_si128(in + 1)),
                             _mm_packs_epi32(_mm_loadu_si128(in + 2), _mm_loadu_si128(in + 3)));
        auto* out = reinterpret_cast<__m128i*>(dst + i);
        _mm_storeu_si128(out, _mm_adds_epu8(_mm_loadu_si128(out), bytes));
    }
#endif
    for (; i < count; ++i) {
        const uint32_t sum = dst[i] + std::min<uint32_t>(static_cast<uint32_t>(light[i]), 255);
        dst[i] = static_cast<uint8_t>(std::min<uint32_t>(sum, 255));
    }
}

void GreyAccumulator::AddLevels(int32_t row, int32_t first, const uint8_t* levels, int32_t count) {
    uint8_t* dst = At(row, first);
    int32_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= count; i += 16) {
        auto* out = reinterpret_cast<__m128i*>(dst + i);
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(levels + i));
        _mm_storeu_si128(out, _mm_adds_epu8(_mm_loadu_si128(out), in));
    }
#endif
    for (; i < count; ++i)
        dst[i] = static_cast<uint8_t>(std::min(dst[i] + levels[i], 255));
}

namespace {

void GreyRowToBgrPlain(const uint8_t* grey, int32_t width, uint8_t* bgr) {
    for (int32_t x = 0; x < width; ++x, bgr += 3)
        bgr[0] = bgr[1] = bgr[2] = grey[x];
}

#if defined(__x86_64__)
// Sixteen pixels at a time: three byte shuffles of the sixteen levels give
// the 48 bytes of blue, green, red.
__attribute__((target("ssse3"))) void GreyRowToBgrShuffled(const uint8_t* grey, int32_t width,
                                                           uint8_t* bgr) {
    const __m128i first = _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
    const __m128i second = _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
    const __m128i third =
        _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
    int32_t x = 0;
    for (; x + 16 <= width; x += 16, bgr += 48) {
        const __m128i levels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(grey + x));
        auto* out = reinterpret_cast<__m128i*>(bgr);
        _mm_storeu_si128(out, _mm_shuffle_epi8(levels, first));
        _mm_storeu_si128(out + 1, _mm_shuffle_epi8(levels, second));
        _mm_storeu_si128(out + 2, _mm_shuffle_epi8(levels, third));
    }
    GreyRowToBgrPlain(grey + x, width - x, bgr);
}
#endif

} // namespace

void GreyRowToBgr(const uint8_t* grey, int32_t width, uint8_t* bgr) {
#if defined(__x86_64__)
    static const bool shuffles = __builtin_cpu_supports("ssse3");
    if (shuffles) {
        GreyRowToBgrShuffled(grey, width, bgr);
        return;
    }
#endif
    GreyRowToBgrPlain(grey, width, bgr);
}

Dib BgrBitmapOf(const GreyPicture& grey) {
    Dib bitmap(grey.width, grey.height, 24);
    for (int32_t y = 0; y < grey.height; ++y)
        GreyRowToBgr(grey.Row(y), grey.width, bitmap.Row(y));
    return bitmap;
}
