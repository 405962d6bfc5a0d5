#include "ProcessingDialogs.h"

ProcessingDialogs::ProcessingDialogs(QWidget* owner) {
    Add(owner, QStringLiteral("About"));
}

void ProcessingDialogs::CreateImageDialogs(QWidget* owner) {
    for (const char* caption : {"ガンマ", "ダークフレーム", "ドリフト", "ドリフト", "カラー合成"})
        Add(owner, QString::fromUtf8(caption));
}

void ProcessingDialogs::Add(QWidget* owner, const QString& caption) {
    auto* form = new TForm(owner);
    form->setWindowTitle(caption);
    forms_.push_back(form);
}
