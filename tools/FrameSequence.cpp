#include "FrameSequence.h"

#include "simulation/physical/FrameWcs.h"
#include "simulation/physical/PhysicalRandom.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <numbers>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Streams of the seeds no other draw uses: the noise seeds of frames after
// the first, and the dither offsets from the star seed.
constexpr uint64_t kNoiseSeedStreams = uint64_t{1} << 48;
constexpr uint64_t kDitherStreams = uint64_t{1} << 40;

// The trail is sampled so that its images lie at most this far apart, in
// image pixels, with at most kMaxTrailSteps of them.
constexpr double kTrailSpacing = 0.25;
constexpr int32_t kMaxTrailSteps = 256;
constexpr int32_t kPathSamples = 1024; // to measure the path's length

struct Vector {
    double x = 0;
    double y = 0;
};

// The pixel offset on the chip that moves the pointing by `east` and `north`
// seconds of arc: the inverse of the CD matrix.
Vector SkyToPixelOffset(const FrameWcs& wcs, double east, double north) {
    const double xi = east / 3600, eta = north / 3600;
    const double det = wcs.cd[0][0] * wcs.cd[1][1] - wcs.cd[0][1] * wcs.cd[1][0];
    return {(wcs.cd[1][1] * xi - wcs.cd[0][1] * eta) / det,
            (wcs.cd[0][0] * eta - wcs.cd[1][0] * xi) / det};
}

// The drift and periodic error's offset of the pointing `t` seconds after the
// sequence's start, image pixels.
Vector Tracking(const PhysicalChoices& c, const FrameWcs& wcs, double t) {
    const double periodic =
        c.periodicPeriod > 0
            ? c.periodicAmplitude * std::sin(2 * std::numbers::pi * t / c.periodicPeriod)
            : 0;
    return SkyToPixelOffset(wcs, c.driftEast * t / 60 + periodic, c.driftNorth * t / 60);
}

bool Tracks(const PhysicalChoices& c) {
    return c.driftEast != 0 || c.driftNorth != 0 || c.periodicAmplitude != 0;
}

// The pointing during the exposure from `start`: its mean, and the stars'
// trail about it (they move against the pointing).
void AddTracking(const SynthOptions& options, const FrameWcs& wcs, SequenceFrame& frame) {
    const PhysicalChoices& c = options.physical;
    const double exposure = c.settings.exposure;
    const auto at = [&](double share) {
        return Tracking(c, wcs, frame.startSeconds + share * exposure);
    };
    double length = 0;
    Vector last = at(0);
    for (int32_t i = 1; i <= kPathSamples; ++i) {
        const Vector next = at(static_cast<double>(i) / kPathSamples);
        length += std::hypot(next.x - last.x, next.y - last.y);
        last = next;
    }
    const int32_t steps =
        std::clamp(static_cast<int32_t>(std::ceil(length / kTrailSpacing)), 1, kMaxTrailSteps);
    std::vector<Vector> path;
    Vector mean;
    for (int32_t j = 0; j < steps; ++j) {
        path.push_back(at((j + 0.5) / steps));
        mean.x += path.back().x / steps;
        mean.y += path.back().y / steps;
    }
    frame.offsetX += mean.x;
    frame.offsetY += mean.y;
    for (const Vector& p : path)
        frame.trail.push_back({mean.x - p.x, mean.y - p.y, 1.0 / steps});
}

// A file's folder must be a writable folder and its name no folder's.
void CheckWritable(const std::string& file) {
    if (file.empty())
        return;
    const std::filesystem::path path(file);
    const std::string folder =
        path.parent_path().empty() ? std::string(".") : path.parent_path().string();
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        access(folder.c_str(), W_OK | X_OK) != 0)
        throw UsageError("cannot write " + file + ": its folder " + folder +
                         " is missing or not writable");
    if (stat(file.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        throw UsageError("cannot write " + file + ": it is a folder");
}

const char* FrameKindName(FrameKind kind) {
    switch (kind) {
    case FrameKind::Bias:
        return "bias";
    case FrameKind::Dark:
        return "dark";
    case FrameKind::Flat:
        return "flat";
    case FrameKind::Light:
        break;
    }
    return "light";
}

} // namespace

std::string SequenceFileName(const std::string& pattern, int32_t index) {
    const std::filesystem::path path(pattern);
    char number[16];
    std::snprintf(number, sizeof number, "-%04d", static_cast<int>(index));
    return (path.parent_path() / (path.stem().string() + number + path.extension().string()))
        .string();
}

