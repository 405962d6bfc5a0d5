// kalvir-synth's calibration frames, camera and sequences as a child process:
// the refusals that must leave nothing behind, a sequence's frames against
// the same frames made alone, and the header each kind of frame carries.
#include "SynthRun.h"

#include "support/TempFolder.h"

#include "platform/core/FileBytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using support::TempFolder;
using synthtest::RunSynth;

std::vector<std::string> Physical(std::vector<std::string> args) {
    args.insert(args.begin(), {"--model", "physical", "-X", "120", "-Y", "90"});
    return args;
}

std::string Text(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    return {bytes.begin(), bytes.end()};
}

TEST(NightArguments, RefuseWithOneLineStatus2AndWriteNothing) {
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--frame", "flat", "--flat-level", "95000"},
         "the flat level (--flat-level 95000) is above the full well (--full-well 90000)"},
        {{"--cosmic-rate", "-0.1"}, "--cosmic-rate takes events per cm^2 per second from 0"},
        {{"--count", "0"}, "--count takes frames from 1 to 9999, not '0'"},
        {{"--count", "2.5"}, "--count takes a whole number"},
        {{"--frame", "twilight"}, "--frame takes bias, dark, flat or light, not 'twilight'"},
        {{"--prnu", "0.02"}, "--prnu needs --camera-seed"},
        {{"--camera-truth", "chip.fits"}, "--camera-truth needs --camera-seed"},
        {{"--frame", "dark", "--stars", "dark.csv"}, "--stars needs a light frame"},
        {{"--count", "3", "--index", "2"}, "--index makes one frame of a sequence"},
        {{"--start", "2024-02-30T20:00:00"}, "--start takes a UTC time as YYYY-MM-DDTHH:MM:SS"},
        {{"-X", "400", "-Y", "400", "--cosmic-rate", "1000", "--exposure", "86400"},
         "cosmic rays; at most 1000000"},
    };
    for (const auto& c : cases) {
        const TempFolder folder;
        std::vector<std::string> args = Physical(c.args);
        args.insert(args.end(), {"-o", folder / "a.fits"});
        for (std::string& arg : args)
            if (arg.ends_with(".csv") || arg == "chip.fits")
                arg = folder / arg;
        const support::CommandResult result = RunSynth(args);
        const std::string shown = support::CommandLine(c.args);
        EXPECT_EQ(result.status, 2) << shown << "\n" << result.err;
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << shown << "\n" << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << shown << "\n" << result.err;
        EXPECT_TRUE(folder.Names().empty()) << shown;
    }
}

// A sequence is checked before its first frame: a star list pattern into a
// missing folder leaves no frame, truth or manifest behind.
TEST(NightArguments, SequenceThatCannotBeWrittenWritesNothing) {
    const TempFolder folder;
    const support::CommandResult result = RunSynth(
        Physical({"--count", "3", "--camera-seed", "1", "--camera-truth", folder / "chip.fits",
                  "-o", folder / "night.fits", "--stars", folder / "missing/night.csv"}));
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_NE(result.err.find("missing/night-0001.csv"), std::string::npos) << result.err;
    EXPECT_TRUE(folder.Names().empty());
}

// Frame K of a sequence, with the camera, cosmic rays, dither and drift, is
// the frame --index K makes alone, whatever the thread count.
TEST(NightFrames, SequenceFrameEqualsTheFrameMadeAloneWithItsIndex) {
    const TempFolder folder;
    const std::vector<std::string> night = {"--star-density",   "40000",
                                            "--camera-seed",    "5",
                                            "--cosmic-rate",    "2",
                                            "--dither",         "6",
                                            "--drift",          "4,-2",
                                            "--periodic-error", "2,50",
                                            "--start",          "2024-03-01T22:00:00"};
    std::vector<std::string> sequence = Physical(night);
    sequence.insert(sequence.end(),
                    {"--count", "3", "--threads", "1", "-o", folder / "n.fits", "--stars",
                     folder / "n.csv", "--cosmic-truth", folder / "cr.fits"});
    ASSERT_EQ(RunSynth(sequence).status, 0);
    std::vector<std::string> alone = Physical(night);
    alone.insert(alone.end(),
                 {"--index", "3", "--threads", "3", "-o", folder / "alone.fits", "--stars",
                  folder / "alone.csv", "--cosmic-truth", folder / "alone-cr.fits"});
    const support::CommandResult result = RunSynth(alone);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ReadFileBytes(folder / "n-0003.fits"), ReadFileBytes(folder / "alone.fits"));
    EXPECT_EQ(ReadFileBytes(folder / "n-0003.csv"), ReadFileBytes(folder / "alone.csv"));
    EXPECT_EQ(ReadFileBytes(folder / "cr-0003.fits"), ReadFileBytes(folder / "alone-cr.fits"));
    EXPECT_NE(ReadFileBytes(folder / "n-0002.fits"), ReadFileBytes(folder / "alone.fits"));
    const std::string manifest = Text(folder / "n-manifest.csv");
    EXPECT_TRUE(manifest.starts_with("file,type,exposure_s,noise_seed,offset_x_px,offset_y_px,"
                                     "start_s,date_obs,cosmic_rays\nn-0001.fits,light,60.000,1,"))
        << manifest;
    EXPECT_NE(manifest.find(",130.000,2024-03-01T22:02:10.000,"), std::string::npos) << manifest;
    EXPECT_NE(Text(folder / "alone.fits").find("DATE-OBS= '2024-03-01T22:02:10.000'"),
              std::string::npos);
}

// Each kind says what it is as capture programs write it; a bias has no
// exposure and no cosmic ray, a flat none either.
TEST(NightFrames, EachKindCarriesItsImageTypeAndExposure) {
    const struct {
        const char* kind;
        const char* imageType;
        const char* exposure;
        bool cosmic;
    } cases[] = {
        {"bias", "IMAGETYP= 'Bias Frame'", "EXPTIME =                   0.", false},
        {"dark", "IMAGETYP= 'Dark Frame'", "EXPTIME =                  60.", true},
        {"flat", "IMAGETYP= 'Flat Field'", "EXPTIME =                  60.", false},
        {"light", "IMAGETYP= 'Light Frame'", "EXPTIME =                  60.", true},
    };
    for (const auto& c : cases) {
        const TempFolder folder;
        const support::CommandResult result =
            RunSynth(Physical({"--frame", c.kind, "-o", folder / "f.fits"}));
        ASSERT_EQ(result.status, 0) << c.kind << "\n" << result.err;
        const std::string file = Text(folder / "f.fits");
        const std::string header = file.substr(0, file.find("END      "));
        EXPECT_NE(header.find(c.imageType), std::string::npos) << c.kind;
        EXPECT_NE(header.find(c.exposure), std::string::npos) << c.kind;
        EXPECT_EQ(header.find("NCOSMIC =") != std::string::npos, c.cosmic) << c.kind;
    }
}

} // namespace
