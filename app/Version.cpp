#include "Version.h"

#include "platform/qt/Application.h"
#include "platform/qt/Fonts.h"

#include <KalvirVersion.h>

namespace {

QLabel* MakeLabel(QWidget* parent, const QString& text, QPoint at) {
    auto* label = new QLabel(text, parent);
    label->move(at);
    label->adjustSize();
    return label;
}

std::unique_ptr<TBitmap> PictureFromResource(const QString& path) {
    const QImage image = QImage(path).convertToFormat(QImage::Format_BGR888);
    auto bitmap = std::make_unique<TBitmap>(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y)
        std::copy_n(image.constScanLine(y), 3 * image.width(), bitmap->ScanLine(y));
    return bitmap;
}

} // namespace

TVersion::TVersion(QWidget* owner) : TForm(owner) {
    setWindowTitle(QStringLiteral("Version"));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(128, 128, 128));
    setPalette(palette);
    setFont(Fonts::Designed(Fonts::PGothic, 12));
    resize(329, 274);

    Image1 = new TImage(this);
    Image1->move(0, 0);
    Image1->SetAutoSize(true);
    Image1->SetGraphic(PictureFromResource(QStringLiteral(":/version.png")));
    Label1 = new QLabel(QStringLiteral("KALVIR"), this);
    Label1->setGeometry(128, 24, 183, 29);
    Label1->setFont(Fonts::Designed(Fonts::SansSerif, 24));
    Label2 = MakeLabel(this, QStringLiteral("Version " KALVIR_VERSION), {192, 56});
    Label3 = MakeLabel(this, QStringLiteral("星野シミュレーター"), {128, 88});
    Label4 = MakeLabel(this, QStringLiteral("Linux 版"), {144, 112});
    Label5 = MakeLabel(this, QStringLiteral("kalvir.example.org"), {160, 136});
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setGeometry(200, 192, 57, 25);
    Button1->setDefault(true);
    Application::Connect(Button1, &QPushButton::clicked, [this] { Button1Click(); });

    FitToControls();
    CentreOnScreen();
}

void TVersion::Button1Click() {
    close();
}
