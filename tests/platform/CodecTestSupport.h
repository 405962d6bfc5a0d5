// Helpers shared by the picture codec tests: test files, the message of an
// expected exception, and comparison of pictures pixel by pixel.
#pragma once

#include "platform/core/Dib.h"
#include "platform/core/FileBytes.h"
#include "support/MessageOf.h"
#include "support/TempFolder.h"

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <stdlib.h>

namespace codec_test {

inline std::string TestPath(const std::string& relative) {
    return std::string(KALVIR_TESTDATA) + "/" + relative;
}

inline std::vector<std::uint8_t> TestFile(const std::string& relative) {
    return ReadFileBytes(TestPath(relative));
}

using support::TempFolder;

// A binary PPM (P6, maxval 255) as a 24-bit picture.
inline Dib ReadPpm(const std::string& relative) {
    const std::vector<std::uint8_t> bytes = TestFile(relative);
    std::istringstream header(std::string(bytes.begin(), bytes.end()));
    std::string magic;
    int width = 0, height = 0, maxval = 0;
    header >> magic >> width >> height >> maxval;
    const auto at = static_cast<std::size_t>(header.tellg()) + 1; // one blank after maxval
    Dib picture(width, height, 24);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* rgb = &bytes.at(at + (static_cast<std::size_t>(y) * width + x) * 3);
            std::uint8_t* bgr = picture.Row(y) + x * 3;
            bgr[0] = rgb[2], bgr[1] = rgb[1], bgr[2] = rgb[0];
        }
    }
    return picture;
}

// "" when both pictures show the same pixels (as 24-bit colour), else where they first differ.
inline std::string PixelDifference(const Dib& a, const Dib& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return "size " + std::to_string(a.Width()) + "x" + std::to_string(a.Height()) + " vs " +
               std::to_string(b.Width()) + "x" + std::to_string(b.Height());
    const Dib p = a.ToBgr24(), q = b.ToBgr24();
    for (int y = 0; y < p.Height(); ++y) {
        for (int x = 0; x < p.Width() * 3; ++x) {
            if (p.Row(y)[x] != q.Row(y)[x])
                return "pixel (" + std::to_string(x / 3) + ", " + std::to_string(y) + ") channel " +
                       std::to_string(x % 3) + ": " + std::to_string(p.Row(y)[x]) + " vs " +
                       std::to_string(q.Row(y)[x]);
        }
    }
    return "";
}

} // namespace codec_test
