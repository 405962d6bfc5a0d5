#include "StretchDialog.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Numbers.h"
#include "platform/qt/Application.h"
#include "platform/qt/Fonts.h"
#include "platform/qt/Prompter.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// The histogram of the values from a little below the black point to a
// little above the white point, counts on a logarithmic scale, with the two
// points as vertical lines.
class HistogramView : public QWidget {
public:
    HistogramView(QWidget* parent, const FitsImage& image) : QWidget(parent), image_(image) {
        setMinimumSize(320, 120);
    }

    void Show(const DisplayStretch& stretch) {
        const ValueRange finite = FiniteRange(image_);
        const double margin = (stretch.white - stretch.black) / 4;
        range_ = {std::max(finite.low, stretch.black - margin),
                  std::min(finite.high, stretch.white + margin)};
        if (!(range_.high > range_.low))
            range_ = {stretch.black, stretch.white};
        counts_ = Histogram(image_, range_, kBins);
        stretch_ = stretch;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        const uint64_t most = *std::max_element(counts_.begin(), counts_.end());
        const double top = std::log10(double(most) + 1);
        const double w = width(), h = height();
        painter.setPen(Qt::darkGray);
        for (size_t i = 0; i < counts_.size() && top > 0; ++i) {
            const double x = w * double(i) / double(counts_.size());
            const double bar = h * std::log10(double(counts_[i]) + 1) / top;
            painter.drawLine(QPointF(x, h), QPointF(x, h - bar));
        }
        auto mark = [&](double value, QColor colour) {
            const double x = w * (value - range_.low) / (range_.high - range_.low);
            painter.setPen(QPen(colour, 2));
            painter.drawLine(QPointF(x, 0), QPointF(x, h));
        };
        mark(stretch_.black, Qt::black);
        mark(stretch_.white, Qt::red);
    }

private:
    static constexpr int kBins = 320;
    const FitsImage& image_;
    ValueRange range_;
    std::vector<uint64_t> counts_ = std::vector<uint64_t>(kBins);
    DisplayStretch stretch_;
};

using Application::Connect;

namespace {

QString NumberText(double value) {
    return QString::number(value, 'g', 8);
}

// The field's number, or nothing after telling the user what it should hold.
std::optional<double> ReadField(const QLineEdit& field, const QString& name) {
    bool ok = false;
    const double value = field.text().trimmed().toDouble(&ok);
    if (ok && std::isfinite(value))
        return value;
    ShowMessage(QStringLiteral("%1には数値を入力してください ('%2')").arg(name, field.text()));
    return std::nullopt;
}

} // namespace

TStretchDialog::TStretchDialog(QWidget* owner, const FitsImage& image,
                               const DisplayStretch& stretch)
    : QDialog(owner), image_(image) {
    setWindowTitle(QStringLiteral("表示の調整"));
    setFont(Fonts::Designed(Fonts::PGothic, 12));
    Curve = new QComboBox(this);
    Curve->addItems({QStringLiteral("リニア"), QStringLiteral("対数"), QStringLiteral("asinh")});
    Black = new QLineEdit(this);
    White = new QLineEdit(this);
    histogram_ = new HistogramView(this, image);
    AutoButton = new QPushButton(QStringLiteral("自動"), this);
    ApplyButton = new QPushButton(QStringLiteral("適用"), this);
    CancelButton = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    // Enter in a field applies what was typed; left to Qt it would press 自動,
    // the first button, and replace the typing.
    ApplyButton->setDefault(true);

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("曲線"), Curve);
    fields->addRow(QStringLiteral("黒レベル"), Black);
    fields->addRow(QStringLiteral("白レベル"), White);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(AutoButton);
    buttons->addStretch();
    buttons->addWidget(ApplyButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(histogram_);
    layout->addLayout(fields);
    layout->addLayout(buttons);

    Connect(AutoButton, &QPushButton::clicked, [this] { Show(AutoStretch(image_)); });
    Connect(ApplyButton, &QPushButton::clicked, [this] { ApplyClick(); });
    Connect(CancelButton, &QPushButton::clicked, [this] { reject(); });
    Show(stretch);
}

void TStretchDialog::Show(const DisplayStretch& stretch) {
    Curve->setCurrentIndex(static_cast<int>(stretch.curve));
    Black->setText(NumberText(stretch.black));
    White->setText(NumberText(stretch.white));
    histogram_->Show(stretch);
}

void TStretchDialog::ApplyClick() {
    const auto black = ReadField(*Black, QStringLiteral("黒レベル"));
    if (!black)
        return;
    const auto white = ReadField(*White, QStringLiteral("白レベル"));
    if (!white)
        return;
    if (!(*white > *black)) {
        ShowMessage(QStringLiteral("白レベルは黒レベルより大きくしてください"));
        return;
    }
    chosen_ = DisplayStretch{static_cast<StretchCurve>(Curve->currentIndex()), *black, *white};
    accept();
}
