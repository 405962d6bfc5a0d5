#include "CommandLine.h"

#include "PhysicalOptions.h"
#include "SynthOutput.h"

#include "platform/core/Exceptions.h"
#include "platform/core/FileBytes.h"
#include "platform/core/FileNames.h"
#include "platform/core/Numbers.h"
#include "settings/SettingsFile.h"
#include "simulation/kalvir/Synthesis.h"
#include "simulation/physical/PhysicalSynthesis.h"

#include <algorithm>
#include <optional>
#include <string>

namespace {

using Option = SynthOption;

template <SettingsKey key> void SetText(SynthOptions& options, const std::string& value) {
    options.texts[key] = value;
}

// A whole number, or UsageError naming the option.
int32_t WholeNumber(const char* option, const std::string& value) {
    try {
        return StrToInt(value);
    } catch (const EConvertError&) {
        throw UsageError(std::string(option) + " takes a whole number, not '" + value + "'");
    }
}

// Fills the texts as the dialog's prefill does, which happens only when the
// stored X is not 0; the binning factor is the file's in any case.
void ApplySettingsFile(SynthOptions& options, const std::string& path) {
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    const SettingsFileValues values = ParseSettingsFile(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (values.storedSettings[KeyX] != 0)
        options.texts = StoredTexts(values.storedSettings);
    options.binningFactor = values.binningFactor;
}

const Option kOptions[] = {
    {"-X", "--width", "TEXT", "horizontal resolution, camera pixels (768)", &SetText<KeyX>},
    {"-Y", "--height", "TEXT", "vertical resolution, camera pixels (512)", &SetText<KeyY>},
    {"-P", "--pixel-size", "TEXT", "pixel size, micrometres (9)", &SetText<KeyP>},
    {"-D", "--aperture", "TEXT", "aperture, millimetres (200)", &SetText<KeyD>},
    {"-F", "--focal-length", "TEXT", "focal length, millimetres (2000)", &SetText<KeyF>},
    {"-S", "--seeing", "TEXT", "seeing, seconds of arc (2)", &SetText<KeyS>},
    {"-M", "--density", "TEXT", "stars per million image pixels (1000)", &SetText<KeyM>},
    {"-B", "--binning", "N", "camera pixels per image pixel along each side (1)",
     [](SynthOptions& options, const std::string& value) {
         options.binningFactor = WholeNumber("-B", value);
     }},
    {nullptr, "--settings", "FILE",
     "X to M and the binning from a settings file; later options override", &ApplySettingsFile},
    {nullptr, "--index", "K", "render the K-th picture of a run with these settings (1)",
     [](SynthOptions& options, const std::string& value) {
         options.index = WholeNumber("--index", value);
         if (options.index < 1)
             throw UsageError("--index takes a whole number of 1 or more, not '" + value + "'");
     }},
    {"-o", "--output", "FILE", "the picture: .bmp, .jpg, .jpeg or .fits (required)",
     [](SynthOptions& options, const std::string& value) { options.output = value; }},
    {nullptr, "--raw", nullptr, "FITS only: the unclamped grid plus 30 as 32-bit integers",
     [](SynthOptions& options, const std::string&) { options.raw = true; }},
    {nullptr, "--stars", "FILE", "also write the picture's stars as CSV",
     [](SynthOptions& options, const std::string& value) { options.starsCsv = value; }},
    {"-h", "--help", nullptr, "show this text",
     [](SynthOptions& options, const std::string&) { options.help = true; }},
};

bool Named(const Option& option, std::string_view name) {
    return (option.shortName && name == option.shortName) || name == option.longName;
}

const Option* FindOption(std::string_view name) {
    for (const Option& option : kOptions)
        if (Named(option, name))
            return &option;
    for (const Option& option : PhysicalOptionTable())
        if (Named(option, name))
            return &option;
    return nullptr;
}

void AddUsageLine(const Option& option, std::string& text) {
    std::string names = option.shortName ? std::string(option.shortName) + ", " : "    ";
    names += option.longName;
    if (option.valueName)
        names += std::string(" ") + option.valueName;
    names.resize(std::max<size_t>(names.size() + 2, 28), ' ');
    text += "  " + names + option.help + "\n";
}

PictureFormat FormatOf(const std::string& path) {
    if (const std::optional<PictureFormat> format = PictureFormatOf(path))
        return *format;
    throw UsageError("cannot tell the picture format of '" + path +
                     "': the name must end in .bmp, .jpg, .jpeg or .fits");
}

void CheckOutput(SynthOptions& options) {
    if (options.output.empty())
        throw UsageError("no output file: give -o FILE");
    options.format = FormatOf(options.output);
    if (options.raw && options.format != PictureFormat::Fits)
        throw UsageError("--raw needs a FITS output (-o FILE.fits)");
    CheckPhysicalOptions(options);
}

} // namespace

SynthOptions ApplyArguments(std::span<const std::string> args) {
    SynthOptions options;
    for (size_t i = 0; i < args.size() && !options.help; ++i) {
        const std::string& arg = args[i];
        // --name=value for the long forms.
        const size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
        const std::string name = arg.substr(0, equals);
        const Option* option = FindOption(name);
        if (option == nullptr)
            throw UsageError(arg.starts_with("-") ? "unknown option '" + name + "'"
                                                  : "unexpected argument '" + arg + "'");
        std::optional<std::string> value;
        if (equals != std::string::npos)
            value = arg.substr(equals + 1);
        if (option->valueName == nullptr && value)
            throw UsageError("option '" + name + "' takes no value");
        if (option->valueName != nullptr && !value) {
            if (i + 1 == args.size())
                throw UsageError("option '" + name + "' needs a value");
            value = args[++i];
        }
        option->apply(options, value.value_or(""));
    }
    return options;
}

SynthOptions ParseArguments(std::span<const std::string> args) {
    SynthOptions options = ApplyArguments(args);
    if (!options.help)
        CheckOutput(options);
    return options;
}

std::vector<const SynthOption*> AllOptions() {
    std::vector<const SynthOption*> all;
    for (const Option& option : kOptions)
        all.push_back(&option);
    for (const Option& option : PhysicalOptionTable())
        all.push_back(&option);
    return all;
}

std::string UsageText() {
    std::string text = "Usage: kalvir-synth [OPTION]... -o FILE\n"
                       "Renders a star field as the program's star command makes it.\n\n";
    for (const Option* option : AllOptions())
        AddUsageLine(*option, text);
    text += "\nThe values are taken as texts and converted as the settings dialog's are.\n"
            "--model physical uses -X -Y -P -D -F -S -B and the physical options, not -M.\n"
            "The largest side in image pixels: " +
            std::to_string(kMaxStarFieldSide) + " for --model kalvir, " +
            std::to_string(kMaxPhysicalSide) + " for --model physical.\n";
    text += kExitStatusText;
    return text;
}
