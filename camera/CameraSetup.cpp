#include "CameraSetup.h"

#include "tools/CommandLine.h"
#include "tools/PhysicalOptions.h"

#include "platform/core/Exceptions.h"
#include "platform/core/FileBytes.h"
#include "simulation/physical/Detector.h"
#include "simulation/physical/PhysicalSynthesis.h"

#include <cmath>
#include <cstdio>
#include <numbers>
#include <sstream>

const std::array<CameraField, kCameraFieldCount> kCameraFields = {{
    {"カメラ", "解像度 横", "画素", "-X", KeyX},
    {"カメラ", "解像度 縦", "画素", "-Y", KeyY},
    {"カメラ", "画素サイズ", "μm", "-P", KeyP},
    {"カメラ", "ビニング", "", "-B", std::nullopt},
    {"カメラ", "ゲイン", "e⁻/ADU", "--gain", std::nullopt},
    {"カメラ", "読み出しノイズ", "e⁻", "--read-noise", std::nullopt},
    {"カメラ", "暗電流", "e⁻/秒", "--dark", std::nullopt},
    {"カメラ", "バイアス", "ADU", "--bias", std::nullopt},
    {"カメラ", "フルウェル", "e⁻", "--full-well", std::nullopt},
    {"カメラ", "量子効率", "", "--qe", std::nullopt},
    {"光学系", "口径", "mm", "-D", KeyD},
    {"光学系", "焦点距離", "mm", "-F", KeyF},
    {"光学系", "中央遮蔽", "口径比", "--obstruction", std::nullopt},
    {"光学系", "透過率", "", "--throughput", std::nullopt},
    {"空", "シーイング", "秒角", "-S", KeyS},
    {"空", "空の明るさ", "等/秒角²", "--sky", std::nullopt},
    {"露出", "露出時間", "秒", "--exposure", std::nullopt},
    {"星", "最も明るい星", "V等", "--bright", std::nullopt},
    {"星", "最も暗い星", "V等", "--faint", std::nullopt},
    {"星", "密度", "個/平方度", "--star-density", std::nullopt},
    {"星", "光度関数の傾き", "dex/等", "--slope", std::nullopt},
    {"星", "星野のシード", "", "--seed", std::nullopt},
    {"露出", "ノイズのシード", "", "--noise-seed", std::nullopt},
}};

