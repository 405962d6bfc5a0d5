#include "ImageSize.h"

#include "platform/core/Numbers.h"

namespace {

// Image pixels along one side: the camera pixels divided as reals, truncated.
int32_t BinnedSide(const std::string& text, int32_t binningFactor) {
    const int32_t cameraPixels = StrToInt(text);
    return checked::Trunc(checked::Div(cameraPixels, binningFactor));
}

} // namespace

ImageSize ImageSizeFromTexts(const SimulationTexts& texts, int32_t binningFactor) {
    ImageSize size;
    size.width = BinnedSide(texts.x, binningFactor);
    size.height = BinnedSide(texts.y, binningFactor);
    return size;
}

std::optional<std::string> SizeRefusal(ImageSize size, int32_t maxSide) {
    if (size.width > maxSide || size.height > maxSide)
        return "一辺が" + std::to_string(maxSide) + "ピクセルを超えて入力することはできません";
    if (size.width <= 0 || size.height <= 0)
        return "画像の幅と高さは 1 ピクセル以上にしてください";
    return std::nullopt;
}
