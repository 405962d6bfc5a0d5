// The physical camera model's inputs and what follows from them: the photon
// rate of a star from its V magnitude, the sky and the dark current per
// pixel, the pixel scale, and the point spread function's width and shape.
// Units are in the names' comments; this folder's README.md gives each
// formula with its source.
#pragma once

#include "simulation/shared/ImageSize.h"

#include <cstdint>

// What a frame is taken of: a bias has no exposure and no light, a dark no
// light, a flat a uniform illumination, a light the sky and its stars.
enum class FrameKind { Bias, Dark, Flat, Light };

// The camera's own signatures, fixed by its seed (CameraChip.h). Off: the
// perfect chip, flat response and no structure.
struct ChipSettings {
    bool on = false;
    uint64_t seed = 0;          // --camera-seed
    double prnu = 0.01;         // pixel response non-uniformity, RMS fraction
    double vignetting = 0.1;    // fraction of the light lost at the frame's corners
    double hotFraction = 0.002; // fraction of pixels in the warm and hot tail of the dark current
    int32_t badColumns = 2;     // dead or hot columns
    double biasColumns = 1.5;   // ADU RMS of the column-to-column bias structure
    double biasGradient = 3;    // ADU from the bottom row's bias to the top row's
};

// Events per square centimetre per second at sea level: about one muon per
// square centimetre per minute through a horizontal surface.
inline constexpr double kSeaLevelCosmicRate = 1.0 / 60;

// Everything the physical model reads, with the defaults of kalvir-synth.
struct PhysicalSettings {
    // Camera.
    double quantumEfficiency = 0.6; // electrons per photon, over the V band
    double gain = 1.5;              // electrons per ADU
    double readNoise = 8;           // electrons RMS per read-out pixel
    double darkCurrent = 0.02;      // electrons per second per camera pixel
    double bias = 1000;             // ADU
    double fullWell = 90000;        // electrons per read-out pixel
    bool bleed = true;              // charge above the full well spills along the column
    // Optics and atmosphere (aperture, focal length, seeing and the pixel size
    // are the texts -D -F -S -P of SimulationTexts).
    double opticsFwhm = 0;     // seconds of arc: the optics' own blur beyond diffraction
    double obstruction = 0;    // central obstruction, fraction of the aperture's diameter
    double throughput = 0.8;   // fraction of the photons the optics pass
    double skyBrightness = 21; // V magnitudes per square second of arc
    // Exposure and stars.
    double exposure = 60;   // seconds
    double brightLimit = 8; // V magnitude of the brightest star drawn
    double faintLimit = 18; // V magnitude of the faintest star drawn
    double slope = 0.3;     // d log10 N / d m of the luminosity function
    double density = 2000;  // stars per square degree between the limits
    uint64_t seed = 1;      // the star field
    uint64_t noiseSeed = 1; // the noise of one exposure of it
    double centerRa = 0;    // degrees, the frame's centre
    double centerDec = 0;   // degrees
    double rotation = 0;    // degrees: position angle of the frame's +y axis, north through east
    double distortion = 0; // radial: a corner star's displacement over its distance from the centre
    // The frame and the chip.
    FrameKind frame = FrameKind::Light;
    double flatLevel = 20000;                // electrons per pixel of a flat before the response
    double cosmicRate = kSeaLevelCosmicRate; // events per cm^2 per s, darks and lights
    ChipSettings camera;
};

// Whether the frame's kind receives cosmic rays: darks and lights do, a bias
// (no exposure) and a flat (short, its rays lost in the combine) do not.
[[nodiscard]] inline bool TakesCosmicRays(FrameKind kind) {
    return kind == FrameKind::Dark || kind == FrameKind::Light;
}

// Photons per second per square centimetre above the atmosphere from a star
// of V = 0 over the V band: f_lambda = 3.631e-9 erg s^-1 cm^-2 A^-1 divided by
// the energy of a 550 nm photon, times an 88 nm band.
inline constexpr double kPhotonsV0 = 3.631e-9 / (6.62607015e-27 * 2.99792458e10 / 5.5e-5) * 880;

// The Moffat exponent of atmospheric seeing (Trujillo et al. 2001).
inline constexpr double kMoffatBeta = 4.765;

// What the settings give for one frame, in image (binned) pixels.
struct PhysicalOptics {
    ImageSize size;
    int32_t binning = 1;
    double pixelSize = 0;       // micrometres, binned
    double aperture = 0;        // millimetres
    double focalLength = 0;     // millimetres
    double seeing = 0;          // seconds of arc FWHM
    double pixelScale = 0;      // seconds of arc per image pixel
    double diffractionFwhm = 0; // seconds of arc: 1.03 lambda / D at 550 nm
    double fwhm = 0;            // image pixels: seeing, diffraction and optics in quadrature
    double moffatAlpha = 0;     // image pixels
    double electronsV0 = 0;     // electrons per second from a star of V = 0
    double skyElectrons = 0;    // per image pixel over the exposure
    double darkElectrons = 0;   // per image pixel over the exposure
    double areaSquareDegrees = 0;
};

// The texts -P -D -F -S must hold positive numbers; raises Exception naming
// the first that does not, or a PSF outside kMinFwhm..kMaxFwhm image pixels.
[[nodiscard]] PhysicalOptics DeriveOptics(ImageSize size, int32_t binning,
                                          const SimulationTexts& texts,
                                          const PhysicalSettings& settings);

inline constexpr double kMinFwhm = 0.05;
inline constexpr double kMaxFwhm = 50;

// The Moffat profile's alpha for a FWHM, both in image pixels:
// FWHM = 2 alpha sqrt(2^(1/beta) - 1).
[[nodiscard]] double MoffatAlpha(double fwhm);

// Electrons a star of V magnitude `magnitude` gives over the exposure.
[[nodiscard]] double StarElectrons(const PhysicalOptics& optics, const PhysicalSettings& settings,
                                   double magnitude);

// The fraction of a Moffat profile's light within `radius` image pixels of its
// centre: 1 - (1 + r^2 / alpha^2)^(1 - beta).
[[nodiscard]] double MoffatEnclosed(const PhysicalOptics& optics, double radius);

// Below this FWHM in image pixels the stars are under-sampled: most of a
// star's light falls in one or two pixels.
inline constexpr double kUnderSampledFwhm = 1.5;

// The aperture radius, in image pixels, of the signal-to-noise ratio the star
// list states: 1.5 FWHM.
[[nodiscard]] inline double SnrApertureRadius(const PhysicalOptics& optics) {
    return 1.5 * optics.fwhm;
}

// The CCD equation (Howell 2006, eq. 4.4, with the sky known exactly):
// S / sqrt(S + n (sky + dark + RN^2 + (gain sigma_q)^2)) for S electrons of
// the star in an aperture of n pixels, sigma_q^2 = 1/12 the rounding to ADU.
[[nodiscard]] double CcdSignalToNoise(const PhysicalOptics& optics,
                                      const PhysicalSettings& settings, double starElectrons,
                                      double pixels);