namespace {

std::string General(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::vector<std::string> Arguments(const CameraTexts& texts, std::size_t count) {
    std::vector<std::string> args = {"--model", "physical", "-o", "frame.fits"};
    for (std::size_t i = 0; i < count; ++i) {
        args.push_back(kCameraFields[i].option);
        args.push_back(texts[i]);
    }
    return args;
}

// The magnitude at which `rising` (decreasing in magnitude) falls to the
// target, by bisection over -30..60.
template <typename F> double MagnitudeWhere(F&& value, double target) {
    double bright = -30, faint = 60;
    for (int i = 0; i < 200; ++i) {
        const double middle = (bright + faint) / 2;
        (value(middle) >= target ? bright : faint) = middle;
    }
    return (bright + faint) / 2;
}

} // namespace

CameraTexts DefaultCameraTexts(const SimulationTexts& shared, int32_t binning) {
    const PhysicalSettings d;
    const std::array<std::string, kCameraFieldCount> defaults = {"",
                                                                 "",
                                                                 "",
                                                                 "",
                                                                 General(d.gain),
                                                                 General(d.readNoise),
                                                                 General(d.darkCurrent),
                                                                 General(d.bias),
                                                                 General(d.fullWell),
                                                                 General(d.quantumEfficiency),
                                                                 "",
                                                                 "",
                                                                 General(d.obstruction),
                                                                 General(d.throughput),
                                                                 "",
                                                                 General(d.skyBrightness),
                                                                 General(d.exposure),
                                                                 General(d.brightLimit),
                                                                 General(d.faintLimit),
                                                                 General(d.density),
                                                                 General(d.slope),
                                                                 std::to_string(d.seed),
                                                                 std::to_string(d.noiseSeed)};
    CameraTexts texts = defaults;
    for (std::size_t i = 0; i < kCameraFieldCount; ++i)
        if (kCameraFields[i].shared)
            texts[i] = shared[*kCameraFields[i].shared];
    texts[kCameraBinningField] = std::to_string(binning);
    return texts;
}

std::vector<std::string> CameraArguments(const CameraTexts& texts) {
    std::vector<std::string> args = Arguments(texts, kCameraFieldCount);
    args.erase(args.begin() + 2, args.begin() + 4); // -o frame.fits
    return args;
}

SynthOptions CameraOptions(const CameraTexts& texts) {
    for (std::size_t i = 0; i < kCameraFieldCount; ++i) {
        const std::vector<std::string> one = {
            "--model", "physical", "-o", "frame.fits", kCameraFields[i].option, texts[i]};
        try {
            (void)ParseArguments(one);
        } catch (const UsageError& e) {
            throw CameraFieldError{i, e.what()};
        }
    }
    const std::vector<std::string> all = Arguments(texts, kCameraFieldCount);
    try {
        return ParseArguments(all);
    } catch (const UsageError& e) {
        // Each field was read alone: what is left is a check across fields,
        // the faint limit against the bright one.
        throw CameraFieldError{kCameraFaintField, e.what()};
    }
}

CameraPlanning PlanCamera(const SynthOptions& options) {
    const PhysicalSettings& s = options.physical.settings;
    const ImageSize size = ImageSizeFromTexts(options.texts, options.binningFactor);
    if (const auto refusal = SizeRefusal(size, kMaxPhysicalSide))
        throw Exception(*refusal);
    const PhysicalOptics o = DeriveOptics(size, options.binningFactor, options.texts, s);
    CameraPlanning plan;
    plan.fieldWidth = o.size.width * o.pixelScale / 60;
    plan.fieldHeight = o.size.height * o.pixelScale / 60;
    plan.pixelScale = o.pixelScale;
    plan.fwhm = o.fwhm;
    plan.sampling = o.fwhm < kUnderSampled  ? Sampling::Under
                    : o.fwhm > kOverSampled ? Sampling::Over
                                            : Sampling::Good;
    plan.skyElectrons = o.skyElectrons;
    // The brightest pixel of a centred star holds about the light within a
    // circle of one pixel's area.
    const double peakFraction = MoffatEnclosed(o, 1 / std::sqrt(std::numbers::pi));
    const double limit = (SaturationLevel(s) - s.bias) * s.gain;
    const double room = limit - o.skyElectrons - o.darkElectrons;
    if (room > 0)
        plan.saturates = -2.5 * std::log10(room / (peakFraction * StarElectrons(o, s, 0)));
    const double radius = SnrApertureRadius(o);
    const double pixels = std::numbers::pi * radius * radius;
    const double enclosed = MoffatEnclosed(o, radius);
    const auto snr = [&](double magnitude) {
        return CcdSignalToNoise(o, s, StarElectrons(o, s, magnitude) * enclosed, pixels);
    };
    plan.snr10 = MagnitudeWhere(snr, 10);
    plan.snr5 = MagnitudeWhere(snr, 5);
    return plan;
}

void ReadCameraSettingsFile(const std::filesystem::path& path, CameraTexts& texts) {
    std::vector<std::uint8_t> bytes;
    try {
        bytes = ReadFileBytes(path.string(), [](std::span<const std::uint8_t>) {
            return std::optional<std::uint64_t>(64 * 1024); // far more than the file needs
        });
    } catch (const Exception&) {
        return;
    }
    std::istringstream lines(std::string(bytes.begin(), bytes.end()));
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::size_t space = line.find(' ');
        if (space == std::string::npos)
            continue;
        for (std::size_t i = 0; i < kCameraFieldCount; ++i)
            if (!kCameraFields[i].shared && i != kCameraBinningField &&
                line.compare(0, space, kCameraFields[i].option) == 0)
                texts[i] = line.substr(space + 1);
    }
}

void WriteCameraSettingsFile(const std::filesystem::path& path, const CameraTexts& texts) {
    std::string text;
    for (std::size_t i = 0; i < kCameraFieldCount; ++i)
        if (!kCameraFields[i].shared && i != kCameraBinningField)
            text += std::string(kCameraFields[i].option) + " " + texts[i] + "\r\n";
    try {
        WriteFileReplacing(
            path.string(),
            std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    } catch (const EFCreateError&) {
    }
}
