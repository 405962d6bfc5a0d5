// The desktop: the work area (the primary screen less its panels and task
// bars) and the primary screen's full size, in pixels.
#pragma once

#include <QRect>
#include <QSize>

namespace Screen {
[[nodiscard]] QRect WorkArea();
[[nodiscard]] QSize Size();
// Left and top that centre an outer size on the primary screen; each half is
// an integer division truncating toward zero.
[[nodiscard]] QPoint CentredOrigin(QSize outer);
} // namespace Screen
