#include "PhysicalCommand.h"

#include "OrderedPieces.h"
#include "SynthOutput.h"

#include "simulation/physical/Detector.h"

#include "platform/core/BmpWriter.h"
#include "platform/core/Exceptions.h"
#include "platform/core/FileBytes.h"
#include "platform/core/JpegCodec.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <thread>

namespace {

FitsCard SeedCard(const char* keyword, uint64_t seed, const char* comment) {
    if (seed <= static_cast<uint64_t>(INT64_MAX))
        return {keyword, static_cast<int64_t>(seed), comment};
    return {keyword, std::to_string(seed), comment};
}

double BackgroundElectrons(const PhysicalPlan& plan) {
    return plan.optics.skyElectrons + plan.optics.darkElectrons;
}

// The FITS file is written while its bands are made: the bands are encoded
// on the threads that make them and handed to the file in row order, so
// neither the frame nor its file is ever held whole. The header is made here
// (loading cfitsio) while the first bands are being made.
template <FramePixel Pixel>
void WriteFitsFrame(const SynthOptions& options, const PhysicalPlan& plan) {
    const ImageSize size = plan.optics.size;
    const int32_t bands = (size.height + kBandRows - 1) / kBandRows;
    OrderedPieces pieces(bands, 8);
    std::thread maker([&] {
        try {
            ExposePhysical<Pixel>(plan, options.physical.settings, options.physical.threads,
                                  [&](const FrameBand<Pixel>& band) {
                                      std::vector<uint8_t> bytes = pieces.Spare();
                                      FitsBandEncoder<Pixel>::Encode(band, bytes);
                                      pieces.Put((band.firstRow - 1) / kBandRows, std::move(bytes));
                                  });
        } catch (...) {
            pieces.Fail(std::current_exception());
        }
    });
    int32_t taken = -1; // the header, the bands, the padding
    try {
        const FitsBandEncoder<Pixel> encoder(size.width, size.height,
                                             PhysicalFitsCards(options, plan));
        WriteFileReplacingByPieces(options.output, [&]() -> std::span<const uint8_t> {
            ++taken;
            if (taken == 0)
                return encoder.Header();
            if (taken <= bands)
                return pieces.Take();
            return taken == bands + 1 ? encoder.Padding() : std::span<const uint8_t>();
        });
    } catch (...) {
        pieces.Cancel();
        maker.join();
        throw;
    }
    maker.join();
}

} // namespace

void WritePhysicalPicture(const SynthOptions& options, const PhysicalPlan& plan) {
    if (options.format == PictureFormat::Fits) {
        if (options.physical.noiseless)
            WriteFitsFrame<float>(options, plan);
        else
            WriteFitsFrame<uint16_t>(options, plan);
        return;
    }
    WriteFileReplacing(options.output, PreviewBytes(options, plan));
}

std::vector<uint8_t> PreviewBytes(const SynthOptions& options, const PhysicalPlan& plan) {
    // The preview needs the whole frame.
    const ImageSize size = plan.optics.size;
    std::vector<uint16_t> counts(static_cast<size_t>(size.width) * size.height);
    ExposePhysical<uint16_t>(
        plan, options.physical.settings, options.physical.threads,
        [&](const FrameBand<uint16_t>& band) {
            std::copy(band.pixels.begin(), band.pixels.end(),
                      counts.begin() + static_cast<ptrdiff_t>(band.firstRow - 1) * size.width);
        });
    const Dib preview = BgrBitmapOf(PhysicalPreview(options.physical.settings, plan, counts));
    return options.format == PictureFormat::Bmp ? EncodeBmp(preview) : EncodeJpeg(preview);
}

