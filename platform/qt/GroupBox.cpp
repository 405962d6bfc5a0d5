#include "GroupBox.h"

#include <QPainter>
#include <qdrawutil.h>

namespace {
// The caption's distance from the box's left edge, and the gap on each side
// of its text where the line is left out.
constexpr int kCaptionLeft = 8;
constexpr int kCaptionGap = 2;
} // namespace

TGroupBox::TGroupBox(const QString& caption, QWidget* parent) : QGroupBox(caption, parent) {}

// An etched frame whose top line runs through the middle of the caption,
// drawn here rather than by the style, whose frame starts below the caption.
void TGroupBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFontMetrics metrics = fontMetrics();
    const QRect frame = rect().adjusted(0, metrics.height() / 2, 0, 0);
    qDrawShadeRect(&painter, frame, palette(), true, 1);
    if (title().isEmpty())
        return;
    const QRect caption(kCaptionLeft, 0, metrics.horizontalAdvance(title()) + 2 * kCaptionGap,
                        metrics.height());
    painter.fillRect(caption, palette().window());
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(caption, Qt::AlignCenter, title());
}
