#include "CameraDialog.h"

#include "platform/core/Exceptions.h"
#include "platform/qt/Application.h"
#include "platform/qt/Fonts.h"
#include "platform/qt/GroupBox.h"
#include "platform/qt/Prompter.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <map>

using Application::Connect;

namespace {

QString Magnitude(double value) {
    return QString::number(value, 'f', 1) + QStringLiteral(" 等");
}

QString SamplingText(Sampling sampling) {
    switch (sampling) {
    case Sampling::Under:
        return QStringLiteral("アンダーサンプリング");
    case Sampling::Over:
        return QStringLiteral("オーバーサンプリング");
    case Sampling::Good:
        break;
    }
    return QStringLiteral("適正なサンプリング");
}

} // namespace

QString PlanningText(const CameraPlanning& plan) {
    return QStringLiteral("視野: %1′ × %2′\n"
                          "画素スケール: %3″/画素\n"
                          "FWHM: %4 画素 (%5)\n"
                          "空の背景: %6 e⁻/画素\n"
                          "飽和する等級: %7\n"
                          "SNR 10 の等級: %8\n"
                          "SNR 5 の等級: %9")
        .arg(QString::number(plan.fieldWidth, 'f', 1), QString::number(plan.fieldHeight, 'f', 1),
             QString::number(plan.pixelScale, 'f', 3), QString::number(plan.fwhm, 'f', 2),
             SamplingText(plan.sampling), QString::number(plan.skyElectrons, 'f', 1),
             plan.saturates ? Magnitude(*plan.saturates) : QStringLiteral("背景だけで飽和"),
             Magnitude(plan.snr10), Magnitude(plan.snr5));
}

TCameraDialog::TCameraDialog(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("物理カメラ"));
    setFont(Fonts::Designed(Fonts::PGothic, 12));
    auto* columns = new QHBoxLayout;
    std::map<std::string, QGridLayout*> groups;
    QVBoxLayout* column = nullptr;
    for (size_t i = 0; i < kCameraFieldCount; ++i) {
        const CameraField& field = kCameraFields[i];
        QGridLayout*& grid = groups[field.group];
        if (!grid) {
            // The camera fills the first column, the rest share the second.
            if (!column || groups.size() == 2) {
                column = new QVBoxLayout;
                columns->addLayout(column);
            }
            auto* box = new TGroupBox(QString::fromUtf8(field.group), this);
            grid = new QGridLayout(box);
            grid->setContentsMargins(8, 16, 8, 6);
            column->addWidget(box);
        }
        const int row = grid->rowCount();
        grid->addWidget(new QLabel(QString::fromUtf8(field.label), this), row, 0);
        Fields[i] = new QLineEdit(this);
        Fields[i]->setFixedWidth(90);
        grid->addWidget(Fields[i], row, 1);
        grid->addWidget(new QLabel(QString::fromUtf8(field.unit), this), row, 2);
        connect(Fields[i], &QLineEdit::textChanged, this, [this] { UpdatePlanning(); });
    }
    column->addStretch();
    auto* planningBox = new TGroupBox(QStringLiteral("この設定で写るもの"), this);
    Planning = new QLabel(planningBox);
    Planning->setMinimumWidth(240);
    auto* planningLayout = new QVBoxLayout(planningBox);
    planningLayout->setContentsMargins(8, 16, 8, 6);
    planningLayout->addWidget(Planning);
    auto* right = new QVBoxLayout;
    right->addWidget(planningBox);
    right->addStretch();
    CreateButton = new QPushButton(QStringLiteral("作成"), this);
    CancelButton = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    right->addWidget(CreateButton);
    right->addWidget(CancelButton);
    columns->addLayout(right);
    setLayout(columns);
    Connect(CreateButton, &QPushButton::clicked, [this] { CreateClick(); });
    Connect(CancelButton, &QPushButton::clicked, [this] { reject(); });
}

void TCameraDialog::SetTexts(const CameraTexts& texts) {
    for (size_t i = 0; i < kCameraFieldCount; ++i)
        Fields[i]->setText(QString::fromStdString(texts[i]));
    UpdatePlanning();
}

CameraTexts TCameraDialog::Texts() const {
    CameraTexts texts;
    for (size_t i = 0; i < kCameraFieldCount; ++i)
        texts[i] = Fields[i]->text().trimmed().toStdString();
    return texts;
}

void TCameraDialog::UpdatePlanning() {
    try {
        Planning->setText(PlanningText(PlanCamera(CameraOptions(Texts()))));
    } catch (const CameraFieldError& e) {
        Planning->setText(QStringLiteral("「%1」を確かめてください")
                              .arg(QString::fromUtf8(kCameraFields[e.field].label)));
    } catch (const Exception& e) {
        Planning->setText(QString::fromStdString(e.Message()));
    }
}

void TCameraDialog::CreateClick() {
    try {
        SynthOptions options = CameraOptions(Texts());
        (void)PlanCamera(options);
        chosen_ = std::move(options);
        accept();
    } catch (const CameraFieldError& e) {
        const CameraField& field = kCameraFields[e.field];
        ShowMessage(QStringLiteral("「%1」の値が正しくありません。\n%2")
                        .arg(QString::fromUtf8(field.label), QString::fromStdString(e.reason)));
        Fields[e.field]->setFocus();
    }
}
