#include "CodecTestSupport.h"

#include "platform/core/BmpReader.h"
#include "platform/core/BmpWriter.h"
#include "platform/core/Exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>

namespace {

using namespace codec_test;

const std::string kBadBitmap = "ビットマップイメージが不正です";

std::uint32_t U32At(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 | std::uint32_t{b.at(at + 3)} << 24;
}

std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> bytes, std::size_t length) {
    bytes.resize(length);
    return bytes;
}

void SetU32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        b.at(at + i) = static_cast<std::uint8_t>(value >> 8 * i);
}

// A picture of width x height at the given depth whose bytes differ from row to row and along a
// row.
Dib Pattern(std::int32_t width, std::int32_t height, int bits) {
    Dib picture(width, height, bits);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < picture.Stride(); ++x)
            picture.Row(y)[x] = static_cast<std::uint8_t>(x * 7 + static_cast<std::size_t>(y) * 13);
    return picture;
}

// A file's bytes as a source that keeps the largest piece asked for at once
// and how many bytes it gave.
class CountingSource final : public ByteSource {
public:
    explicit CountingSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    [[nodiscard]] std::uint64_t Size() const override { return bytes_.size(); }
    std::size_t Read(std::span<std::uint8_t> into) override {
        largest = std::max(largest, into.size());
        const std::size_t n = std::min(into.size(), bytes_.size() - given);
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(given), n, into.begin());
        given += n;
        return n;
    }
    std::size_t largest = 0;
    std::size_t given = 0;

private:
    std::span<const std::uint8_t> bytes_;
};

// The picture a read gives, or the message it raises.
template <typename Read> std::variant<Dib, std::string> Outcome(Read read) {
    try {
        return read();
    } catch (const Exception& e) {
        return e.Message();
    }
}

bool RowIsZero(const Dib& picture, int y) {
    return std::all_of(picture.Row(y), picture.Row(y) + picture.Stride(),
                       [](std::uint8_t b) { return b == 0; });
}

TEST(BmpReader, ReadsEveryGoodFileAsItsReferenceInItsOwnDepth) {
    const struct {
        const char* file;
        const char* reference;
        int bits;
    } cases[] = {
        {"pal1", "pal1", 1},
        {"pal1bg", "pal1bg", 1},
        {"pal1wb", "pal1", 1},
        {"pal4", "pal4", 4},
        {"pal4gs", "pal4gs", 4},
        {"pal4rle", "pal4", 4},
        {"pal8-0", "pal8", 8},
        {"pal8", "pal8", 8},
        {"pal8gs", "pal8gs", 8},
        {"pal8os2", "pal8", 8},
        {"pal8rle", "pal8", 8},
        {"pal8topdown", "pal8", 8},
        {"pal8v4", "pal8", 8},
        {"pal8v5", "pal8", 8},
        {"pal8w124", "pal8w124", 8},
        {"pal8w125", "pal8w125", 8},
        {"pal8w126", "pal8w126", 8},
        {"pal8nonsquare", "pal8nonsquare", 8},
        {"rgb16-565", "rgb16-565", 16},
        {"rgb16-565pal", "rgb16-565", 16},
        {"rgb16", "rgb16", 16},
        {"rgb16bfdef", "rgb16", 16},
        {"rgb24", "rgb24", 24},
        {"rgb24pal", "rgb24", 24},
        {"rgb32", "rgb24", 32},
        {"rgb32bf", "rgb24", 32},
        {"rgb32bfdef", "rgb24", 32},
    };
    for (const auto& c : cases) {
        const Dib picture = ReadBmp(TestFile(std::string("bmpsuite/g/") + c.file + ".bmp"));
        EXPECT_EQ(picture.BitsPerPixel(), c.bits) << c.file;
        EXPECT_EQ(PixelDifference(
                      picture, ReadPpm(std::string("bmpsuite/reference/") + c.reference + ".ppm")),
                  "")
            << c.file;
    }
}

