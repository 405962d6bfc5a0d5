// The font names the forms are designed with, mapped to installed fonts, and
// fonts of a given pixel height.
#pragma once

#include <QFont>

namespace Fonts {
// Maps "MS Sans Serif", "ＭＳ ゴシック" and "ＭＳ Ｐゴシック" to installed fonts
// that carry Japanese. Run once before any form is built.
void InstallSubstitutions();
// The designed font: a family name as the forms give it and a height in pixels.
[[nodiscard]] QFont Designed(const QString& family, int pixelHeight);
// The designed font for a caption of half-width katakana ("ｷｬﾝｾﾙ"). The
// installed Japanese fonts draw these at small sizes a third lower than the
// other glyphs; this face is a third larger and condensed by as much, so
// each keeps its half-width advance and stands as tall as the rest.
[[nodiscard]] QFont ForHalfwidthKatakana(const QFont& designed);

inline const QString SansSerif = QStringLiteral("MS Sans Serif");
inline const QString Gothic = QStringLiteral("ＭＳ ゴシック");
inline const QString PGothic = QStringLiteral("ＭＳ Ｐゴシック");
} // namespace Fonts
