// Pictures in memory. A TGraphic is one picture of some kind (a bitmap, JPEG
// data) that knows its size, can copy itself and gives the pixels that the
// screen shows of it.
#pragma once

#include "platform/core/Dib.h"

#include <memory>
#include <string>

class TGraphic {
public:
    virtual ~TGraphic() = default;
    [[nodiscard]] virtual int Width() const = 0;
    [[nodiscard]] virtual int Height() const = 0;
    // The picture kind's class name, as error messages quote it.
    [[nodiscard]] virtual std::string ClassName() const = 0;
    // An independent picture; it shares the pixels until one of the two is written.
    [[nodiscard]] virtual std::unique_ptr<TGraphic> Clone() const = 0;
    // The pixels as shown, Width() x Height(), in the picture's own format:
    // painting converts only the part it shows. None when there is nothing
    // to show (data that cannot be decoded); never raises.
    [[nodiscard]] virtual const Dib* ShownPixels() const = 0;
};