// Whatever a file holds, reading only the bytes its header says it needs
// gives what reading the whole file gives.
TEST(BmpReader, EverySuiteFileReadsTheSameFromTheBytesItNeeds) {
    const auto outcome = [](const std::vector<std::uint8_t>& bytes) {
        try {
            const Dib picture = ReadBmp(bytes);
            return std::to_string(picture.Width()) + "x" + std::to_string(picture.Height()) + " " +
                   std::string(picture.Row(0),
                               picture.Row(0) + picture.Stride() * picture.Height());
        } catch (const EInvalidGraphic& e) {
            return e.Message();
        }
    };
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(TestPath("bmpsuite")))
        if (entry.path().extension() == ".bmp") {
            const std::string path = entry.path().string();
            EXPECT_EQ(outcome(ReadFileBytes(path, BmpBytesNeeded)), outcome(ReadFileBytes(path)))
                << path;
            ++files;
        }
    EXPECT_GT(files, 40);
}

TEST(BmpReader, RefusesBrokenFilesAndReadsMerelyOddOnesSafely) {
    for (const char* file :
         {"badbitcount", "badpalettesize", "badplanes", "badrle", "badrle4", "badrle4bis",
          "badrle4ter", "badrlebis", "badrleter", "badwidth", "reallybig", "rletopdown"}) {
        const auto bytes = TestFile(std::string("bmpsuite/b/") + file + ".bmp");
        EXPECT_EQ(MessageOf<EInvalidGraphic>([&] { (void)ReadBmp(bytes); }), kBadBitmap) << file;
    }
    // Wrong sizes and densities in fields the reader does not need.
    const Dib pal1 = ReadPpm("bmpsuite/reference/pal1.ppm");
    for (const char* file : {"badbitssize", "baddens1", "baddens2", "badfilesize", "badheadersize"})
        EXPECT_EQ(
            PixelDifference(ReadBmp(TestFile(std::string("bmpsuite/b/") + file + ".bmp")), pal1),
            "")
            << file;
}

TEST(BmpReader, ShowsIndicesBeyondThePaletteAsBlack) {
    const Dib picture = ReadBmp(TestFile("bmpsuite/b/pal8badindex.bmp"));
    ASSERT_EQ(picture.Palette().size(), 256u);
    const Dib bgr = picture.ToBgr24();
    int beyond = 0;
    for (int y = 0; y < picture.Height(); ++y) {
        for (int x = 0; x < picture.Width(); ++x) {
            if (picture.Index(x, y) < 101)
                continue;
            ++beyond;
            const std::uint8_t* p = bgr.Row(y) + 3 * x;
            EXPECT_EQ(p[0] | p[1] | p[2], 0) << x << "," << y;
        }
    }
    EXPECT_GT(beyond, 0);
}

TEST(BmpReader, ReadsMasksWithAnEmptyChannel) {
    const Dib picture = ReadBmp(TestFile("bmpsuite/b/rgb16-880.bmp"));
    EXPECT_EQ((picture.Masks()), (DibMasks{0xFF00, 0x00FF, 0}));
    const Dib bgr = picture.ToBgr24();
    for (int y = 0; y < bgr.Height(); ++y)
        for (int x = 0; x < bgr.Width(); ++x)
            ASSERT_EQ(bgr.Row(y)[3 * x], 0) << x << "," << y;
}

TEST(BmpReader, RefusesFilesCutInTheirHeadersOrPalette) {
    const auto pal8 = TestFile("bmpsuite/g/pal8.bmp");
    for (std::size_t length : {1, 2, 13, 17, 30, 53, 500})
        EXPECT_EQ(MessageOf<EInvalidGraphic>([&] { (void)ReadBmp(Cut(pal8, length)); }), kBadBitmap)
            << length;
    auto unsigned_ = pal8;
    unsigned_[0] = 'M';
    EXPECT_EQ(MessageOf<EInvalidGraphic>([&] { (void)ReadBmp(unsigned_); }), kBadBitmap);
    EXPECT_TRUE(ReadBmp({}).Empty());
}

