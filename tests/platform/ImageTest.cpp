#include "platform/Image.h"

#include <gtest/gtest.h>

namespace {

QImage Ramp(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x, y, 0));
    return image;
}

// Source column and row shown at a target pixel.
std::pair<int, int> Source(const QImage& tile, int x, int y) {
    const QRgb p = tile.pixel(x, y);
    return {qRed(p), qGreen(p)};
}

TEST(StretchedTile, RepeatsOrDropsRowsAndColumnsWithoutSmoothing) {
    const QImage source = Ramp(5, 3);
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
    const QImage source = Ramp(37, 23);
    const QSize target(301, 177);
    const QImage whole = StretchedTile(source, target, QRect(QPoint(0, 0), target));
    const QRect part(123, 45, 67, 89);
    EXPECT_EQ(StretchedTile(source, target, part), whole.copy(part));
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
    EXPECT_EQ(qBlue(image.Picture().Graphic()->DisplayImage().pixel(1, 1)), 200);
    image.SetAutoSize(true);
    EXPECT_EQ(image.size(), QSize(40, 30));
}

} // namespace
