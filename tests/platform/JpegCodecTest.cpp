#include "CodecTestSupport.h"

#include "support/RawJpeg.h"

#include "platform/core/Exceptions.h"
#include "platform/core/JpegCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <jpeglib.h>

#include <jerror.h>

namespace {

using namespace codec_test;

std::string JpegError(int code) {
    return "JPEG エラー #" + std::to_string(code);
}

// Four quadrants of distinct colours (blue, green, red each different), so
// that a swap of channels or quadrants shows.
constexpr std::uint8_t kQuadrants[4][3] = {
    {200, 40, 90}, {30, 220, 60}, {70, 20, 240}, {128, 128, 128}};

Dib QuadrantPicture(int width, int height) {
    Dib picture(width, height, 24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            std::copy_n(kQuadrants[(y >= height / 2) * 2 + (x >= width / 2)], 3,
                        picture.Row(y) + 3 * x);
    return picture;
}

// Where the marker FF code first occurs.
std::size_t FindMarker(const std::vector<std::uint8_t>& jpeg, std::uint8_t code) {
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == code)
            return i;
    ADD_FAILURE() << "no marker " << int{code};
    return 0;
}

// What libjpeg's own reader says about a JPEG file's frame and tables.
struct JpegFacts {
    bool progressive = false;
    bool baselineFrame = false;
    int components = 0;
    J_COLOR_SPACE colorSpace = JCS_UNKNOWN;
    std::vector<unsigned> quant[2];
};

JpegFacts FactsOf(const std::vector<std::uint8_t>& jpeg) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), jpeg.size());
    jpeg_read_header(&cinfo, TRUE);
    JpegFacts facts;
    facts.progressive = cinfo.progressive_mode;
    facts.baselineFrame = FindMarker(jpeg, 0xC0) != 0; // SOF0
    facts.components = cinfo.num_components;
    facts.colorSpace = cinfo.jpeg_color_space;
    for (int t = 0; t < 2; ++t)
        if (cinfo.quant_tbl_ptrs[t] != nullptr)
            facts.quant[t].assign(cinfo.quant_tbl_ptrs[t]->quantval,
                                  cinfo.quant_tbl_ptrs[t]->quantval + DCTSIZE2);
    jpeg_destroy_decompress(&cinfo);
    return facts;
}

// A standard quantisation table in natural order, scaled as libjpeg scales it
// for a quality, limited to baseline values.
std::vector<unsigned> Scaled(const unsigned (&table)[64], int quality) {
    const long scale = jpeg_quality_scaling(quality);
    std::vector<unsigned> out;
    for (unsigned v : table)
        out.push_back(static_cast<unsigned>(std::clamp((v * scale + 50) / 100, 1L, 255L)));
    return out;
}

// A progressive JPEG whose scans, from the first to the end, repeat
// `repeats` times: a decoder meets repeats × (scans of one picture) scans.
std::vector<std::uint8_t> ProgressiveWithRepeatedScans(int repeats) {
    std::vector<std::vector<std::uint8_t>> quadrants;
    for (const auto& colour : kQuadrants)
        quadrants.emplace_back(std::begin(colour), std::end(colour));
    const auto once = RawJpeg(quadrants, JCS_RGB, JCS_YCbCr, false, 16, true);
    const std::size_t scans = FindMarker(once, 0xDA), end = once.size() - 2; // before EOI
    std::vector<std::uint8_t> file(once.begin(), once.begin() + scans);
    for (int i = 0; i < repeats; ++i)
        file.insert(file.end(), once.begin() + scans, once.begin() + end);
    file.insert(file.end(), {0xFF, 0xD9});
    return file;
}