TEST(BmpReader, ReadsPixelDataCutShortAsFarAsItGoes) {
    const struct {
        const char* cut;
        std::size_t length; // bytes of the cut file kept
        const char* whole;
        int rowsKept; // complete rows, in the order the file stores them
        bool topDown;
    } cases[] = {
        {"b/shortfile", 273, "g/pal1", 13, false}, // 1 bit, 16 bytes a row from offset 62
        {"g/rgb24", 54 + 10 * 384 + 100, "g/rgb24", 10, false},
        {"g/pal8topdown", 1062 + 20 * 128 + 3, "g/pal8topdown", 20, true},
        {"g/pal4rle", 1500, "g/pal4rle", 1, false},
    };
    for (const auto& c : cases) {
        const Dib cut = ReadBmp(Cut(TestFile(std::string("bmpsuite/") + c.cut + ".bmp"), c.length));
        const Dib whole = ReadBmp(TestFile(std::string("bmpsuite/") + c.whole + ".bmp"));
        ASSERT_EQ(cut.Height(), whole.Height()) << c.cut;
        for (int i = 0; i < c.rowsKept; ++i) {
            const int y = c.topDown ? i : whole.Height() - 1 - i;
            EXPECT_TRUE(std::equal(cut.Row(y), cut.Row(y) + cut.Stride(), whole.Row(y)))
                << c.cut << " row " << y;
        }
        EXPECT_TRUE(RowIsZero(cut, c.topDown ? cut.Height() - 1 : 0)) << c.cut;
    }
}

// Opening a file reads it from the file piece by piece instead of whole:
// every file, also one cut anywhere, must read as its bytes read.
TEST(BmpReader, EveryFileReadsFromItsSourceAsFromItsBytes) {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(TestPath("bmpsuite")))
        if (entry.path().extension() == ".bmp")
            files.emplace_back(entry.path().filename().string(), ReadFileBytes(entry.path()));
    EXPECT_GT(files.size(), 40u);
    // Pixel data that overlaps the headers, that lies beyond the first 64 KiB
    // read, that spans several pieces, bottom-up and top-down.
    auto overlapping = EncodeBmp(Pattern(40, 30, 24));
    SetU32(overlapping, 10, 0);
    auto apart = EncodeBmp(Pattern(33, 20, 8));
    const std::uint32_t pixelsAt = U32At(apart, 10);
    apart.insert(apart.begin() + pixelsAt, 100000, 0xAB);
    SetU32(apart, 10, pixelsAt + 100000);
    const auto large = EncodeBmp(Pattern(1500, 700, 24));
    auto topDown = large;
    SetU32(topDown, 22, static_cast<std::uint32_t>(-700));
    files.insert(
        files.end(),
        {{"overlapping", overlapping}, {"apart", apart}, {"large", large}, {"topDown", topDown}});

    const TempFolder folder;
    for (const auto& [name, bytes] : files) {
        for (const std::size_t length :
             {bytes.size(), bytes.size() - 1, bytes.size() / 2, bytes.size() / 3, std::size_t{1100},
              std::size_t{60}, std::size_t{20}, std::size_t{0}}) {
            const std::string path = folder / "cut.bmp";
            std::ofstream(path, std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(std::min(length, bytes.size())));
            EXPECT_TRUE(Outcome([&] {
                            FileSource file(path);
                            return ReadBmp(file);
                        }) == Outcome([&] { return ReadBmp(ReadFileBytes(path, BmpBytesNeeded)); }))
                << name << " cut to " << length;
        }
    }
}

TEST(BmpReader, HoldsOnlyABoundedPieceOfTheFileBesidesThePicture) {
    for (const int height : {700, -700}) {
        auto bytes = EncodeBmp(Pattern(1500, 700, 24)); // 4500 bytes a row, 3 MiB
        SetU32(bytes, 22, static_cast<std::uint32_t>(height));
        CountingSource source(bytes);
        EXPECT_EQ(ReadBmp(source), ReadBmp(bytes)) << height;
        EXPECT_LE(source.largest, kBmpReadPiece) << height;
        EXPECT_EQ(source.given, bytes.size()) << height;
    }
}

