// Prints the pixels of one star of one electron as the physical model
// integrates them, for checking against an independent integration
// (check-pixel-integration.py): the stamp's left column, bottom row, width
// and height (FITS pixel numbers), then its rows from the bottom.
//
// Usage: kalvir-psf-stamp FWHM X Y   (FWHM in pixels; X, Y FITS pixel coordinates)
#include "simulation/physical/PhysicalPsf.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: kalvir-psf-stamp FWHM X Y\n", stderr);
        return 2;
    }
    PhysicalOptics optics;
    optics.fwhm = std::strtod(argv[1], nullptr);
    if (!(optics.fwhm >= kMinFwhm && optics.fwhm <= kMaxFwhm)) {
        std::fprintf(stderr, "kalvir-psf-stamp: FWHM from %g to %g pixels\n", kMinFwhm, kMaxFwhm);
        return 2;
    }
    optics.moffatAlpha = MoffatAlpha(optics.fwhm);
    const PhysicalStar star{std::strtod(argv[2], nullptr), std::strtod(argv[3], nullptr), 0, 1};
    StarStamp stamp;
    MoffatPsf(optics).Render(star, stamp);
    std::printf("%d %d %d %d\n", stamp.left, stamp.bottom, stamp.width, stamp.height);
    for (int32_t row = 0; row < stamp.height; ++row)
        for (int32_t column = 0; column < stamp.width; ++column)
            std::printf("%.9g%c", double(stamp.values[size_t(row * stamp.width + column)]),
                        column + 1 == stamp.width ? '\n' : ' ');
    return 0;
}
