// Constants of the BMP file format shared by its reader and writer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bmp {

enum Compression : std::uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3 };

inline constexpr std::size_t kFileHeaderSize = 14;
inline constexpr std::uint32_t kCoreHeaderSize = 12;
inline constexpr std::uint32_t kInfoHeaderSize = 40;
// An information header this long or longer holds the channel masks itself;
// a shorter one is followed by them.
inline constexpr std::uint32_t kHeaderWithMasks = 52;
inline constexpr std::size_t kMasksSize = 12;

} // namespace bmp