TEST(BmpWriter, WritesTheUncompressedLayout) {
    Dib rgb(2, 2, 24);
    std::fill_n(rgb.Row(0), 6, 0x11); // top row
    std::fill_n(rgb.Row(1), 6, 0x22);
    Dib indexed(3, 1, 8);
    indexed.SetPalette({{1, 2, 3}, {4, 5, 6}});
    indexed.SetIndex(1, 0, 1);
    const struct {
        const char* name;
        const Dib& picture;
        std::vector<std::uint8_t> file;
    } cases[] = {
        {"24-bit", rgb, {'B',  'M',  70,   0,    0,    0,    0, 0, 0, 0, 54, 0, 0, 0, // file header
                         40,   0,    0,    0,    2,    0,    0, 0, 2, 0, 0,  0, 1, 0,
                         24,   0,    0,    0,    0,    0, // info header
                         16,   0,    0,    0,    0,    0,    0, 0, 0, 0, 0,  0, 0, 0,
                         0,    0,    0,    0,    0,    0,          //
                         0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0, 0, // bottom row first
                         0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0, 0}},
        {"8-bit", indexed, {'B', 'M', 66, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0,                   //
                            40,  0,   0,  0, 3, 0, 0, 0, 1, 0, 0,  0, 1, 0, 8, 0, 0, 0, 0, 0, //
                            4,   0,   0,  0, 0, 0, 0, 0, 0, 0, 0,  0, 2, 0, 0, 0, 0, 0, 0, 0, //
                            1,   2,   3,  0, 4, 5, 6, 0, // palette: B, G, R, 0
                            0,   1,   0,  0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeBmp(c.picture), c.file) << c.name;
        EXPECT_EQ(ReadBmp(c.file), c.picture) << c.name;
    }
    std::vector<std::uint8_t> rows(2 * 10, 0x22);
    std::fill_n(rows.begin(), 6, 0x11);
    EXPECT_EQ(EncodeBmp24(2, 2, rows, 10), cases[0].file);
    EXPECT_TRUE(EncodeBmp(Dib()).empty());
    EXPECT_EQ(ReadBmp(EncodeBmp(Dib(3, 2, 4))).Palette(), std::vector<DibColor>(16));
}

TEST(BmpWriter, RoundTripsByteExact) {
    Dib rgb(7, 5, 24); // 21 bytes a row: 3 bytes of padding
    Dib indexed(9, 4, 8);
    indexed.SetPalette({{0, 0, 0}, {10, 20, 30}, {200, 100, 50}, {255, 255, 255}});
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 21; ++x)
            rgb.Row(y)[x] = static_cast<std::uint8_t>(x * 37 + y * 11);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 9; ++x)
            indexed.SetIndex(x, y, (x + y) % 4);
    for (const Dib* picture : {&rgb, &indexed}) {
        const auto file = EncodeBmp(*picture);
        const Dib back = ReadBmp(file);
        EXPECT_EQ(back, *picture) << picture->BitsPerPixel();
        EXPECT_EQ(EncodeBmp(back), file) << picture->BitsPerPixel();
    }
}

TEST(BmpWriter, WritesOddFilesBackInTheirOwnDepth) {
    const struct {
        const char* file;
        const char* reference;
        int bits;
        std::uint32_t compression; // 0 none, 3 BITFIELDS
        std::uint32_t paletteSize;
    } cases[] = {
        {"pal8os2", "pal8", 8, 0, 256},       {"pal8rle", "pal8", 8, 0, 252},
        {"pal4rle", "pal4", 4, 0, 12},        {"pal8topdown", "pal8", 8, 0, 252},
        {"rgb16-565", "rgb16-565", 16, 3, 0}, {"rgb16-565pal", "rgb16-565", 16, 3, 0},
        {"rgb16bfdef", "rgb16", 16, 0, 0},    {"rgb32bf", "rgb24", 32, 3, 0},
    };
    for (const auto& c : cases) {
        const auto file =
            EncodeBmp(ReadBmp(TestFile(std::string("bmpsuite/g/") + c.file + ".bmp")));
        EXPECT_EQ(U32At(file, 14), 40u) << c.file;
        EXPECT_EQ(file.at(28), c.bits) << c.file;
        EXPECT_EQ(U32At(file, 30), c.compression) << c.file;
        EXPECT_EQ(U32At(file, 46), c.paletteSize) << c.file;
        EXPECT_EQ(PixelDifference(ReadBmp(file), ReadPpm(std::string("bmpsuite/reference/") +
                                                         c.reference + ".ppm")),
                  "")
            << c.file;
    }
}

} // namespace
