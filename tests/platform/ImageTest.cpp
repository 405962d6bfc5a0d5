#include "platform/qt/Image.h"

#include <gtest/gtest.h>

namespace {

// Red the column, green the row.
Dib Ramp(int w, int h) {
    Dib image(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            image.Row(y)[3 * x + 1] = static_cast<uint8_t>(y);
            image.Row(y)[3 * x + 2] = static_cast<uint8_t>(x);
        }
    return image;
}

// Source column and row shown at a target pixel.
std::pair<int, int> Source(const QImage& tile, int x, int y) {
    const QRgb p = tile.pixel(x, y);
    return {qRed(p), qGreen(p)};
}

TEST(StretchedTile, RepeatsOrDropsRowsAndColumnsWithoutSmoothing) {
    const Dib source = Ramp(5, 3);
    // Doubled: each source pixel covers two by two target pixels.
    const QImage up = StretchedTile(source, {10, 6}, QRect(0, 0, 10, 6));
    EXPECT_EQ(Source(up, 0, 0), std::make_pair(0, 0));
    EXPECT_EQ(Source(up, 1, 1), std::make_pair(0, 0));
    EXPECT_EQ(Source(up, 9, 5), std::make_pair(4, 2));
    // Halved: every other pixel, truncated.
    const QImage down = StretchedTile(source, {2, 1}, QRect(0, 0, 2, 1));
    EXPECT_EQ(Source(down, 1, 0), std::make_pair(2, 0));
}

TEST(StretchedTile, AnExposedPartMatchesTheSamePartOfTheWhole) {
    const Dib source = Ramp(37, 23);
    const QSize target(301, 177);
    const QImage whole = StretchedTile(source, target, QRect(QPoint(0, 0), target));
    const QRect part(123, 45, 67, 89);
    EXPECT_EQ(StretchedTile(source, target, part), whole.copy(part));
}

// A picture in another format shows the colours of its 24-bit form, at every
// scale and for any exposed part.
TEST(StretchedTile, OtherFormatsShowTheirTwentyFourBitColours) {
    Dib palette(13, 7, 4);
    palette.SetPalette({{10, 20, 30}, {40, 50, 60}, {70, 80, 90}});
    Dib bytes(13, 7, 8);
    bytes.SetPalette({{1, 2, 3}, {200, 100, 50}, {7, 8, 9}});
    Dib masked(13, 7, 16);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x) {
            palette.SetIndex(x, y, static_cast<unsigned>(x + y) % 4); // 3: beyond the palette
            bytes.SetIndex(x, y, static_cast<unsigned>(x * 3 + y) % 5);
            masked.Row(y)[2 * x] = static_cast<uint8_t>(31 * x + y);
            masked.Row(y)[2 * x + 1] = static_cast<uint8_t>(x ^ y);
        }
    for (const Dib& source : {palette, bytes, masked}) {
        const Dib bgr = source.ToBgr24();
        for (const QSize target : {QSize(13, 7), QSize(52, 28), QSize(3, 2)}) {
            const QRect part = QRect(QPoint(1, 1), target) & QRect(QPoint(0, 0), target);
            EXPECT_EQ(StretchedTile(source, target, part), StretchedTile(bgr, target, part))
                << source.BitsPerPixel() << " bits at " << target.width();
        }
    }
}

// The zoom base's copy and a save's picture share the pixels until one is written.
TEST(TBitmap, ACopySharesItsPixelsUntilEitherIsWritten) {
    TBitmap original(4, 3);
    original.ScanLine(2)[5] = 9;
    const std::unique_ptr<TGraphic> copy = original.Clone();
    const auto& shared = static_cast<const TBitmap&>(*copy);
    EXPECT_TRUE(shared.Pixels().SharesPixelsWith(original.Pixels()));
    original.ScanLine(1)[0] = 7;
    EXPECT_FALSE(shared.Pixels().SharesPixelsWith(original.Pixels()));
    EXPECT_EQ(shared.ScanLine(1)[0], 0);
    EXPECT_EQ(shared.ScanLine(2)[5], 9);
    EXPECT_EQ(original.ScanLine(2)[5], 9);
}

TEST(TImage, DrawingOnAnEmptyControlMakesABitmapOfTheControlsSize) {
    TImage image(nullptr);
    image.resize(40, 30);
    TBitmap star(2, 2);
    star.ScanLine(1)[3] = 200;
    image.DrawOnCanvas(0, 0, star);
    ASSERT_NE(image.Picture().Graphic(), nullptr);
    EXPECT_EQ(image.Picture().Width(), 40);
    EXPECT_EQ(image.Picture().Height(), 30);
    EXPECT_EQ(image.Picture().Graphic()->ShownPixels()->Row(1)[3], 200);
    image.SetAutoSize(true);
    EXPECT_EQ(image.size(), QSize(40, 30));

    // A bitmap of the control's size becomes its picture without a copy.
    TImage fitted(nullptr);
    fitted.resize(2, 2);
    fitted.DrawOnCanvas(0, 0, star);
    EXPECT_TRUE(fitted.Picture().Graphic()->ShownPixels()->SharesPixelsWith(star.Pixels()));
}

} // namespace
