// TImage, the picture control. With stretch on, the picture fills the
// control's bounds, nearest-neighbour (rows and columns repeated or dropped);
// with auto-size on, the control takes its picture's size. Painting touches
// only the exposed rectangle, so a huge zoomed picture repaints as fast as a
// small one, and converts only that rectangle to the screen's format, so no
// second full-size copy of the picture is kept.
#pragma once

#include "Bitmap.h"
#include "Picture.h"

#include <QImage>
#include <QWidget>

class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent);

    [[nodiscard]] TPicture& Picture() { return picture_; }
    [[nodiscard]] const TPicture& Picture() const { return picture_; }
    // Replaces the picture and repaints (and fits the size when auto-size is on).
    void SetPicture(const TPicture& picture);
    void SetGraphic(std::unique_ptr<TGraphic> graphic);

    [[nodiscard]] bool Stretch() const { return stretch_; }
    void SetStretch(bool on);
    [[nodiscard]] bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool on);

    // Draws a bitmap onto the control's own drawing bitmap at (x, y). When the
    // control has no picture yet, its picture becomes a bitmap of the
    // control's size first; a bitmap that covers all of it is then shared,
    // not copied.
    void DrawOnCanvas(int x, int y, const TBitmap& bitmap);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void PictureChanged();

    TPicture picture_;
    bool stretch_ = false;
    bool autoSize_ = false;
};

// The part `exposed` of `source` stretched to `targetSize`, nearest-neighbour:
// target pixel (x, y) shows source pixel (x * Ws / Wd, y * Hs / Hd), in the
// colours Dib::ToBgr24 gives. The result is Format_RGB32, of exposed's size;
// `source` must not be empty.
[[nodiscard]] QImage StretchedTile(const Dib& source, QSize targetSize, const QRect& exposed);
