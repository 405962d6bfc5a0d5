#include "SynthRun.h"

#include "support/TempFolder.h"

#include "platform/core/BmpReader.h"
#include "platform/core/FileBytes.h"

#include <KalvirVersion.h>

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <unistd.h>

namespace {

using support::TempFolder;
using synthtest::RunSynth;

// The Debian interpreter, which has the Debian astropy; the first python3
// on PATH may be another one.
constexpr const char* kPython = "/usr/bin/python3";

bool OnPath(const std::string& program) {
    std::istringstream folders(support::CurrentEnvironment()["PATH"]);
    for (std::string folder; std::getline(folders, folder, ':');)
        if (::access((folder + "/" + program).c_str(), X_OK) == 0)
            return true;
    return false;
}

support::CommandResult RunTool(const std::vector<std::string>& argv) {
    return support::RunCommand(argv, support::CurrentEnvironment(), std::chrono::minutes(2));
}

const SimulationTexts kTexts{"500", "301", "9", "200", "2000", "2", "20000"};

// Writes the second picture of kTexts with binning 2 to `name` with the extra arguments.
void Render(const TempFolder& folder, const std::string& name,
            const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = synthtest::ArgumentsFor(kTexts, 2, 2);
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {"-o", folder / name});
    const support::CommandResult result = RunSynth(args);
    ASSERT_EQ(result.status, 0) << result.err;
}

TEST(FitsOutput, PassesFitsverify) {
    if (!OnPath("fitsverify"))
        GTEST_SKIP() << "fitsverify is not installed";
    const TempFolder folder;
    Render(folder, "grey.fits");
    Render(folder, "raw.fits", {"--raw"});
    for (const char* name : {"grey.fits", "raw.fits"}) {
        const support::CommandResult result = RunTool({"fitsverify", "-q", folder / name});
        EXPECT_EQ(result.status, 0) << name << "\n" << result.out << result.err;
        EXPECT_NE(result.out.find("verification OK"), std::string::npos) << result.out;
    }
}

// Prints the header keywords one per line as KEY=repr(value), and writes each
// file's pixels in the order of the picture's rows from the top, as
// little-endian 32-bit integers, to the file's name plus ".pixels".
constexpr const char* kReadWithAstropy = R"(
import sys
import numpy
from astropy.io import fits
for path in sys.argv[1:]:
    with fits.open(path) as hdus:
        header, data = hdus[0].header, hdus[0].data
        for key in ('BITPIX', 'NAXIS1', 'NAXIS2', 'XBINNING', 'YBINNING', 'XPIXSZ', 'YPIXSZ',
                    'FOCALLEN', 'APTDIA', 'SEEING', 'DENSITY', 'PICINDEX', 'RAWGRID',
                    'PROGRAM', 'VERSION'):
            print(key + '=' + repr(header[key]))
        numpy.ascontiguousarray(data[::-1], dtype='<i4').tofile(path + '.pixels')
)";

std::vector<int32_t> Pixels(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    std::vector<int32_t> values(bytes.size() / 4);
    std::memcpy(values.data(), bytes.data(), values.size() * 4); // little-endian host
    return values;
}

TEST(FitsOutput, AstropyReadsThePicturesValuesAndSettings) {
    if (::access(kPython, X_OK) != 0 ||
        RunTool({kPython, "-c", "import astropy.io.fits"}).status != 0)
        GTEST_SKIP() << "astropy is not installed for " << kPython;
    const TempFolder folder;
    Render(folder, "p.bmp");
    Render(folder, "grey.fits");
    Render(folder, "raw.fits", {"--raw"});
    const support::CommandResult result =
        RunTool({kPython, "-c", kReadWithAstropy, folder / "grey.fits", folder / "raw.fits"});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string common = "NAXIS1=250\nNAXIS2=150\nXBINNING=2\nYBINNING=2\nXPIXSZ=18.0\n"
                               "YPIXSZ=18.0\nFOCALLEN=2000.0\nAPTDIA=200.0\nSEEING=2.0\n"
                               "DENSITY=20000\nPICINDEX=2\n";
    EXPECT_EQ(result.out,
              "BITPIX=8\n" + common + "RAWGRID=False\n" +
                  "PROGRAM='kalvir-synth'\nVERSION='" KALVIR_VERSION "'\n" + "BITPIX=32\n" +
                  common + "RAWGRID=True\nPROGRAM='kalvir-synth'\nVERSION='" KALVIR_VERSION "'\n");

    const Dib bitmap = ReadBmp(ReadFileBytes(folder / "p.bmp"));
    std::vector<int32_t> levels;
    for (int32_t y = 0; y < bitmap.Height(); ++y)
        for (int32_t x = 0; x < bitmap.Width(); ++x)
            levels.push_back(bitmap.Row(y)[3 * x]);
    EXPECT_TRUE(Pixels(folder / "grey.fits.pixels") == levels);

    // The raw file holds the light before the clamp, well above 255 under stars.
    const std::vector<int32_t> raw = synthtest::CoreRun(kTexts, 2, 2).rawGrid;
    EXPECT_GT(*std::max_element(raw.begin(), raw.end()), 255);
    EXPECT_TRUE(Pixels(folder / "raw.fits.pixels") == raw);
}

} // namespace
