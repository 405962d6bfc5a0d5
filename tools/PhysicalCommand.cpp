#include "PhysicalCommand.h"

#include "SynthOutput.h"

#include "simulation/physical/Detector.h"
#include "simulation/physical/FrameWcs.h"
#include "simulation/physical/StarTruth.h"

#include "platform/core/BmpWriter.h"
#include "platform/core/Exceptions.h"
#include "platform/core/FileBytes.h"
#include "platform/core/JpegCodec.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

FitsCard SeedCard(const char* keyword, uint64_t seed, const char* comment) {
    if (seed <= static_cast<uint64_t>(INT64_MAX))
        return {keyword, static_cast<int64_t>(seed), comment};
    return {keyword, std::to_string(seed), comment};
}

double BackgroundElectrons(const PhysicalPlan& plan) {
    return plan.optics.skyElectrons + plan.optics.darkElectrons;
}

// The FITS file is written band by band as the bands are made, so the frame
// is never held whole beside its file.
template <FramePixel Pixel>
std::vector<uint8_t> FitsFrame(const SynthOptions& options, const PhysicalPlan& plan) {
    const ImageSize size = plan.optics.size;
    FitsBandWriter<Pixel> writer(size.width, size.height, PhysicalFitsCards(options, plan));
    ExposePhysical<Pixel>(plan, options.physical.settings, options.physical.threads,
                          [&](const FrameBand<Pixel>& band) { writer.Write(band); });
    return writer.Finish();
}

// The world coordinates: the scale along each axis (CDELT) for a frame with
// north up, a CD matrix for a turned one, and the SIP polynomials of a
// distortion (Shupe et al. 2005), whose third-order terms are all it has.
std::vector<FitsCard> WcsCards(const PhysicalSettings& s, const FrameWcs& wcs) {
    const bool sip = wcs.sip != 0;
    std::vector<FitsCard> cards = {
        {"WCSAXES", int64_t{2}, "world coordinate axes"},
        {"CTYPE1", std::string(sip ? "RA---TAN-SIP" : "RA---TAN"),
         sip ? "gnomonic projection, SIP distortion" : "gnomonic projection"},
        {"CTYPE2", std::string(sip ? "DEC--TAN-SIP" : "DEC--TAN"),
         sip ? "gnomonic projection, SIP distortion" : "gnomonic projection"},
        {"CRPIX1", wcs.crpix1, "reference pixel: the frame's centre"},
        {"CRPIX2", wcs.crpix2, "reference pixel: the frame's centre"},
        {"CRVAL1", wcs.crval1, "[deg] RA at the reference pixel"},
        {"CRVAL2", wcs.crval2, "[deg] Dec at the reference pixel"},
    };
    if (s.rotation == 0) {
        cards.push_back({"CDELT1", wcs.cd[0][0], "[deg/pixel] east to the left"});
        cards.push_back({"CDELT2", wcs.cd[1][1], "[deg/pixel] north up"});
    } else {
        cards.push_back({"CD1_1", wcs.cd[0][0], "[deg/pixel] d RA / d x"});
        cards.push_back({"CD1_2", wcs.cd[0][1], "[deg/pixel] d RA / d y"});
        cards.push_back({"CD2_1", wcs.cd[1][0], "[deg/pixel] d Dec / d x"});
        cards.push_back({"CD2_2", wcs.cd[1][1], "[deg/pixel] d Dec / d y"});
        cards.push_back({"ROTATION", s.rotation, "[deg] position angle of +y, N through E"});
    }
    cards.push_back({"CUNIT1", std::string("deg"), ""});
    cards.push_back({"CUNIT2", std::string("deg"), ""});
    cards.push_back({"RADESYS", std::string("ICRS"), ""});
    if (sip) {
        cards.push_back({"A_ORDER", int64_t{3}, "SIP polynomial order, x"});
        cards.push_back({"A_3_0", wcs.sip, "[pixel^-2] radial distortion"});
        cards.push_back({"A_1_2", wcs.sip, "[pixel^-2] radial distortion"});
        cards.push_back({"B_ORDER", int64_t{3}, "SIP polynomial order, y"});
        cards.push_back({"B_2_1", wcs.sip, "[pixel^-2] radial distortion"});
        cards.push_back({"B_0_3", wcs.sip, "[pixel^-2] radial distortion"});
        cards.push_back({"DISTORT", s.distortion, "radial distortion at the corners"});
    }
    return cards;
}

} // namespace

template <FramePixel Pixel>
std::vector<Pixel> PhysicalFrame(const SynthOptions& options, const PhysicalPlan& plan) {
    const ImageSize size = plan.optics.size;
    std::vector<Pixel> frame(static_cast<size_t>(size.width) * size.height);
    ExposePhysical<Pixel>(plan, options.physical.settings, options.physical.threads,
                          [&](const FrameBand<Pixel>& band) {
                              std::copy(band.pixels.begin(), band.pixels.end(),
                                        frame.begin() +
                                            static_cast<ptrdiff_t>(band.firstRow - 1) * size.width);
                          });
    return frame;
}
template std::vector<uint16_t> PhysicalFrame(const SynthOptions&, const PhysicalPlan&);
template std::vector<float> PhysicalFrame(const SynthOptions&, const PhysicalPlan&);

