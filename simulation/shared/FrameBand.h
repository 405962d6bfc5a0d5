// Whole rows of a frame of one pixel type, in the frame's one row order from
// the model to the file: FITS order, row 1 at the bottom. A writer of one
// pixel type takes bands of that type only, so a frame of counts cannot be
// written as electrons or the other way round.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

// The pixels a frame can hold: counts of a 16-bit converter, or electrons.
template <typename Pixel>
concept FramePixel = std::same_as<Pixel, uint16_t> || std::same_as<Pixel, float>;

template <FramePixel Pixel> struct FrameBand {
    int32_t width = 0;
    int32_t firstRow = 1;          // the FITS row of the band's first row, from 1 at the bottom
    int32_t rows = 0;              // whole rows upward from firstRow
    std::span<const Pixel> pixels; // rows x width, the band's first row first

    [[nodiscard]] std::span<const Pixel> Row(int32_t r) const {
        return pixels.subspan(static_cast<size_t>(r) * static_cast<size_t>(width),
                              static_cast<size_t>(width));
    }
};

// Receives the bands of a frame.
template <FramePixel Pixel> using FrameBandSink = std::function<void(const FrameBand<Pixel>&)>;
