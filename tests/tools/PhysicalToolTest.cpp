// kalvir-synth --model physical as a child process: its refusals, its
// determinism, and its FITS header as astropy reads it.
#include "SynthRun.h"

#include "support/TempFolder.h"

#include "platform/core/FileBytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include <unistd.h>

namespace {

using support::TempFolder;
using synthtest::RunSynth;

std::vector<std::string> Physical(std::vector<std::string> args) {
    args.insert(args.begin(), {"--model", "physical"});
    return args;
}

TEST(PhysicalArguments, RefuseWithOneLineStatus2AndWriteNothing) {
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {Physical({"--exposure", "-1"}), "--exposure takes seconds from 0 to 86400, not '-1'"},
        {Physical({"--gain", "0"}), "--gain takes electrons per ADU from 0 (excluded)"},
        {Physical({"--qe", "1.2"}), "--qe takes a fraction from 0 (excluded) to 1, not '1.2'"},
        {Physical({"--read-noise", "nan"}), "--read-noise takes electrons"},
        {Physical({"--bright", "12", "--faint", "11"}),
         "the faint limit (--faint 11) is brighter than the bright limit (--bright 12)"},
        {Physical({"--full-well", "100", "--read-noise", "7"}),
         "the read noise (--read-noise 7) is above a sixteenth of the full well (--full-well "
         "100)"},
        // Each model its own largest side: 16384 here, 4000 for the kalvir model.
        {Physical({"-X", "16385"}), "一辺が16384ピクセルを超えて入力することはできません"},
        {Physical({"-Y", "32770", "-B", "2"}), "一辺が16384ピクセル"},
        {{"-X", "4001"}, "一辺が4000ピクセルを超えて入力することはできません"},
        {Physical({"-X", "7x"}), "'7x' は整数ではありません"},
        {Physical({"-P", "0"}), "-P takes micrometres above 0"},
        {Physical({"-S", "60", "-P", "1"}), "pixels wide (FWHM)"},
        {Physical({"-F", "20"}), "0.0224 pixels wide (FWHM);"}, // below 0.05
        {Physical({"--optics-fwhm", "-1"}), "--optics-fwhm takes seconds of arc from 0 to 100"},
        {{"--quiet"}, "--quiet needs --model physical"},
        {Physical({"-X", "4000", "-Y", "4000", "--star-density", "1e6"}), "stars; at most 500000"},
        // 13,000 stars 48 pixels wide: stamps of 411 x 411 pixels.
        {Physical({"-X", "4000", "-Y", "4000", "-P", "1", "-S", "5", "--star-density", "1e6"}),
         "the stars' images would cover more than 2e9 pixels"},
        {Physical({"--seed", "-3"}), "--seed takes a whole number from 0 to 2^64-1"},
        {Physical({"--center", "10"}), "--center takes RA,Dec in degrees"},
        {Physical({"--center", "10,91"}), "--center's Dec takes degrees from -90 to 90"},
        {Physical({"--threads", "1.5"}), "--threads takes a whole number"},
        {Physical({"--raw"}), "--raw is for the kalvir model"},
        {{"--no-bleed"}, "--no-bleed needs --model physical"},
        {Physical({"--catalog-mag", "V"}), "--catalog-mag needs --catalog"},
        {Physical({"--catalog="}), "--catalog takes a file's name"},
        {Physical({"--rotation", "400"}), "--rotation takes degrees from -360 to 360"},
        {Physical({"--distortion", "0.3"}), "--distortion takes a fraction from -0.25 to 0.25"},
        {{"--gain", "2"}, "--gain needs --model physical"},
        {{"--model", "other"}, "--model takes kalvir or physical, not 'other'"},
    };
    for (const auto& c : cases) {
        const TempFolder folder;
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", folder / "a.fits", "--stars", folder / "a.csv"});
        const support::CommandResult result = RunSynth(args);
        const std::string shown = support::CommandLine(c.args);
        EXPECT_EQ(result.status, 2) << shown << "\n" << result.err;
        EXPECT_TRUE(result.err.starts_with("kalvir-synth: ")) << shown << "\n" << result.err;
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << shown << "\n" << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << shown << "\n" << result.err;
        EXPECT_TRUE(folder.Names().empty()) << shown;
    }
}

TEST(PhysicalFrames, UnderSampledStarsAreANoteOnStandardErrorThatQuietSilences) {
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        // A 200 mm lens on 9 um pixels: 0.224 pixels.
        {Physical({"-F", "200"}), "kalvir-synth: note: the stars are under-sampled, 0.224 pixels "
                                  "wide (FWHM, below 1.5); --quiet hides this note\n"},
        {Physical({"-F", "200", "--quiet"}), ""},
        {Physical({"-F", "1500"}), ""}, // 1.68 pixels
    };
    for (const auto& c : cases) {
        const TempFolder folder;
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", folder / "u.fits", "--stars", folder / "u.csv"});
        const support::CommandResult result = RunSynth(args);
        EXPECT_EQ(result.status, 0) << support::CommandLine(c.args);
        EXPECT_EQ(result.err, c.err) << support::CommandLine(c.args);
    }
}