std::vector<FitsCard> PhysicalFitsCards(const SynthOptions& options, const PhysicalPlan& plan) {
    const PhysicalSettings& s = options.physical.settings;
    const PhysicalOptics& o = plan.optics;
    const bool electrons = options.physical.noiseless;
    const double degrees = o.pixelScale / 3600;
    std::vector<FitsCard> exposure = {
        {"BUNIT", std::string(electrons ? "electron" : "ADU"),
         electrons ? "expected electrons, no noise" : "counts of the converter"},
        {"EXPTIME", s.exposure, "[s] exposure time"},
        {"GAIN", s.gain, "[e-/ADU] gain"},
        {"RDNOISE", s.readNoise, "[e-] read noise"},
        {"DARKCUR", s.darkCurrent, "[e-/s] dark current per camera pixel"},
        {"BIASLEV", s.bias, "[ADU] bias level"},
        {"FULLWELL", s.fullWell, "[e-] full well of a read-out pixel"},
        {"SATURATE", electrons ? s.fullWell : SaturationLevel(s),
         electrons ? "[e-] full well" : "[ADU] saturation level"},
        {"QE", s.quantumEfficiency, "quantum efficiency over the V band"},
        {"THRUPUT", s.throughput, "throughput of the optics"},
        {"OBSTRUCT", s.obstruction, "central obstruction, fraction of the aperture"},
    };
    std::vector<FitsCard> frame = {
        {"SEEING", o.seeing, "[arcsec] seeing FWHM"},
        {"OPTFWHM", s.opticsFwhm, "[arcsec] FWHM of the optics' own blur"},
        {"SKYMAG", s.skyBrightness, "[mag/arcsec2] V sky brightness"},
        {"PIXSCALE", o.pixelScale, "[arcsec/pixel] pixel scale"},
        {"FWHM", o.fwhm, "[pixel] FWHM of the Moffat PSF"},
        {"MOFFBETA", kMoffatBeta, "Moffat exponent of the PSF"},
        {"MAGZPT", 2.5 * std::log10(o.electronsV0 / s.gain), "V giving 1 ADU/s"},
        {"SKYLEVEL", o.skyElectrons, "[e-] sky per pixel over the exposure"},
        {"MAGBRGHT", s.brightLimit, "brightest star drawn, V"},
        {"MAGFAINT", s.faintLimit, "faintest star drawn, V"},
        {"NSTARS", static_cast<int64_t>(plan.stars.size()), "stars drawn"},
        SeedCard("SEED", s.seed, "star field seed"),
        SeedCard("NOISSEED", s.noiseSeed, "noise seed"),
        {"WCSAXES", int64_t{2}, "world coordinate axes"},
        {"CTYPE1", std::string("RA---TAN"), "gnomonic projection"},
        {"CTYPE2", std::string("DEC--TAN"), "gnomonic projection"},
        {"CRPIX1", (o.size.width + 1) / 2.0, "reference pixel: the frame's centre"},
        {"CRPIX2", (o.size.height + 1) / 2.0, "reference pixel: the frame's centre"},
        {"CRVAL1", s.centerRa, "[deg] RA at the reference pixel"},
        {"CRVAL2", s.centerDec, "[deg] Dec at the reference pixel"},
        {"CDELT1", -degrees, "[deg/pixel] east to the left"},
        {"CDELT2", degrees, "[deg/pixel] north up"},
        {"CUNIT1", std::string("deg"), ""},
        {"CUNIT2", std::string("deg"), ""},
        {"RADESYS", std::string("ICRS"), ""},
        {"MODEL", std::string("physical"), "kalvir-synth model"},
    };
    return Joined(
        std::move(exposure),
        {CameraCards(o.binning, o.pixelSize, o.focalLength, o.aperture), frame, ProgramCards()});
}

GreyPicture PhysicalPreview(const PhysicalSettings& settings, const PhysicalPlan& plan,
                            std::span<const uint16_t> counts) {
    const double background = BackgroundElectrons(plan);
    const double sigma = std::max(
        std::sqrt(background + settings.readNoise * settings.readNoise) / settings.gain, 1.0);
    const double black = settings.bias + background / settings.gain - 2 * sigma;
    const double top = std::asinh(std::max(SaturationLevel(settings) - black, 1.0) / sigma);
    GreyPicture picture;
    picture.width = plan.optics.size.width;
    picture.height = plan.optics.size.height;
    const auto width = static_cast<size_t>(picture.width);
    picture.pixels.resize(width * static_cast<size_t>(picture.height));
    // The frame's rows run from the bottom, the picture's from the top.
    for (int32_t y = 0; y < picture.height; ++y) {
        const uint16_t* row = counts.data() + static_cast<size_t>(picture.height - 1 - y) * width;
        uint8_t* out = picture.pixels.data() + static_cast<size_t>(y) * width;
        for (size_t x = 0; x < width; ++x) {
            const double level = 255 * std::asinh(std::max(row[x] - black, 0.0) / sigma) / top;
            out[x] = static_cast<uint8_t>(std::clamp(std::floor(level + 0.5), 0.0, 255.0));
        }
    }
    return picture;
}

std::string PhysicalStarCsv(const PhysicalSettings& settings, const PhysicalPlan& plan) {
    const PhysicalOptics& o = plan.optics;
    const std::vector<double> peaks = StarPeaks(plan);
    const double radius = SnrApertureRadius(o);
    const double aperturePixels = std::numbers::pi * radius * radius;
    const double enclosed = MoffatEnclosed(o, radius);
    const double background = BackgroundElectrons(plan);
    char line[256];
    std::snprintf(line, sizeof line,
                  "id,x,y,mag,electrons,peak_electrons,fwhm_px,snr_r%.3fpx,saturates\n", radius);
    std::string text = line;
    for (size_t i = 0; i < plan.stars.size(); ++i) {
        const PhysicalStar& star = plan.stars[i];
        const double top = peaks[i] + background;
        const bool saturates =
            top >= settings.fullWell || top / settings.gain + settings.bias >= 65535;
        const double snr = CcdSignalToNoise(o, settings, star.electrons * enclosed, aperturePixels);
        std::snprintf(line, sizeof line, "%zu,%.4f,%.4f,%.4f,%.3f,%.3f,%.4f,%.3f,%d\n", i + 1,
                      star.x, star.y, star.magnitude, star.electrons, peaks[i], o.fwhm, snr,
                      saturates ? 1 : 0);
        text += line;
    }
    return text;
}

PhysicalPlan PlanPhysicalModel(const SynthOptions& options) {
    return RefusingBadSettings([&] {
        return PlanPhysical(options.texts, options.binningFactor, options.physical.settings);
    });
}

void RunPhysicalModel(const SynthOptions& options) {
    const PhysicalPlan plan = PlanPhysicalModel(options);
    if (!options.physical.quiet && plan.optics.fwhm < kUnderSampledFwhm)
        std::fprintf(stderr,
                     "kalvir-synth: note: the stars are under-sampled, %.3g pixels wide (FWHM, "
                     "below %.3g); --quiet hides this note\n",
                     plan.optics.fwhm, kUnderSampledFwhm);
    const std::string stars =
        options.starsCsv.empty() ? "" : PhysicalStarCsv(options.physical.settings, plan);
    WritePhysicalPicture(options, plan);
    WriteStarList(options, stars);
}