std::vector<uint8_t> PhysicalPictureBytes(const SynthOptions& options, const PhysicalPlan& plan) {
    if (options.format == PictureFormat::Fits)
        return options.physical.noiseless ? FitsFrame<float>(options, plan)
                                          : FitsFrame<uint16_t>(options, plan);
    // The preview needs the whole frame.
    const Dib preview = BgrBitmapOf(
        PhysicalPreview(options.physical.settings, plan, PhysicalFrame<uint16_t>(options, plan)));
    return options.format == PictureFormat::Bmp ? EncodeBmp(preview) : EncodeJpeg(preview);
}

std::vector<FitsCard> PhysicalFitsCards(const SynthOptions& options, const PhysicalPlan& plan) {
    const PhysicalSettings& s = options.physical.settings;
    const PhysicalOptics& o = plan.optics;
    const bool electrons = options.physical.noiseless;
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
    };
    return Joined(std::move(exposure),
                  {CameraCards(o.binning, o.pixelSize, o.focalLength, o.aperture),
                   frame,
                   WcsCards(s, FrameWcs(o, s)),
                   {{"MODEL", std::string("physical"), "kalvir-synth model"}},
                   ProgramCards()});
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
    const std::vector<StarTruth> truths = StarTruths(plan);
    const double radius = SnrApertureRadius(o);
    const double aperturePixels = std::numbers::pi * radius * radius;
    const double enclosed = MoffatEnclosed(o, radius);
    const double background = BackgroundElectrons(plan);
    const double outputTop = OutputTopElectrons(settings);
    const bool catalog = plan.fromCatalog;
    char line[320];
    std::snprintf(line, sizeof line,
                  "id,x,y,mag,electrons,peak_electrons,fwhm_px,snr_r%.3fpx,saturates,"
                  "electrons_in_frame,edge,ra,dec%s\n",
                  radius, catalog ? ",catalog_row" : "");
    std::string text = line;
    for (size_t i = 0; i < plan.stars.size(); ++i) {
        const PhysicalStar& star = plan.stars[i];
        const StarTruth& truth = truths[i];
        const double top = truth.peak + background;
        const bool saturates = top >= outputTop || top / settings.gain + settings.bias >= 65535;
        const double snr = CcdSignalToNoise(o, settings, star.electrons * enclosed, aperturePixels);
        std::snprintf(line, sizeof line,
                      "%zu,%.4f,%.4f,%.4f,%.3f,%.3f,%.4f,%.3f,%d,%.3f,%d,%.9f,%.9f", i + 1, star.x,
                      star.y, star.magnitude, star.electrons, truth.peak, o.fwhm, snr,
                      saturates ? 1 : 0, truth.inFrame, truth.cut ? 1 : 0, star.ra, star.dec);
        text += line;
        if (catalog) {
            text += ',';
            text += std::to_string(star.catalogRow);
        }
        text += '\n';
    }
    return text;
}

// The --catalog file's stars. A file that cannot be read fails as any
// unreadable input does; one too large or with a bad row is refused.
std::vector<CatalogStar> ReadCatalog(const PhysicalChoices& physical) {
    if (FileSource(physical.catalog).Size() > kMaxCatalogBytes)
        throw UsageError(physical.catalog + " is larger than " +
                         std::to_string(kMaxCatalogBytes >> 20) + " MiB");
    const std::vector<uint8_t> bytes = ReadFileBytes(physical.catalog);
    return RefusingBadSettings([&] {
        return ParseStarCatalog(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
            physical.catalogMagnitude, physical.catalog);
    });
}

PhysicalPlan PlanPhysicalModel(const SynthOptions& options) {
    const PhysicalChoices& physical = options.physical;
    if (physical.catalog.empty())
        return RefusingBadSettings(
            [&] { return PlanPhysical(options.texts, options.binningFactor, physical.settings); });
    const std::vector<CatalogStar> catalog = ReadCatalog(physical);
    PhysicalPlan plan = RefusingBadSettings([&] {
        return PlanPhysical(options.texts, options.binningFactor, physical.settings, &catalog);
    });
    if (plan.stars.empty())
        std::fprintf(stderr, "kalvir-synth: warning: no star of %s falls on the frame\n",
                     physical.catalog.c_str());
    return plan;
}

void RunPhysicalModel(const SynthOptions& options) {
    const PhysicalPlan plan = PlanPhysicalModel(options);
    const std::vector<uint8_t> picture = PhysicalPictureBytes(options, plan);
    const std::string stars =
        options.starsCsv.empty() ? "" : PhysicalStarCsv(options.physical.settings, plan);
    WriteFileReplacing(options.output, picture);
    WriteStarList(options, stars);
}
