#include "ExpectedPictures.h"

#include "platform/core/BmpWriter.h"
#include "platform/core/Dib.h"
#include "platform/core/Exceptions.h"
#include "simulation/kalvir/Generator.h"
#include "simulation/kalvir/Synthesis.h"

#include <stdexcept>

namespace e2e {
namespace {

std::string Bytes(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

} // namespace

GreyPicture FirstStarField(const SimulationTexts& texts, int32_t binningFactor) {
    Generator generator = SeededGenerator(1);
    return SynthesiseHere(texts, binningFactor, generator).picture;
}

std::string BmpOf(const GreyPicture& grey) {
    return Bytes(EncodeBmp(BgrBitmapOf(grey)));
}

std::string FlatBmp(int32_t width, int32_t height, Rgb colour) {
    Dib dib(width, height, 24);
    for (int32_t y = 0; y < height; ++y) {
        std::uint8_t* bgr = dib.Row(y);
        for (int32_t x = 0; x < width; ++x, bgr += 3) {
            bgr[0] = colour.blue;
            bgr[1] = colour.green;
            bgr[2] = colour.red;
        }
    }
    return Bytes(EncodeBmp(dib));
}

int DifferingPixels(const ScreenPicture& screen, Rect where, const GreyPicture& grey) {
    if (where.width != grey.width || where.height != grey.height)
        throw std::invalid_argument("the place and the picture differ in size");
    int differing = 0;
    for (int32_t y = 0; y < grey.height; ++y) {
        for (int32_t x = 0; x < grey.width; ++x) {
            const std::uint8_t level = grey.At(x, y);
            if (screen.At(where.x + x, where.y + y) != Rgb{level, level, level})
                ++differing;
        }
    }
    return differing;
}

} // namespace e2e
