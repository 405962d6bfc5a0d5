// A JPEG picture: the file's bytes as read, with the size from its header.
// The pixels are decoded by libjpeg on first use and kept. A JPEG picture
// saved as JPEG writes its bytes back unchanged.
#pragma once

#include "Graphic.h"

#include "platform/core/Dib.h"
#include "platform/core/JpegCodec.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class TJPEGImage : public TGraphic {
public:
    // Reads the header; libjpeg's fatal errors raise EJPEG.
    explicit TJPEGImage(std::vector<std::uint8_t> bytes);

    [[nodiscard]] const std::vector<std::uint8_t>& Bytes() const { return *bytes_; }
    // The pixels as 24-bit rows, decoded on first use; may raise EJPEG.
    [[nodiscard]] const Dib& Decoded() const;
    // Decodes the pixels now, on the calling thread (a worker's, say), unless
    // that was done; false when `progress` was cancelled first. Data that
    // libjpeg cannot decode at all raises EJPEG, so that the user hears of it
    // when the picture is opened.
    bool Decode(JpegDecodeProgress& progress);

    [[nodiscard]] int Width() const override { return width_; }
    [[nodiscard]] int Height() const override { return height_; }
    [[nodiscard]] std::string ClassName() const override { return "TJPEGImage"; }
    [[nodiscard]] std::unique_ptr<TGraphic> Clone() const override;
    // Data that libjpeg cannot decode at all shows nothing: a paint must not
    // fail. Saving still reports the error.
    [[nodiscard]] const Dib* ShownPixels() const override;

private:
    std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
    int width_ = 0;
    int height_ = 0;
    mutable std::shared_ptr<const Dib> decoded_;
    mutable bool undecodable_ = false;
};