TEST(PhysicalFrames, SameBytesForAnyThreadCountFreshNoisePerNoiseSeed) {
    const TempFolder folder;
    const auto render = [&](const std::string& name, const std::vector<std::string>& extra) {
        std::vector<std::string> args =
            Physical({"-X", "300", "-Y", "200", "--star-density", "40000", "-o",
                      folder / (name + ".fits"), "--stars", folder / (name + ".csv")});
        args.insert(args.end(), extra.begin(), extra.end());
        const support::CommandResult result = RunSynth(args);
        EXPECT_EQ(result.status, 0) << result.err;
        return std::pair(ReadFileBytes(folder / (name + ".fits")),
                         ReadFileBytes(folder / (name + ".csv")));
    };
    const auto one = render("one", {"--threads", "1"});
    const auto three = render("three", {"--threads", "3"});
    const auto again = render("again", {"--threads", "2"});
    const auto fresh = render("fresh", {"--noise-seed", "2"});
    const auto field = render("field", {"--seed", "2"});
    EXPECT_EQ(one, three);
    EXPECT_EQ(one, again);
    EXPECT_NE(one.first, fresh.first);
    EXPECT_EQ(one.second, fresh.second); // the same stars, exposed again
    EXPECT_NE(one.second, field.second);
}

TEST(PhysicalFrames, CountsAndExpectedElectronsPassFitsverify) {
    if (::access("/usr/bin/fitsverify", X_OK) != 0)
        GTEST_SKIP() << "fitsverify is not installed";
    const TempFolder folder;
    for (const bool noiseless : {false, true}) {
        const std::string path = folder / (noiseless ? "e.fits" : "c.fits");
        std::vector<std::string> args = Physical({"-X", "120", "-Y", "80", "-o", path});
        if (noiseless)
            args.push_back("--noiseless");
        ASSERT_EQ(RunSynth(args).status, 0);
        const support::CommandResult result =
            support::RunCommand({"/usr/bin/fitsverify", "-q", path}, support::CurrentEnvironment(),
                                std::chrono::minutes(1));
        EXPECT_EQ(result.status, 0) << result.out << result.err;
        EXPECT_NE(result.out.find("verification OK"), std::string::npos) << result.out;
    }
}

constexpr const char* kPython = "/usr/bin/python3";

// Prints the header facts a pipeline relies on and the WCS's sky position of
// the frame's centre and of its pixel (1, 1).
constexpr const char* kReadHeader = R"(
import sys
from astropy.io import fits
from astropy.wcs import WCS
with fits.open(sys.argv[1]) as hdus:
    h = hdus[0].header
    print(h['BITPIX'], h['BZERO'], hdus[0].data.dtype, h['MODEL'], h['SEED'], h['NOISSEED'])
    print(' '.join(k for k in ('EXPTIME', 'GAIN', 'RDNOISE', 'DARKCUR', 'SATURATE', 'XPIXSZ',
        'YPIXSZ', 'XBINNING', 'YBINNING', 'FOCALLEN', 'APTDIA', 'SEEING', 'SKYMAG',
        'PIXSCALE', 'FWHM', 'VERSION') if k not in h))
    w = WCS(h)
    for x, y in ((100.5, 50.5), (1, 1)):
        c = w.pixel_to_world_values(x - 1, y - 1)
        print('%.6f %.6f' % (c[0], c[1]))
)";

TEST(PhysicalFrames, FitsHeaderAndWcsAsAstropyReadsThem) {
    if (::access(kPython, X_OK) != 0 ||
        support::RunCommand({kPython, "-c", "import astropy.wcs"}, support::CurrentEnvironment(),
                            std::chrono::minutes(1))
                .status != 0)
        GTEST_SKIP() << "astropy is not installed for " << kPython;
    const TempFolder folder;
    const support::CommandResult synth =
        RunSynth(Physical({"-X", "400", "-Y", "200", "-B", "2", "-P", "4.5", "--center", "150,30",
                           "--seed", "7", "--noise-seed", "9", "-o", folder / "f.fits"}));
    ASSERT_EQ(synth.status, 0) << synth.err;
    const support::CommandResult result =
        support::RunCommand({kPython, "-c", kReadHeader, folder / "f.fits"},
                            support::CurrentEnvironment(), std::chrono::minutes(1));
    ASSERT_EQ(result.status, 0) << result.err;
    // 400 x 200 camera pixels binned 2: 200 x 100, centre (100.5, 50.5). A
    // pixel of 0.92819" = 2.5783e-4 degrees; pixel (1, 1) lies 99.5 of them
    // east and 49.5 south of the centre: xi = 0.025654, eta = -0.012763
    // degrees, deprojected by hand with the gnomonic inverse (RA - 150 =
    // atan2(xi, cos d0 - eta sin d0), Dec = atan2(sin d0 + eta cos d0, ...)).
    EXPECT_EQ(result.out, "16 32768 uint16 physical 7 9\n\n150.000000 30.000000\n"
                          "150.029619 29.987234\n");
}

