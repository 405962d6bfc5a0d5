// The FITS reader and writer on small files built card by card.
#include "platform/core/FitsImage.h"
#include "platform/core/Exceptions.h"

#include "support/MessageOf.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Bytes = std::vector<std::uint8_t>;

// One header and data unit: the cards, END, blanks to the block, then the
// data padded with zeros to the block.
Bytes Unit(std::vector<std::string> cards, const Bytes& data) {
    cards.push_back("END");
    Bytes bytes;
    for (std::string card : cards) {
        card.resize(80, ' ');
        bytes.insert(bytes.end(), card.begin(), card.end());
    }
    bytes.resize((bytes.size() + 2879) / 2880 * 2880, ' ');
    bytes.insert(bytes.end(), data.begin(), data.end());
    bytes.resize((bytes.size() + 2879) / 2880 * 2880, 0);
    return bytes;
}

Bytes Joined(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string Card(const std::string& key, const std::string& value) {
    std::string card = key;
    card.resize(8, ' ');
    return card + "= " + std::string(20 - std::min<size_t>(20, value.size()), ' ') + value;
}

std::vector<std::string> Primary(int bitpix, std::vector<long> axes) {
    std::vector<std::string> cards = {Card("SIMPLE", "T"), Card("BITPIX", std::to_string(bitpix)),
                                      Card("NAXIS", std::to_string(axes.size()))};
    for (size_t i = 0; i < axes.size(); ++i)
        cards.push_back(Card("NAXIS" + std::to_string(i + 1), std::to_string(axes[i])));
    return cards;
}

std::vector<std::string> With(std::vector<std::string> cards,
                              const std::vector<std::string>& more) {
    cards.insert(cards.end(), more.begin(), more.end());
    return cards;
}

struct PixelCase {
    int bitpix;
    std::vector<std::string> scaling;
    Bytes data; // two pixels, big-endian
    double first, second;
};

TEST(FitsImageTest, ReadsEveryPixelTypeWithItsScale) {
    const PixelCase cases[] = {
        {8, {}, {0x00, 0xff}, 0, 255},
        {16, {Card("BZERO", "32768")}, {0x80, 0x00, 0xff, 0xff}, 0, 32767},
        {32, {}, {0, 0, 0, 5, 0xff, 0xff, 0xff, 0xfe}, 5, -2},
        {-32,
         {Card("BSCALE", "2"), Card("BZERO", "1")},
         {0x3f, 0xc0, 0, 0, 0x7f, 0xc0, 0, 0},
         4,
         NAN},
        {-64, {}, {0x40, 0x04, 0, 0, 0, 0, 0, 0, 0xbf, 0xf0, 0, 0, 0, 0, 0, 0}, 2.5, -1},
    };
    for (const PixelCase& c : cases) {
        const FitsImage image =
            DecodeFits(Unit(With(Primary(c.bitpix, {2, 1}), c.scaling), c.data));
        EXPECT_EQ(image.bitpix, c.bitpix);
        EXPECT_EQ(image.Value(0, 0), c.first) << c.bitpix;
        if (std::isnan(c.second))
            EXPECT_TRUE(std::isnan(image.Value(1, 0))) << c.bitpix;
        else
            EXPECT_EQ(image.Value(1, 0), c.second) << c.bitpix;
    }
}

// Rows from the bottom: the first stored row is y = 0.
TEST(FitsImageTest, TakesTheFirstPlaneOfACubeAndTheFirstImageExtension) {
    const Bytes cube = Unit(Primary(8, {2, 2, 2}), {1, 2, 3, 4, 5, 6, 7, 8});
    const FitsImage plane = DecodeFits(cube);
    EXPECT_EQ(plane.width, 2);
    EXPECT_EQ(plane.height, 2);
    EXPECT_EQ(std::get<std::vector<std::uint8_t>>(plane.stored), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(plane.Value(0, 1), 3);

    const Bytes table =
        Unit({Card("XTENSION", "'BINTABLE'"), Card("BITPIX", "8"), Card("NAXIS", "2"),
              Card("NAXIS1", "1"), Card("NAXIS2", "1"), Card("PCOUNT", "0"), Card("GCOUNT", "1"),
              Card("TFIELDS", "1"), Card("TFORM1", "'1B'")},
             {9});
    const Bytes extension = Unit(
        {Card("XTENSION", "'IMAGE'"), Card("BITPIX", "16"), Card("NAXIS", "2"), Card("NAXIS1", "1"),
         Card("NAXIS2", "1"), Card("PCOUNT", "0"), Card("GCOUNT", "1"), Card("OBJECT", "'M 42'")},
        {0x01, 0x00});
    const Bytes file =
        Joined(Joined(Unit(With(Primary(8, {}), {Card("EXTEND", "T")}), {}), table), extension);
    const FitsImage image = DecodeFits(file);
    EXPECT_EQ(image.Value(0, 0), 256);
    EXPECT_EQ(FitsCardString(image.cards, "OBJECT"), "M 42");
    // Only up to the end of the image is needed, whatever follows it.
    const Bytes longer = Joined(file, Unit(Primary(8, {100, 100}), Bytes(10000)));
    EXPECT_EQ(FitsBytesNeeded(longer), file.size());
    EXPECT_EQ(FitsBytesNeeded(std::span(file).first(2880)), std::nullopt);
}

TEST(FitsImageTest, WritesBackTheSameDataAndCardsWithHistoryAfterThem) {
    const Bytes original = Unit(
        With(Primary(16, {3, 2}), {Card("BZERO", "32768"), Card("BSCALE", "1"),
                                   "COMMENT   a comment the file had", Card("EXPTIME", "60.0")}),
        {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0x80, 0});
    const FitsImage image = DecodeFits(original);
    EXPECT_EQ(EncodeFitsImage(image).size(), original.size());
    const Bytes saved = EncodeFitsImage(image, "KALVIR: saved from a.fits");
    const FitsImage again = DecodeFits(saved);
    EXPECT_EQ(again.stored, image.stored);
    ASSERT_EQ(again.cards.size(), image.cards.size() + 1);
    EXPECT_TRUE(std::equal(image.cards.begin(), image.cards.end(), again.cards.begin()));
    EXPECT_EQ(again.cards.back().substr(0, 35), "HISTORY KALVIR: saved from a.fits  ");
    // The data unit is the original's, byte for byte.
    EXPECT_TRUE(std::equal(original.end() - 2880, original.end(), saved.end() - 2880));
}

// Found by the fuzz target: a card with a malformed keyword was kept, and
// the file saved with it did not read back.
TEST(FitsImageTest, DropsMalformedKeywordsSoThatASavedFileReadsBack) {
    const FitsImage image = DecodeFits(Unit(
        With(Primary(8, {1, 1}), {"BITPIX #=                   16", Card("OBJECT", "'x'")}), {7}));
    EXPECT_EQ(image.cards.size(), 1u);
    EXPECT_EQ(DecodeFits(EncodeFitsImage(image)).Value(0, 0), 7);
}

TEST(FitsImageTest, RefusesWhatHoldsNoReadableImage) {
    // cfitsio reads whole blocks: a last block cut short, even in its
    // padding, was read past the end of the bytes (found by the fuzz target).
    Bytes cut = Unit(Primary(16, {100, 100}), Bytes(20000));
    cut.resize(5760);
    Bytes padding = Unit(Primary(8, {2, 1}), {1, 2});
    padding.resize(2880 + 2);
    const std::pair<const char*, Bytes> cases[] = {
        {"not FITS", Bytes(2880, 'x')},
        {"one axis", Unit(Primary(8, {4}), {1, 2, 3, 4})},
        {"no data", Unit(Primary(8, {}), {})},
        {"data cut short", cut},
        {"padding cut short", padding},
        {"BITPIX 64", Unit(Primary(64, {1, 1}), Bytes(8))},
        {"too large", Unit(Primary(8, {100000, 100000}), {})},
    };
    for (const auto& [name, bytes] : cases)
        EXPECT_EQ(MessageOf<EInvalidGraphic>([&] {
                      (void)DecodeFits(bytes);
                  }).rfind("FITS イメージが不正です", 0),
                  0u)
            << name;
}

TEST(FitsImageTest, AHeaderWithoutEndStopsTheReadingAtItsLimit) {
    const Bytes endless(2880 * (kMaxFitsHeaderBlocks + 5), ' ');
    EXPECT_EQ(FitsBytesNeeded(endless), std::uint64_t{2880} * kMaxFitsHeaderBlocks);
}

} // namespace
