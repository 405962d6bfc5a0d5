#include "AutoSize.h"

#include <algorithm>

std::optional<AutoSizeFit> FitToControls(const std::vector<QRect>& visibleBounds) {
    if (visibleBounds.empty())
        return std::nullopt;
    // Corners taken one by one: QRect::united would ignore a zero-sized
    // control, which still pins its corner.
    const QRect& first = visibleBounds.front();
    int left = first.x(), top = first.y();
    int right = first.x() + first.width(), bottom = first.y() + first.height();
    for (const QRect& r : visibleBounds) {
        left = std::min(left, r.x());
        top = std::min(top, r.y());
        right = std::max(right, r.x() + r.width());
        bottom = std::max(bottom, r.y() + r.height());
    }
    return AutoSizeFit{QPoint(-left, -top), QSize(right - left, bottom - top)};
}
