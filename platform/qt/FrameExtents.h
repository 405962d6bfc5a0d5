// The size of the frame (title bar and borders) that the window manager
// puts around a top-level window, known before the window is first mapped.
#pragma once

#include <QMargins>

#include <optional>

class QWidget;

// The frame the window system gives the window: what the platform already
// knows of it, or on X11 what the window manager answers when asked before
// the window is mapped (_NET_REQUEST_FRAME_EXTENTS). None when neither
// tells; the window must have a native window.
[[nodiscard]] std::optional<QMargins> FrameExtents(const QWidget& window);