// Prints the frame's largest count, SATURATE, and how many listed stars are
// flagged as saturating and as bleeding.
constexpr const char* kSaturation = R"(
import sys, csv
from astropy.io import fits
data, header = fits.getdata(sys.argv[1], header=True)
rows = list(csv.DictReader(open(sys.argv[2])))
flags = [row['saturates'] for row in rows]
bleeds = [row['bleeds'] for row in rows]
print(int(data.max()), int(header['SATURATE']), flags.count('1'), bleeds.count('1'), len(flags))
)";

TEST(PhysicalFrames, BrightStarsStopAtTheFullWellOrTheConverter) {
    if (::access(kPython, X_OK) != 0)
        GTEST_SKIP() << "no " << kPython;
    const struct {
        std::vector<std::string> args;
        std::string expected; // max count, SATURATE, saturating and bleeding stars, stars
    } cases[] = {
        // Full well 90000 e- at 1.5 e-/ADU over a bias of 1000: 61000 ADU.
        {{"--read-noise", "0"}, "61000 61000 5 5 5\n"},
        // Read noise 8 e-: the output saturates 64 e- below the full well.
        {{}, "60957 60957 5 5 5\n"},
        {{"--no-bleed"}, "60957 60957 5 0 5\n"},
        // Full well 200000 e- at 1 e-/ADU: the 16-bit converter clips first.
        {{"--read-noise", "0", "--full-well", "200000", "--gain", "1"}, "65535 65535 5 5 5\n"},
        // Faint stars: nothing near either limit, nothing flagged.
        {{"--bright", "15", "--faint", "16"}, ""},
    };
    for (const auto& c : cases) {
        const TempFolder folder;
        std::vector<std::string> args =
            Physical({"-X", "200", "-Y", "200", "--star-density", "2000", "--bright", "4",
                      "--faint", "5", "-o", folder / "s.fits", "--stars", folder / "s.csv"});
        args.insert(args.end(), c.args.begin(), c.args.end());
        ASSERT_EQ(RunSynth(args).status, 0) << support::CommandLine(c.args);
        const support::CommandResult result =
            support::RunCommand({kPython, "-c", kSaturation, folder / "s.fits", folder / "s.csv"},
                                support::CurrentEnvironment(), std::chrono::minutes(1));
        ASSERT_EQ(result.status, 0) << result.err;
        if (c.expected.empty())
            EXPECT_TRUE(result.out.ends_with(" 0 0 5\n")) << result.out;
        else
            EXPECT_EQ(result.out, c.expected) << support::CommandLine(c.args);
    }
}

// Prints, over the listed stars, the largest angle in mas between astropy's
// pixel_to_world of the listed x, y and the listed ra, dec, the largest
// distance in pixels between all_world2pix of ra, dec and x, y, the position
// angle in degrees of the pixel 100 rows above the centre, and how far a
// star at the frame's corner is drawn from where the undistorted projection
// would put it, over its distance from the centre.
constexpr const char* kSkyTruth = R"(
import sys, csv
import numpy as np
from astropy.io import fits
from astropy.wcs import WCS
from astropy.coordinates import SkyCoord
import astropy.units as u
h = fits.getheader(sys.argv[1])
w = WCS(h)
rows = list(csv.DictReader(open(sys.argv[2])))
x, y, ra, dec = (np.array([float(r[k]) for r in rows]) for k in ('x', 'y', 'ra', 'dec'))
listed = SkyCoord(ra * u.deg, dec * u.deg)
sep = w.pixel_to_world(x - 1, y - 1).separation(listed).to(u.mas).value.max()
px, py = w.all_world2pix(ra, dec, 0, tolerance=1e-9, maxiter=100)
back = np.hypot(px + 1 - x, py + 1 - y).max()
cx, cy = h['CRPIX1'] - 1, h['CRPIX2'] - 1
pa = w.pixel_to_world(cx, cy).position_angle(w.pixel_to_world(cx, cy + 100)).deg
corner = w.all_pix2world([[-0.5, -0.5]], 0)
ideal = w.wcs_world2pix(corner, 0)[0]
d = np.hypot(-0.5 - cx, -0.5 - cy)
shift = (d - np.hypot(ideal[0] - cx, ideal[1] - cy)) / d
print('%d %.3f %.5f %.4f %.5f' % (len(rows), sep, back, (pa + 180) % 360 - 180, shift))
)";

