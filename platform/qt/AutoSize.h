// The fitting rule of a form whose auto-size flag is on: the bounding box of
// its visible controls is moved to the client origin and becomes the client
// area. Hidden controls do not count.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>
#include <vector>

struct AutoSizeFit {
    QPoint shift;     // added to every visible control's position
    QSize clientSize; // the client area after fitting
};

// Nothing to fit when no control is visible.
[[nodiscard]] std::optional<AutoSizeFit> FitToControls(const std::vector<QRect>& visibleBounds);
