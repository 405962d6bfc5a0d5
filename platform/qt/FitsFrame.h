// A FITS frame as a picture: the image's values, kept as the file stored
// them, and the 8-bit grey picture that its display stretch makes of them,
// which is what painting, zoom and saving as BMP or JPEG see.
#pragma once

#include "Graphic.h"

#include "platform/core/DisplayStretch.h"
#include "platform/core/FitsImage.h"
#include "platform/core/FitsWcs.h"

#include <memory>
#include <optional>
#include <string>

class TFitsFrame : public TGraphic {
public:
    // Shown through the automatic stretch. `source` names the file it was
    // read from, empty for a frame made here.
    TFitsFrame(FitsImage image, std::string source);

    [[nodiscard]] const FitsImage& Image() const { return *image_; }
    [[nodiscard]] const std::string& Source() const { return source_; }
    // The sky coordinates of its header, when they are TAN or TAN-SIP.
    [[nodiscard]] const std::optional<FitsWcs>& Wcs() const { return wcs_; }
    [[nodiscard]] const DisplayStretch& Stretch() const { return stretch_; }
    // Shows the values through another stretch. Raises EOutOfMemory.
    void SetStretch(const DisplayStretch& stretch);

    [[nodiscard]] int Width() const override { return image_->width; }
    [[nodiscard]] int Height() const override { return image_->height; }
    [[nodiscard]] std::string ClassName() const override { return "TFitsFrame"; }
    [[nodiscard]] std::unique_ptr<TGraphic> Clone() const override;
    [[nodiscard]] const Dib* ShownPixels() const override { return &shown_; }

private:
    TFitsFrame() = default;

    std::shared_ptr<const FitsImage> image_;
    std::string source_;
    std::optional<FitsWcs> wcs_;
    DisplayStretch stretch_;
    Dib shown_;
};
