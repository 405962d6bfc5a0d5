#include "SaveCommand.h"

#include "document/Child.h"
#include "document/DocumentFrame.h"
#include "platform/core/FileNames.h"
#include "platform/qt/PictureFiles.h"

#include <filesystem>

namespace {

// A file (not a folder) of that name exists and the user does not want it
// replaced.
bool RefusesOverwrite(const std::string& target) {
    std::error_code error;
    if (!std::filesystem::exists(target, error) || std::filesystem::is_directory(target, error))
        return false;
    return !Prompts().Confirm(QStringLiteral("確認"),
                              QStringLiteral("ファイルがすでに存在しています。　上書きしますか？"));
}

} // namespace

void SavePictureCommand(TDocumentFrame& frame, TSaveDialog& dialog, SaveCaption caption) {
    TChild* child = frame.ActiveChild();
    if (!child || !dialog.Execute())
        return;
    const bool jpeg = dialog.FilterIndex == 2;
    const bool fits = dialog.FilterIndex == 3;
    const std::string chosen = dialog.FileName.toStdString();
    const std::string target = WithExtension(chosen, jpeg ? ".jpg" : fits ? ".fits" : ".bmp");
    // A file of the chosen name takes the target name unless one exists
    // already; whether it did matters not.
    if (chosen != target)
        RenameWithoutReplacing(chosen, target);
    if (RefusesOverwrite(target))
        return;
    const TGraphic* picture = child->Image->Picture().Graphic();
    if (jpeg)
        SavePictureAsJpeg(picture, target);
    else if (fits)
        SavePictureAsFits(picture, target);
    else
        SavePictureAsBmp(picture, target);
    if (!jpeg || caption == SaveCaption::AlwaysRename)
        child->SetCaption(QString::fromStdString(FileNameOf(target)));
}
