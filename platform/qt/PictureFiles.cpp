#include "PictureFiles.h"

#include "Bitmap.h"
#include "FitsFrame.h"
#include "JpegImage.h"

#include "platform/core/BmpReader.h"
#include "platform/core/BmpWriter.h"
#include "platform/core/Exceptions.h"
#include "platform/core/FileBytes.h"
#include "platform/core/FileNames.h"
#include "platform/core/FitsImage.h"
#include "platform/core/JpegCodec.h"
#include "platform/core/Numbers.h"

#include <optional>

namespace {

// The picture's pixels as a device-independent bitmap, decoding a JPEG
// picture; a FITS frame gives what it shows.
const Dib& PixelsOf(const TGraphic& picture) {
    if (const auto* jpeg = dynamic_cast<const TJPEGImage*>(&picture))
        return jpeg->Decoded();
    if (const auto* frame = dynamic_cast<const TFitsFrame*>(&picture))
        return *frame->ShownPixels();
    return dynamic_cast<const TBitmap&>(picture).Pixels();
}

} // namespace

std::unique_ptr<TGraphic> LoadPictureFromFile(const std::string& path) {
    const std::optional<PictureFormat> format = PictureFormatOf(path);
    if (format == PictureFormat::Bmp) {
        FileSource file(path);
        return std::make_unique<TBitmap>(ReadBmp(file));
    }
    if (format == PictureFormat::Jpeg)
        return std::make_unique<TJPEGImage>(ReadFileBytes(path, JpegBytesNeeded));
    if (format == PictureFormat::Fits)
        return std::make_unique<TFitsFrame>(DecodeFits(ReadFileBytes(path, FitsBytesNeeded)),
                                            FileNameOf(path));
    throw EInvalidGraphic(FormatText("拡張子 .%s の画像形式は処理できません", {ExtensionOf(path)}));
}

void SavePictureAsBmp(const TGraphic* picture, const std::string& path) {
    if (!picture)
        return;
    WriteFileReplacing(path, EncodeBmp(PixelsOf(*picture)));
}

void SavePictureAsJpeg(const TGraphic* picture, const std::string& path) {
    if (!picture)
        throw EConvertGraphic(
            FormatText("%s を %s に代入することはできません", {"nil", "TJPEGImage"}));
    if (const auto* jpeg = dynamic_cast<const TJPEGImage*>(picture)) {
        WriteFileReplacing(path, jpeg->Bytes());
        return;
    }
    WriteFileReplacing(path, EncodeJpeg(PixelsOf(*picture)));
}

void SavePictureAsFits(const TGraphic* picture, const std::string& path) {
    const auto* frame = dynamic_cast<const TFitsFrame*>(picture);
    if (!frame)
        throw EConvertGraphic(FormatText("%s を %s に代入することはできません",
                                         {picture ? picture->ClassName() : "nil", "TFitsFrame"}));
    // A frame read from a file notes where it came from; one made here is
    // written as it was made.
    const std::string history =
        frame->Source().empty() ? "" : "KALVIR: saved from " + frame->Source();
    WriteFileReplacing(path, EncodeFitsImage(frame->Image(), history));
}
