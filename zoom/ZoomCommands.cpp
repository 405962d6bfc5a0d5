#include "ZoomCommands.h"

#include "ZoomSteps.h"

#include "document/Child.h"
#include "document/DocumentFrame.h"
#include "platform/core/Numbers.h"

#include <optional>

namespace {

using StepFunction = std::optional<ZoomStep> (*)(PixelSize, int32_t);

// The active document window and the step it would take, or nothing when there
// is no window or the step is refused. A ZomN that is not an integer raises
// the conversion error before anything has changed.
std::optional<std::pair<TChild*, ZoomStep>> NextStep(TDocumentFrame& frame, StepFunction step) {
    TChild* child = frame.ActiveChild();
    if (!child)
        return std::nullopt;
    const PixelSize base{child->ImageZm->width(), child->ImageZm->height()};
    const int32_t exponent = StrToInt(child->ZomN);
    if (auto next = step(base, exponent))
        return std::pair{child, std::move(*next)};
    return std::nullopt;
}

// Both directions first stop every automatic sizing, so that only the sizes
// set next count, and let the picture fill whatever bounds it gets.
void PrepareImage(TChild& child) {
    child.SetAutoSize(false);
    child.Image->SetAutoSize(false);
    child.Image->SetStretch(true);
}

void Record(TDocumentFrame& frame, TChild& child, const ZoomStep& step) {
    frame.SetZoomText(QString::fromStdString(step.readout));
    child.ZomN = std::to_string(step.exponent);
}

} // namespace

void ZoomInCommand(TDocumentFrame& frame) {
    const auto next = NextStep(frame, ZoomIn);
    if (!next)
        return;
    auto& [child, step] = *next;
    PrepareImage(*child);
    child->SetClientWidth(step.size.width);
    child->SetClientHeight(step.size.height);
    child->Image->resize(step.size.width, step.size.height);
    Record(frame, *child, step);
}

void ZoomOutCommand(TDocumentFrame& frame) {
    const auto next = NextStep(frame, ZoomOut);
    if (!next)
        return;
    auto& [child, step] = *next;
    PrepareImage(*child);
    child->Image->resize(step.size.width, step.size.height);
    // Fitting moves the picture to the client origin and sizes the window to it.
    child->SetAutoSize(true);
    Record(frame, *child, step);
}
