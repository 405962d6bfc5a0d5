#include "JpegImage.h"

#include "platform/core/Exceptions.h"
#include "platform/core/JpegCodec.h"

TJPEGImage::TJPEGImage(std::vector<std::uint8_t> bytes)
    : bytes_(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes))) {
    // A JPEG header holds 16-bit sides, so they fit an int.
    const JpegSize size = ReadJpegHeader(*bytes_);
    width_ = static_cast<int>(size.width);
    height_ = static_cast<int>(size.height);
}

const Dib& TJPEGImage::Decoded() const {
    if (!decoded_)
        decoded_ = std::make_shared<const Dib>(DecodeJpeg(*bytes_));
    return *decoded_;
}

bool TJPEGImage::Decode(JpegDecodeProgress& progress) {
    if (decoded_)
        return true;
    std::optional<Dib> picture = DecodeJpeg(*bytes_, progress);
    if (!picture)
        return false;
    decoded_ = std::make_shared<const Dib>(std::move(*picture));
    return true;
}

std::unique_ptr<TGraphic> TJPEGImage::Clone() const {
    return std::make_unique<TJPEGImage>(*this);
}

const Dib* TJPEGImage::ShownPixels() const {
    if (undecodable_)
        return nullptr;
    try {
        return &Decoded();
    } catch (const Exception&) { // EJPEG, or a picture too large to decode
        undecodable_ = true;
        return nullptr;
    }
}