// Every listed star's ra, dec is where the header's WCS puts its x, y, for
// frames turned, distorted and centred near the poles, whether the stars are
// drawn or taken from a catalogue (the star list of the same frame).
TEST(PhysicalFrames, StarListSkyPositionsAgreeWithAstropyOnTheHeader) {
    if (::access(kPython, X_OK) != 0 ||
        support::RunCommand({kPython, "-c", "import astropy.wcs"}, support::CurrentEnvironment(),
                            std::chrono::minutes(1))
                .status != 0)
        GTEST_SKIP() << "astropy is not installed for " << kPython;
    const struct {
        std::vector<std::string> args;
        double positionAngle; // degrees
        double cornerShift;   // fraction of the corner's distance, outward
        bool catalog;
    } cases[] = {
        {{}, 0, 0, false},
        {{"--center", "150,30", "--rotation", "30"}, 30, 0, false},
        {{"--center", "10,-60", "--rotation", "-120", "--distortion", "0.05"}, -120, 0.05, false},
        {{"--center", "10,-60", "--rotation", "-120", "--distortion", "0.05"}, -120, 0.05, true},
        {{"--center", "0,89.99", "--distortion", "-0.1"}, 0, -0.1, true},
        {{"--center", "359.99,-89.5", "--rotation", "200", "--distortion", "0.25"},
         -160,
         0.25,
         false},
    };
    for (const auto& c : cases) {
        const TempFolder folder;
        std::vector<std::string> args =
            Physical({"-X", "600", "-Y", "400", "--star-density", "20000", "-o", folder / "s.fits",
                      "--stars", folder / "s.csv"});
        args.insert(args.end(), c.args.begin(), c.args.end());
        const support::CommandResult synth = RunSynth(args);
        ASSERT_EQ(synth.status, 0) << synth.err;
        const support::CommandResult result =
            support::RunCommand({kPython, "-c", kSkyTruth, folder / "s.fits", folder / "s.csv"},
                                support::CurrentEnvironment(), std::chrono::minutes(1));
        ASSERT_EQ(result.status, 0) << result.err;
        std::istringstream in(result.out);
        int stars = 0;
        double mas = 0, pixels = 0, angle = 0, shift = 0;
        in >> stars >> mas >> pixels >> angle >> shift;
        const std::string shown = support::CommandLine(c.args) + ": " + result.out;
        EXPECT_GT(stars, 100) << shown;
        EXPECT_LT(mas, 1) << shown;
        EXPECT_LT(pixels, 0.001) << shown;
        EXPECT_NEAR(angle, c.positionAngle, 0.01) << shown;
        EXPECT_NEAR(shift, c.cornerShift, 1e-4) << shown;
    }
}

// A catalogue's bad row is refused like a bad option, naming the row; a
// catalogue none of whose stars falls on the frame makes an empty frame
// with a warning; one that cannot be read fails with status 1.
TEST(PhysicalCatalog, BadRowsAreRefusedAndAnEmptyFieldIsAWarning) {
    const struct {
        std::string text; // the catalogue; none: no file
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {"ra,dec,mag\n0,0,12\n0,95,12\n",
         {},
         2,
         "c.csv row 2 (line 3): dec 95 is outside -90 to 90"},
        {"ra,dec,V\n0,0,12\n", {}, 2, "c.csv has no column 'mag'"},
        {"ra,dec,V\n0,0,x\n", {"--catalog-mag", "V"}, 2, "'x' in column 'V' is not a number"},
        {"ra,dec,mag\n180,0,12\n", {}, 0, "kalvir-synth: warning: no star of " /* the path */},
        {"", {}, 1, "c.csv"},
    };
    for (const auto& c : cases) {
        const TempFolder folder;
        const std::string catalog = folder / "c.csv";
        if (!c.text.empty())
            WriteFileReplacing(catalog, std::vector<uint8_t>(c.text.begin(), c.text.end()));
        std::vector<std::string> args =
            Physical({"--catalog", catalog, "-o", folder / "a.fits", "--stars", folder / "a.csv"});
        args.insert(args.end(), c.args.begin(), c.args.end());
        const support::CommandResult result = RunSynth(args);
        EXPECT_EQ(result.status, c.status) << c.text << result.err;
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << c.text << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.text << result.err;
        const size_t written = c.status == 0 ? 3 : c.text.empty() ? 0 : 1;
        EXPECT_EQ(folder.Names().size(), written) << c.text;
    }
}

} // namespace
