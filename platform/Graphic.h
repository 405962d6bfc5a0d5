// Pictures in memory. A TGraphic is one picture of some kind (a bitmap, JPEG
// data) that knows its size, can copy itself and can give the 32-bit image
// that the screen shows of it.
#pragma once

#include <QImage>

#include <memory>
#include <string>

class TGraphic {
public:
    virtual ~TGraphic() = default;
    [[nodiscard]] virtual int Width() const = 0;
    [[nodiscard]] virtual int Height() const = 0;
    // The picture kind's class name, as error messages quote it.
    [[nodiscard]] virtual std::string ClassName() const = 0;
    [[nodiscard]] virtual std::unique_ptr<TGraphic> Clone() const = 0;
    // The picture as shown: Format_RGB32, Width() x Height(). Built on first
    // use and kept; may raise the picture kind's errors.
    [[nodiscard]] virtual const QImage& DisplayImage() const = 0;
};
