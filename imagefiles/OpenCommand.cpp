#include "OpenCommand.h"

#include "document/Child.h"
#include "document/DocumentFrame.h"
#include "platform/FileNames.h"
#include "platform/PictureFiles.h"

void OpenPictureCommand(TDocumentFrame& frame, TOpenDialog& dialog, OpenSize size) {
    if (!dialog.Execute())
        return;
    const std::string path = dialog.FileName.toStdString();
    auto* child = new TChild(frame);
    child->Image->SetGraphic(LoadPictureFromFile(path));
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
