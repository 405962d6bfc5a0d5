#include "ProcessingDialogs.h"

#include "platform/qt/Form.h"

namespace {
void CreateHidden(QWidget* owner, const QString& caption) {
    auto* form = new TForm(owner);
    form->setWindowTitle(caption);
}
} // namespace

void CreateAboutBox(QWidget* owner) {
    CreateHidden(owner, QStringLiteral("About"));
}

void CreateImageDialogs(QWidget* owner) {
    for (const char* caption : {"ガンマ", "ダークフレーム", "ドリフト", "ドリフト", "カラー合成"})
        CreateHidden(owner, QString::fromUtf8(caption));
}
