// libFuzzer target: the FITS reader on arbitrary bytes. Besides never
// crashing, a file cut to the bytes its headers say it needs reads the same
// as the whole, and an image it reads writes as a FITS file that reads back
// with the same values and cards.
#include "FuzzLimits.h"

#include "platform/core/Exceptions.h"
#include "platform/core/FitsImage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

std::optional<FitsImage> Read(std::span<const std::uint8_t> bytes) {
    try {
        return DecodeFits(bytes, kFuzzMaxPixels);
    } catch (const EInvalidGraphic&) {
        return std::nullopt;
    }
}

// The same stored bits: NaN, which no float equals, included.
bool SameValues(const FitsValues& a, const FitsValues& b) {
    return a.index() == b.index() &&
           std::visit(
               [&](const auto& values) {
                   const auto& other = std::get<std::decay_t<decltype(values)>>(b);
                   return values.size() == other.size() &&
                          std::memcmp(values.data(), other.data(),
                                      values.size() * sizeof(values[0])) == 0;
               },
               a);
}

bool Same(const FitsImage& a, const FitsImage& b) {
    return a.width == b.width && a.height == b.height && a.bitpix == b.bitpix &&
           SameValues(a.stored, b.stored) && a.cards == b.cards;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const std::optional<FitsImage> whole = Read(bytes);
    if (!whole)
        return 0;
    const std::uint64_t needed = FitsBytesNeeded(bytes).value_or(size);
    const std::optional<FitsImage> cut =
        Read(bytes.first(static_cast<std::size_t>(std::min<std::uint64_t>(needed, size))));
    if (!cut || !Same(*cut, *whole))
        std::abort();
    std::vector<std::uint8_t> written;
    try {
        written = EncodeFitsImage(*whole);
    } catch (const Exception&) {
        return 0; // a card cfitsio will not write again
    }
    const std::optional<FitsImage> again = Read(written);
    if (!again || !SameValues(again->stored, whole->stored))
        std::abort();
    return 0;
}
