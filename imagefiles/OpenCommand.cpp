#include "OpenCommand.h"

#include "document/Child.h"
#include "document/DocumentFrame.h"
#include "platform/core/FileNames.h"
#include "platform/qt/JpegImage.h"
#include "platform/qt/PictureFiles.h"
#include "platform/qt/Prompter.h"

namespace {

// A large JPEG picture takes seconds to decode: it is decoded here, on a
// worker thread behind the progress dialog, rather than at its first paint
// with the frame frozen. False when the user cancelled. A picture libjpeg
// cannot decode raises its error here, as one whose header it cannot read.
bool DecodeWithProgress(TGraphic& picture) {
    auto* jpeg = dynamic_cast<TJPEGImage*>(&picture);
    if (jpeg == nullptr)
        return true;
    JpegDecodeProgress progress;
    return Prompts().RunCancellable(
        {QStringLiteral("画像を読み込んでいます…"), [&] { return jpeg->Decode(progress); },
         [&] { return progress.Fraction(); }, [&] { progress.RequestCancel(); }});
}

} // namespace

void OpenPictureCommand(TDocumentFrame& frame, TOpenDialog& dialog, OpenSize size) {
    if (!dialog.Execute())
        return;
    const std::string path = dialog.FileName.toStdString();
    auto* child = new TChild(frame);
    std::unique_ptr<TGraphic> picture = LoadPictureFromFile(path);
    // A cancelled decode leaves the window as a failed open does.
    if (!DecodeWithProgress(*picture))
        return;
    child->Image->SetGraphic(std::move(picture));
    if (size == OpenSize::PictureSize)
        child->Image->SetAutoSize(true);
    child->SetClientWidth(child->Image->Picture().Width());
    child->SetClientHeight(child->Image->Picture().Height());
    // Auto-size stays on: Image moves to the client origin and the client
    // area takes its size.
    child->SetAutoSize(true);
    child->SetCaption(QString::fromStdString(FileNameOf(path)));
    child->SetZoomBase();
    child->Show();
}
