// The picture of a picture control: empty, or one TGraphic that it owns.
#pragma once

#include "Graphic.h"

#include <memory>

class TPicture {
public:
    TPicture() = default;
    TPicture(const TPicture& other) { Assign(other); }
    TPicture& operator=(const TPicture& other) {
        Assign(other);
        return *this;
    }

    [[nodiscard]] TGraphic* Graphic() const { return graphic_.get(); }
    void SetGraphic(std::unique_ptr<TGraphic> graphic) { graphic_ = std::move(graphic); }
    // An independent copy of the other picture, of the same kind.
    void Assign(const TPicture& other) {
        graphic_ = other.graphic_ ? other.graphic_->Clone() : nullptr;
    }
    [[nodiscard]] int Width() const { return graphic_ ? graphic_->Width() : 0; }
    [[nodiscard]] int Height() const { return graphic_ ? graphic_->Height() : 0; }

private:
    std::unique_ptr<TGraphic> graphic_;
};