TEST(JpegCodec, EncodesBaselineColourOfQuality70AndDecodesItBack) {
    const Dib picture = QuadrantPicture(40, 30);
    const auto jpeg = EncodeJpeg(picture);
    EXPECT_EQ(ReadJpegHeader(jpeg), (JpegSize{40, 30}));

    const JpegFacts facts = FactsOf(jpeg);
    EXPECT_TRUE(facts.baselineFrame);
    EXPECT_FALSE(facts.progressive);
    EXPECT_EQ(facts.components, 3);
    EXPECT_EQ(facts.colorSpace, JCS_YCbCr);
    static const unsigned luminance[64] = {
        16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
        14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
        18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
        49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
    static const unsigned chrominance[64] = {
        17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
        99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
        99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
    EXPECT_EQ(facts.quant[0], Scaled(luminance, 70));
    EXPECT_EQ(facts.quant[1], Scaled(chrominance, 70));

    const Dib decoded = DecodeJpeg(jpeg);
    ASSERT_EQ(decoded.BitsPerPixel(), 24);
    ASSERT_EQ(decoded.Width(), 40);
    ASSERT_EQ(decoded.Height(), 30);
    for (const auto& [x, y] : {std::pair{10, 7}, {30, 7}, {10, 22}, {30, 22}})
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(decoded.Row(y)[3 * x + c], picture.Row(y)[3 * x + c], 16)
                << x << "," << y << " channel " << c;
}

TEST(JpegCodec, EncodesAnyDepthAsItsColours) {
    Dib indexed(40, 30, 4);
    std::vector<DibColor> palette;
    for (const auto& q : kQuadrants)
        palette.push_back({q[0], q[1], q[2]});
    indexed.SetPalette(palette);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            indexed.SetIndex(x, y, (y >= 15) * 2 + (x >= 20));
    EXPECT_EQ(EncodeJpeg(indexed), EncodeJpeg(QuadrantPicture(40, 30)));
}

TEST(JpegCodec, DecodesDamagedPictureDataWithoutComplaint) {
    const auto jpeg = EncodeJpeg(QuadrantPicture(64, 48));
    const std::size_t scan = FindMarker(jpeg, 0xDA) + 14; // past the scan header
    auto garbled = jpeg;
    std::fill_n(garbled.begin() + static_cast<long>(scan + (jpeg.size() - scan) / 3), 40, 0x5A);
    std::vector<std::uint8_t> cut(jpeg.begin(), jpeg.begin() + static_cast<long>(scan + 30));
    for (const auto* damaged : {&garbled, &cut}) {
        EXPECT_EQ(ReadJpegHeader(*damaged), (JpegSize{64, 48}));
        Dib decoded;
        EXPECT_NO_THROW(decoded = DecodeJpeg(*damaged));
        EXPECT_EQ(decoded.Width(), 64);
        EXPECT_EQ(decoded.Height(), 48);
    }
}

TEST(JpegCodec, FatalErrorsCarryLibjpegsMessageNumber) {
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int code;
    } cases[] = {
        {"text", {'n', 'o', 't', ' ', 'j', 'p', 'e', 'g'}, JERR_NO_SOI},
        {"start marker only", {0xFF, 0xD8}, JERR_NO_IMAGE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MessageOf<EJPEG>([&] { (void)ReadJpegHeader(c.bytes); }), JpegError(c.code))
            << c.name;
        EXPECT_EQ(MessageOf<EJPEG>([&] { (void)DecodeJpeg(c.bytes); }), JpegError(c.code))
            << c.name;
    }
    EXPECT_EQ(MessageOf<EJPEG>([] { (void)EncodeJpeg(Dib()); }), JpegError(JERR_EMPTY_IMAGE));
    EXPECT_EQ(ReadJpegHeader({}), (JpegSize{0, 0}));
    EXPECT_TRUE(DecodeJpeg({}).Empty());
}

// The same file with the frame header claiming side x side pixels.
std::vector<std::uint8_t> Claiming(std::vector<std::uint8_t> jpeg, std::uint8_t frameMarker,
                                   unsigned side) {
    const std::size_t frame = FindMarker(jpeg, frameMarker);
    for (std::size_t i : {5, 7}) // height and width, big-endian
        jpeg[frame + i] = static_cast<std::uint8_t>(side >> 8),
                     jpeg[frame + i + 1] = static_cast<std::uint8_t>(side & 0xFF);
    return jpeg;
}

TEST(JpegCodec, RefusesToDecodeBombsButReadsTheirHeader) {
    const auto huge = Claiming(EncodeJpeg(QuadrantPicture(16, 16)), 0xC0, 40000);
    EXPECT_EQ(ReadJpegHeader(huge), (JpegSize{40000, 40000}));
    EXPECT_EQ(MessageOf<EJPEG>([&] { (void)DecodeJpeg(huge); }), JpegError(JERR_IMAGE_TOO_BIG));

    // simple progression writes 10 scans for a colour picture
    EXPECT_EQ(DecodeJpeg(ProgressiveWithRepeatedScans(90)).Width(), 16);
    EXPECT_EQ(MessageOf<EJPEG>([] { (void)DecodeJpeg(ProgressiveWithRepeatedScans(110)); }),
              JpegError(JERR_IMAGE_TOO_BIG));
}

// A small progressive file claiming a large picture made libjpeg keep the
// coefficients of the whole picture and pass over it once for each scan.
TEST(JpegCodec, AMultiScanFileTooShortForItsBlocksIsRefusedBeforeItCostsMemory) {
    const auto progressive = Claiming(ProgressiveWithRepeatedScans(1), 0xC2, 4096);
    EXPECT_EQ(ReadJpegHeader(progressive), (JpegSize{4096, 4096}));
    EXPECT_EQ(MessageOf<EJPEG>([&] { (void)DecodeJpeg(progressive); }),
              JpegError(JERR_IMAGE_TOO_BIG));
    // One scan needs no store: a cut baseline file still shows what it has.
    EXPECT_EQ(DecodeJpeg(Claiming(EncodeJpeg(QuadrantPicture(16, 16)), 0xC0, 4096)).Width(), 4096);
}

// A CMYK JPEG showed as an empty picture: libjpeg converts no CMYK to RGB.
// Plain inks, Adobe's inverted inks and Adobe's YCCK all show the colours
// their inks leave of white.
TEST(JpegCodec, CmykPicturesShowTheColoursOfTheirInks) {
    // Cyan, magenta, yellow, black (255 is full ink), and red, green, blue.
    const struct {
        std::vector<std::uint8_t> inks;
        int red, green, blue;
    } quadrants[] = {
        {{0, 0, 0, 0}, 255, 255, 255},
        {{255, 0, 0, 0}, 0, 255, 255},
        {{0, 128, 255, 64}, 191, 95, 0},
        {{40, 80, 120, 255}, 0, 0, 0},
    };
    std::vector<std::vector<std::uint8_t>> plain, adobe;
    for (const auto& q : quadrants)
        plain.push_back(q.inks), adobe.push_back(AdobeInks(q.inks));
    const struct {
        const char* name;
        std::vector<std::uint8_t> jpeg;
    } files[] = {
        {"CMYK", RawJpeg(plain, JCS_CMYK, JCS_CMYK, false)},
        {"Adobe CMYK", RawJpeg(adobe, JCS_CMYK, JCS_CMYK, true)},
        {"Adobe YCCK", RawJpeg(adobe, JCS_CMYK, JCS_YCCK, true)},
    };
    for (const auto& file : files) {
        ASSERT_EQ(FactsOf(file.jpeg).components, 4) << file.name;
        const Dib decoded = DecodeJpeg(file.jpeg);
        ASSERT_EQ(decoded.Width(), 16) << file.name;
        for (int i = 0; i < 4; ++i) {
            const std::uint8_t* bgr = decoded.Row(i / 2 * 8 + 4) + 3 * (i % 2 * 8 + 4);
            EXPECT_NEAR(bgr[2], quadrants[i].red, 2) << file.name << " quadrant " << i;
            EXPECT_NEAR(bgr[1], quadrants[i].green, 2) << file.name << " quadrant " << i;
            EXPECT_NEAR(bgr[0], quadrants[i].blue, 2) << file.name << " quadrant " << i;
        }
    }
}

// Two components of no known colour space: the header reads, the pixels are
// refused with libjpeg's number for a conversion it does not have.
TEST(JpegCodec, AColourSpaceWithoutConversionIsRefusedWhenDecoded) {
    const std::vector<std::vector<std::uint8_t>> quadrants(4, {10, 20});
    const auto jpeg = RawJpeg(quadrants, JCS_UNKNOWN, JCS_UNKNOWN, false);
    EXPECT_EQ(ReadJpegHeader(jpeg), (JpegSize{16, 16}));
    EXPECT_EQ(MessageOf<EJPEG>([&] { (void)DecodeJpeg(jpeg); }),
              JpegError(JERR_CONVERSION_NOTIMPL));
}

// A huge file with a small picture was read whole.
TEST(JpegCodec, OnlyTheBytesThePictureCanUseAreRead) {
    const auto jpeg = EncodeJpeg(QuadrantPicture(64, 48));
    const std::size_t frame = FindMarker(jpeg, 0xC0);
    for (std::size_t cut = 0; cut < frame + 10; ++cut)
        EXPECT_EQ(JpegBytesNeeded(std::span(jpeg).first(cut)), std::nullopt) << cut;
    const std::uint64_t needed = frame + 2 + kJpegMarkerRoom + 4 * 64 * 48 * 3;
    EXPECT_EQ(JpegBytesNeeded(jpeg), needed);
    EXPECT_EQ(JpegBytesNeeded(std::vector<std::uint8_t>{'B', 'M', 0}), 3u); // not a JPEG

    TempFolder folder;
    const std::string path = folder / "padded.jpg";
    WriteFileReplacing(path, jpeg);
    std::filesystem::resize_file(path, std::uintmax_t{1} << 30); // sparse zeros after the picture
    const std::vector<std::uint8_t> read = ReadFileBytes(path, JpegBytesNeeded);
    EXPECT_EQ(read.size(), needed);
    EXPECT_EQ(DecodeJpeg(read), DecodeJpeg(jpeg));
}

} // namespace
