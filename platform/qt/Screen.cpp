#include "Screen.h"

#include <QGuiApplication>
#include <QScreen>

namespace Screen {

QRect WorkArea() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QSize Size() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize();
}

QPoint CentredOrigin(QSize outer) {
    const QSize screen = Size();
    return {screen.width() / 2 - outer.width() / 2, screen.height() / 2 - outer.height() / 2};
}

} // namespace Screen