std::string ManifestFileName(const std::string& output) {
    const std::filesystem::path path(output);
    return (path.parent_path() / (path.stem().string() + "-manifest.csv")).string();
}

uint64_t FrameNoiseSeed(uint64_t base, int32_t index) {
    if (index == 1)
        return base;
    return RandomStream(base, kNoiseSeedStreams + static_cast<uint64_t>(index)).Next();
}

SequenceFrame FrameOfSequence(const SynthOptions& options, const PhysicalOptics& optics,
                              int32_t index) {
    const PhysicalChoices& c = options.physical;
    SequenceFrame frame;
    frame.index = index;
    frame.noiseSeed = FrameNoiseSeed(c.settings.noiseSeed, index);
    frame.startSeconds = (index - 1) * (c.settings.exposure + c.overhead);
    if (c.dither > 0) {
        RandomStream random(c.settings.seed, kDitherStreams + static_cast<uint64_t>(index));
        const double radius = c.dither * std::sqrt(random.Uniform());
        const double angle = 2 * std::numbers::pi * random.Uniform();
        frame.offsetX = radius * std::cos(angle);
        frame.offsetY = radius * std::sin(angle);
    }
    if (Tracks(c) && options.physical.settings.frame == FrameKind::Light)
        AddTracking(options, FrameWcs(optics, c.settings), frame);
    return frame;
}

SynthOptions FrameOptions(const SynthOptions& options, const PhysicalOptics& optics,
                          const SequenceFrame& frame) {
    SynthOptions one = options;
    PhysicalSettings& s = one.physical.settings;
    s.noiseSeed = frame.noiseSeed;
    one.physical.frameStart = frame.startSeconds;
    if (frame.offsetX != 0 || frame.offsetY != 0) {
        const FrameWcs nominal(optics, options.physical.settings);
        const SkyPosition centre =
            nominal.PixelToSky({nominal.crpix1 + frame.offsetX, nominal.crpix2 + frame.offsetY});
        s.centerRa = centre.ra;
        s.centerDec = centre.dec;
    }
    return one;
}

std::optional<PhysicalPlan> FramePlan(const PhysicalPlan& base, const SynthOptions& frameOptions,
                                      const SequenceFrame& frame) {
    if (frame.offsetX == 0 && frame.offsetY == 0 && frame.trail.empty())
        return std::nullopt;
    PhysicalPlan plan = RepointedPlan(base, frameOptions.physical.settings);
    plan.trail = frame.trail;
    return plan;
}

std::string DateObs(int64_t startSeconds, double seconds) {
    const double whole = std::floor(seconds);
    auto millis = static_cast<int64_t>(std::llround((seconds - whole) * 1000));
    auto time = static_cast<time_t>(startSeconds + static_cast<int64_t>(whole));
    if (millis == 1000) {
        millis = 0;
        ++time;
    }
    std::tm parts{};
    gmtime_r(&time, &parts);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  static_cast<int>(millis));
    return text;
}

void CheckSequenceWritable(const SynthOptions& options) {
    const PhysicalChoices& c = options.physical;
    CheckWritable(ManifestFileName(options.output));
    CheckWritable(c.cameraTruth);
    for (int32_t k = 1; k <= c.count; ++k) {
        CheckWritable(SequenceFileName(options.output, k));
        if (!options.starsCsv.empty())
            CheckWritable(SequenceFileName(options.starsCsv, k));
        if (!c.cosmicTruth.empty())
            CheckWritable(SequenceFileName(c.cosmicTruth, k));
    }
}

std::string ManifestHeader() {
    return "file,type,exposure_s,noise_seed,offset_x_px,offset_y_px,start_s,date_obs,"
           "cosmic_rays\n";
}

std::string ManifestRow(const std::string& file, const SynthOptions& frameOptions,
                        const SequenceFrame& frame, int64_t cosmicRays) {
    const PhysicalChoices& c = frameOptions.physical;
    const std::string date = c.start.empty() ? "" : DateObs(c.startSeconds, frame.startSeconds);
    char line[512];
    std::snprintf(line, sizeof line, "%s,%s,%.3f,%" PRIu64 ",%.4f,%.4f,%.3f,%s,%" PRId64 "\n",
                  std::filesystem::path(file).filename().c_str(), FrameKindName(c.settings.frame),
                  c.settings.exposure, frame.noiseSeed, frame.offsetX, frame.offsetY,
                  frame.startSeconds, date.c_str(), cosmicRays);
    return line;
}
