#include "PhysicalCommand.h"

#include "FrameSequence.h"
#include "OrderedPieces.h"
#include "SynthOutput.h"
#include "TruthFiles.h"

#include "simulation/physical/Bleeding.h"
#include "simulation/physical/Detector.h"
#include "simulation/physical/FrameWcs.h"
#include "simulation/physical/StarTruth.h"
#include "simulation/shared/Parallel.h"

#include "platform/core/BmpWriter.h"
#include "platform/core/Exceptions.h"
#include "platform/core/FileBytes.h"
#include "platform/core/JpegCodec.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <numbers>
#include <optional>
#include <thread>
#include <utility>

namespace {

std::span<const CosmicHit> CosmicHits(const FrameChip& chip) {
    return chip.cosmic ? std::span<const CosmicHit>(chip.cosmic->hits)
                       : std::span<const CosmicHit>();
}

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
// while the first bands are being made.
template <FramePixel Pixel>
void WriteFitsFrame(const SynthOptions& options, const PhysicalPlan& plan, const FrameChip& chip,
                    const std::string& path) {
    const ImageSize size = plan.optics.size;
    const int32_t bands = (size.height + kBandRows - 1) / kBandRows;
    OrderedPieces pieces(bands, 8);
    std::thread maker([&] {
        try {
            ExposePhysical<Pixel>(
                plan, options.physical.settings, options.physical.threads,
                [&](const FrameBand<Pixel>& band) {
                    std::vector<uint8_t> bytes = pieces.Spare();
                    FitsBandEncoder<Pixel>::Encode(band, bytes);
                    pieces.Put((band.firstRow - 1) / kBandRows, std::move(bytes));
                },
                chip.chip, CosmicHits(chip));
        } catch (...) {
            pieces.Fail(std::current_exception());
        }
    });
    int32_t taken = -1; // the header, the bands, the padding
    try {
        const FitsBandEncoder<Pixel> encoder(size.width, size.height,
                                             PhysicalFitsCards(options, plan, chip));
        WriteFileReplacingByPieces(path, [&]() -> std::span<const uint8_t> {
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

// The FITS file's bytes whole, for the program that shows them: each band
// encoded into its place on the thread that made it.
template <FramePixel Pixel>
std::vector<uint8_t> FitsFrameBytes(const SynthOptions& options, const PhysicalPlan& plan,
                                    const FrameChip& chip, const BandsDone& bandDone) {
    const ImageSize size = plan.optics.size;
    const FitsBandEncoder<Pixel> encoder(size.width, size.height,
                                         PhysicalFitsCards(options, plan, chip));
    const std::span<const uint8_t> header = encoder.Header(), padding = encoder.Padding();
    const size_t data = static_cast<size_t>(size.width) * size.height * sizeof(Pixel);
    std::vector<uint8_t> file(header.size() + data + padding.size());
    std::copy(header.begin(), header.end(), file.begin());
    std::mutex telling; // bandDone hears of one band at a time
    ExposePhysical<Pixel>(
        plan, options.physical.settings, options.physical.threads,
        [&](const FrameBand<Pixel>& band) {
            thread_local std::vector<uint8_t> bytes;
            FitsBandEncoder<Pixel>::Encode(band, bytes);
            std::copy(bytes.begin(), bytes.end(),
                      file.begin() + static_cast<ptrdiff_t>(header.size() +
                                                            static_cast<size_t>(band.firstRow - 1) *
                                                                size.width * sizeof(Pixel)));
            if (bandDone) {
                const std::lock_guard hold(telling);
                bandDone(band.rows);
            }
        },
        chip.chip, CosmicHits(chip));
    return file;
}

const char* ImageType(FrameKind kind) {
    switch (kind) {
    case FrameKind::Bias:
        return "Bias Frame";
    case FrameKind::Dark:
        return "Dark Frame";
    case FrameKind::Flat:
        return "Flat Field";
    case FrameKind::Light:
        break;
    }
    return "Light Frame";
}

// The cards of the frame's kind, its time and what the chip added.
std::vector<FitsCard> FrameCards(const SynthOptions& options, const FrameChip& chip) {
    const PhysicalChoices& c = options.physical;
    const PhysicalSettings& s = c.settings;
    std::vector<FitsCard> cards;
    if (!c.start.empty())
        cards.push_back(
            {"DATE-OBS", DateObs(c.startSeconds, c.frameStart), "UTC start of the exposure"});
    if (s.frame == FrameKind::Flat)
        cards.push_back({"FLATLEVL", s.flatLevel, "[e-] illumination before the response"});
    if (s.camera.on) {
        cards.push_back(SeedCard("CAMSEED", s.camera.seed, "camera seed"));
        cards.push_back({"PRNU", s.camera.prnu, "pixel response non-uniformity, RMS"});
        cards.push_back({"VIGNET", s.camera.vignetting, "light lost at the corners"});
    }
    if (chip.cosmic) {
        cards.push_back({"CRRATE", s.cosmicRate, "[cm-2 s-1] cosmic-ray rate"});
        cards.push_back({"NCOSMIC", chip.cosmic->events, "cosmic-ray events"});
    }
    return cards;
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

// The preview (BMP or JPEG, as the options' format says); it needs the whole frame.
std::vector<uint8_t> PreviewBytes(const SynthOptions& options, const PhysicalPlan& plan,
                                  const FrameChip& chip) {
    const Dib preview = BgrBitmapOf(PhysicalPreview(options.physical.settings, plan,
                                                    PhysicalFrame<uint16_t>(options, plan, chip)));
    return options.format == PictureFormat::Bmp ? EncodeBmp(preview) : EncodeJpeg(preview);
}

} // namespace

template <FramePixel Pixel>
std::vector<Pixel> PhysicalFrame(const SynthOptions& options, const PhysicalPlan& plan,
                                 const FrameChip& chip) {
    const ImageSize size = plan.optics.size;
    std::vector<Pixel> frame(static_cast<size_t>(size.width) * size.height);
    ExposePhysical<Pixel>(
        plan, options.physical.settings, options.physical.threads,
        [&](const FrameBand<Pixel>& band) {
            std::copy(band.pixels.begin(), band.pixels.end(),
                      frame.begin() + static_cast<ptrdiff_t>(band.firstRow - 1) * size.width);
        },
        chip.chip, CosmicHits(chip));
    return frame;
}
template std::vector<uint16_t> PhysicalFrame(const SynthOptions&, const PhysicalPlan&,
                                             const FrameChip&);
template std::vector<float> PhysicalFrame(const SynthOptions&, const PhysicalPlan&,
                                          const FrameChip&);

std::vector<uint8_t> PhysicalPictureBytes(const SynthOptions& options, const PhysicalPlan& plan,
                                          const FrameChip& chip, const BandsDone& bandDone) {
    if (options.format == PictureFormat::Fits)
        return options.physical.noiseless ? FitsFrameBytes<float>(options, plan, chip, bandDone)
                                          : FitsFrameBytes<uint16_t>(options, plan, chip, bandDone);
    return PreviewBytes(options, plan, chip);
}

void WritePhysicalPicture(const SynthOptions& options, const PhysicalPlan& plan,
                          const FrameChip& chip, const std::string& path) {
    if (options.format != PictureFormat::Fits)
        WriteFileReplacing(path, PreviewBytes(options, plan, chip));
    else if (options.physical.noiseless)
        WriteFitsFrame<float>(options, plan, chip, path);
    else
        WriteFitsFrame<uint16_t>(options, plan, chip, path);
}

std::vector<FitsCard> PhysicalFitsCards(const SynthOptions& options, const PhysicalPlan& plan,
                                        const FrameChip& chip) {
    const PhysicalSettings& s = options.physical.settings;
    const PhysicalOptics& o = plan.optics;
    const bool electrons = options.physical.noiseless;
    std::vector<FitsCard> exposure = {
        {"BUNIT", std::string(electrons ? "electron" : "ADU"),
         electrons ? "expected electrons, no noise" : "counts of the converter"},
        {"IMAGETYP", std::string(ImageType(s.frame)), "kind of frame"},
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
    };
    return Joined(std::move(exposure),
                  {CameraCards(o.binning, o.pixelSize, o.focalLength, o.aperture),
                   frame,
                   FrameCards(options, chip),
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

std::string PhysicalStarCsv(const PhysicalSettings& settings, const PhysicalPlan& plan,
                            int32_t threads) {
    const PhysicalOptics& o = plan.optics;
    const std::vector<StarTruth> truths = StarTruths(plan);
    const double radius = SnrApertureRadius(o);
    const double aperturePixels = std::numbers::pi * radius * radius;
    const double enclosed = MoffatEnclosed(o, radius);
    const double background = BackgroundElectrons(plan);
    const double outputTop = OutputTopElectrons(settings);
    const bool catalog = plan.fromCatalog;
    const MoffatPsf psf(o);
    const std::optional<Bleeding> bleeding =
        settings.bleed ? std::optional<Bleeding>(std::in_place, plan, settings, psf,
                                                 threads > 0 ? threads : DefaultWorkers())
                       : std::nullopt;
    char line[320];
    std::snprintf(line, sizeof line,
                  "id,x,y,mag,electrons,peak_electrons,fwhm_px,snr_r%.3fpx,saturates,"
                  "bleeds,electrons_in_frame,edge,ra,dec%s\n",
                  radius, catalog ? ",catalog_row" : "");
    std::string text = line;
    for (size_t i = 0; i < plan.stars.size(); ++i) {
        const PhysicalStar& star = plan.stars[i];
        const StarTruth& truth = truths[i];
        const double top = truth.peak + background;
        const bool saturates = top >= outputTop || top / settings.gain + settings.bias >= 65535;
        const double snr = CcdSignalToNoise(o, settings, star.electrons * enclosed, aperturePixels);
        std::snprintf(line, sizeof line,
                      "%zu,%.4f,%.4f,%.4f,%.3f,%.3f,%.4f,%.3f,%d,%d,%.3f,%d,%.9f,%.9f", i + 1,
                      star.x, star.y, star.magnitude, star.electrons, truth.peak, o.fwhm, snr,
                      saturates ? 1 : 0, bleeding && bleeding->Bleeds(i) ? 1 : 0, truth.inFrame,
                      truth.cut ? 1 : 0, star.ra, star.dec);
        text += line;
        if (catalog) {
            text += ',';
            text += std::to_string(star.catalogRow);
        }
        text += '\n';
    }
    return text;
}

namespace {

// The --catalog file's bytes. A file that cannot be read fails as any
// unreadable input does; one too large is refused.
std::vector<uint8_t> ReadCatalog(const PhysicalChoices& physical) {
    if (FileSource(physical.catalog).Size() > kMaxCatalogBytes)
        throw UsageError(physical.catalog + " is larger than " +
                         std::to_string(kMaxCatalogBytes >> 20) + " MiB");
    return ReadFileBytes(physical.catalog);
}

} // namespace

PhysicalPlan PlanPhysicalModel(const SynthOptions& options) {
    const PhysicalChoices& physical = options.physical;
    if (physical.catalog.empty())
        return RefusingBadSettings(
            [&] { return PlanPhysical(options.texts, options.binningFactor, physical.settings); });
    const std::vector<uint8_t> bytes = ReadCatalog(physical);
    const StarCatalogText catalog{
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
        physical.catalogMagnitude, physical.catalog};
    PhysicalPlan plan = RefusingBadSettings([&] {
        return PlanPhysical(options.texts, options.binningFactor, physical.settings, &catalog);
    });
    if (plan.stars.empty())
        std::fprintf(stderr, "kalvir-synth: warning: no star of %s falls on the frame\n",
                     physical.catalog.c_str());
    return plan;
}

namespace {

void WriteText(const std::string& file, const std::string& text) {
    WriteFileReplacing(file, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// A frame's options and, when it moves, its own plan, refused when its
// trail is too costly. A frame that does not move sees the base plan, which
// was checked when it was made.
std::pair<SynthOptions, std::optional<PhysicalPlan>>
PrepareFrame(const SynthOptions& options, const PhysicalPlan& base, const SequenceFrame& frame) {
    SynthOptions one = FrameOptions(options, base.optics, frame);
    std::optional<PhysicalPlan> plan = FramePlan(base, one, frame);
    if (plan && StampPixels(*plan) > kMaxStampPixels)
        throw UsageError("the trailed stars' images would cover more than 2e9 pixels: a "
                         "slower --drift, or fewer or fainter stars");
    return {std::move(one), std::move(plan)};
}

// The names of one frame's files.
struct FrameFiles {
    std::string picture;
    std::string stars;  // empty: none
    std::string cosmic; // empty: none
};

// A frame ready to expose: its options (those of its place in the
// sequence), its plan and its cosmic rays.
struct FrameParts {
    SynthOptions options;
    std::optional<PhysicalPlan> moved; // no value: the frame sees `base`
    const PhysicalPlan* base;
    std::optional<CosmicRays> rays;

    [[nodiscard]] const PhysicalPlan& Plan() const { return moved ? *moved : *base; }

    [[nodiscard]] FrameChip Chip(const CameraChip* chip) const {
        return {chip, rays ? &*rays : nullptr};
    }
};

FrameParts PartsOf(const SynthOptions& options, const PhysicalPlan& base,
                   const SequenceFrame& frame) {
    auto [one, plan] = PrepareFrame(options, base, frame);
    const PhysicalSettings& s = one.physical.settings;
    std::optional<CosmicRays> rays;
    if (TakesCosmicRays(s.frame) && !one.physical.noiseless)
        rays = DrawCosmicRays((plan ? *plan : base).optics, s.cosmicRate, s.exposure, s.noiseSeed);
    return {std::move(one), std::move(plan), &base, std::move(rays)};
}

std::optional<CameraChip> ChipOf(const PhysicalChoices& c, const PhysicalPlan& base) {
    std::optional<CameraChip> chip;
    if (c.settings.camera.on)
        chip.emplace(base.optics.size, c.settings.camera);
    return chip;
}

// The one frame kalvir-synth makes without --count (--index K: the K-th of
// the sequence): its base plan, its parts, and the camera's chip, made after
// the frame's own refusals. Neither copied nor moved: the parts point at the
// base plan.
struct SingleFrame {
    explicit SingleFrame(const SynthOptions& options)
        : base(PlanPhysicalModel(options)),
          parts(PartsOf(options, base, FrameOfSequence(options, base.optics, options.index))),
          chip(ChipOf(options.physical, base)) {}
    SingleFrame(const SingleFrame&) = delete;
    SingleFrame& operator=(const SingleFrame&) = delete;

    [[nodiscard]] FrameChip Chip() const { return parts.Chip(chip ? &*chip : nullptr); }

    const PhysicalPlan base;
    const FrameParts parts;
    const std::optional<CameraChip> chip;
};

// Writes one frame's files and returns its cosmic-ray events.
int64_t MakeFrame(const SynthOptions& options, const PhysicalPlan& base, const CameraChip* chip,
                  const SequenceFrame& frame, const FrameFiles& files) {
    const FrameParts parts = PartsOf(options, base, frame);
    const std::string stars = files.stars.empty()
                                  ? ""
                                  : PhysicalStarCsv(parts.options.physical.settings, parts.Plan(),
                                                    options.physical.threads);
    WritePhysicalPicture(parts.options, parts.Plan(), parts.Chip(chip), files.picture);
    if (!files.stars.empty())
        WriteText(files.stars, stars);
    if (!files.cosmic.empty())
        WriteFileReplacing(
            files.cosmic, CosmicTruthBytes(parts.Plan().optics, parts.rays.value_or(CosmicRays{})));
    return parts.rays ? parts.rays->events : 0;
}

} // namespace

std::vector<uint8_t> SingleFrameBytes(const SynthOptions& options, const BandsDone& bandDone) {
    const SingleFrame frame(options);
    return PhysicalPictureBytes(frame.parts.options, frame.parts.Plan(), frame.Chip(), bandDone);
}

void RunPhysicalModel(const SynthOptions& options) {
    const PhysicalChoices& c = options.physical;
    const PhysicalPlan base = PlanPhysicalModel(options);
    if (!c.quiet && base.optics.fwhm < kUnderSampledFwhm)
        std::fprintf(stderr,
                     "kalvir-synth: note: the stars are under-sampled, %.3g pixels wide (FWHM, "
                     "below %.3g); --quiet hides this note\n",
                     base.optics.fwhm, kUnderSampledFwhm);
    const int32_t first = c.count > 0 ? 1 : options.index;
    const int32_t last = c.count > 0 ? c.count : options.index;
    std::vector<SequenceFrame> frames;
    for (int32_t k = first; k <= last; ++k) {
        frames.push_back(FrameOfSequence(options, base.optics, k));
        (void)PrepareFrame(options, base, frames.back());
    }
    if (c.count > 0)
        CheckSequenceWritable(options);
    const std::optional<CameraChip> chip = ChipOf(c, base);
    if (!c.cameraTruth.empty())
        WriteFileReplacing(c.cameraTruth, CameraTruthBytes(c.settings, base.optics, *chip));
    const CameraChip* camera = chip ? &*chip : nullptr;
    if (c.count == 0) {
        (void)MakeFrame(options, base, camera, frames.front(),
                        {options.output, options.starsCsv, c.cosmicTruth});
        return;
    }
    std::string manifest = ManifestHeader();
    for (const SequenceFrame& frame : frames) {
        const auto name = [&](const std::string& pattern) {
            return pattern.empty() ? pattern : SequenceFileName(pattern, frame.index);
        };
        const int64_t events =
            MakeFrame(options, base, camera, frame,
                      {name(options.output), name(options.starsCsv), name(c.cosmicTruth)});
        manifest += ManifestRow(name(options.output), FrameOptions(options, base.optics, frame),
                                frame, events);
    }
    WriteText(ManifestFileName(options.output), manifest);
}

void CheckPhysicalFrame(const SynthOptions& options) {
    const PhysicalPlan base = PlanPhysicalModel(options);
    (void)PrepareFrame(options, base, FrameOfSequence(options, base.optics, options.index));
}

PhysicalFrameInMemory MakePhysicalFrame(const SynthOptions& options) {
    const SingleFrame frame(options);
    const FrameParts& parts = frame.parts;
    const FrameChip frameChip = frame.Chip();
    PhysicalFrameInMemory made;
    made.size = parts.Plan().optics.size;
    made.cards = PhysicalFitsCards(parts.options, parts.Plan(), frameChip);
    if (options.physical.noiseless)
        made.electrons = PhysicalFrame<float>(parts.options, parts.Plan(), frameChip);
    else
        made.counts = PhysicalFrame<uint16_t>(parts.options, parts.Plan(), frameChip);
    // A bias, dark or flat shows no star: its list is the header alone.
    PhysicalPlan shown = parts.Plan();
    if (parts.options.physical.settings.frame != FrameKind::Light)
        shown.stars.clear();
    made.stars = PhysicalStarCsv(parts.options.physical.settings, shown, options.physical.threads);
    return made;
}
