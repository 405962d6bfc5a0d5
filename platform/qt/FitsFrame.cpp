#include "FitsFrame.h"

TFitsFrame::TFitsFrame(FitsImage image, std::string source)
    : image_(std::make_shared<const FitsImage>(std::move(image))), source_(std::move(source)),
      wcs_(FitsWcs::FromCards(image_->cards)), stretch_(AutoStretch(*image_)),
      shown_(ShownGrey(*image_, stretch_)) {}

void TFitsFrame::SetStretch(const DisplayStretch& stretch) {
    shown_ = ShownGrey(*image_, stretch);
    stretch_ = stretch;
}

std::unique_ptr<TGraphic> TFitsFrame::Clone() const {
    // The values and the shown pixels are shared, not copied.
    std::unique_ptr<TFitsFrame> copy(new TFitsFrame);
    copy->image_ = image_;
    copy->source_ = source_;
    copy->wcs_ = wcs_;
    copy->stretch_ = stretch_;
    copy->shown_ = shown_;
    return copy;
}
