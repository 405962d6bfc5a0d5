#include "Fonts.h"

#include <QStringList>

namespace Fonts {

void InstallSubstitutions() {
    const QString dejaVu = QStringLiteral("DejaVu Sans");
    const QString notoSans = QStringLiteral("Noto Sans CJK JP");
    const QString notoMono = QStringLiteral("Noto Sans Mono CJK JP");
    QFont::insertSubstitutions(SansSerif, QStringList() << dejaVu << notoSans);
    QFont::insertSubstitutions(Gothic, QStringList() << notoMono << notoSans);
    QFont::insertSubstitutions(PGothic, QStringList() << notoSans << dejaVu);
}

QFont Designed(const QString& family, int pixelHeight) {
    QFont font(family);
    font.setPixelSize(pixelHeight);
    return font;
}

QFont ForHalfwidthKatakana(const QFont& designed) {
    QFont font = designed;
    font.setPixelSize(designed.pixelSize() * 4 / 3);
    font.setStretch(QFont::Stretch(75));
    return font;
}

} // namespace Fonts
