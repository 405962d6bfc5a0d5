#include "PictureFile.h"

#include "FitsEncoder.h"
#include "SynthOutput.h"

#include "platform/core/BmpWriter.h"
#include "platform/core/Dib.h"
#include "platform/core/FileBytes.h"
#include "platform/core/JpegCodec.h"
#include "platform/core/Numbers.h"

#include <algorithm>
#include <span>
#include <utility>

namespace {

// Rows written at once: about a megabyte of file.
constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

std::vector<uint8_t> FitsBytes(const SynthOptions& options, const StarField& field) {
    const GreyPicture& picture = field.picture;
    const std::vector<FitsCard> cards = KalvirFitsCards(options, field);
    if (options.raw)
        return EncodeFits(picture.width, picture.height, std::span(field.rawGrid), cards);
    return EncodeFits(picture.width, picture.height, std::span(picture.pixels), cards);
}

// The headers, then the rows bottom-up, a piece of rows at a time.
void WriteBmpByRows(const GreyPicture& picture, const std::string& path) {
    const std::vector<uint8_t> headers = Bmp24Headers(picture.width, picture.height);
    const std::size_t stride = DibStride(picture.width, 24);
    const auto rowsPerPiece =
        static_cast<int32_t>(std::clamp<std::size_t>(kPieceBytes / stride, 1, picture.height));
    std::vector<uint8_t> piece(stride * static_cast<std::size_t>(rowsPerPiece)); // padding: 0
    bool headed = false;
    int32_t below = picture.height; // rows not yet written are those above `below`
    WriteFileReplacingByPieces(path, [&]() -> std::span<const uint8_t> {
        if (!std::exchange(headed, true))
            return headers;
        const int32_t count = std::min(rowsPerPiece, below);
        for (int32_t i = 0; i < count; ++i)
            GreyRowToBgr(picture.Row(below - 1 - i), picture.width,
                         piece.data() + stride * static_cast<std::size_t>(i));
        below -= count;
        return std::span(piece.data(), stride * static_cast<std::size_t>(count));
    });
}

} // namespace

std::vector<FitsCard> KalvirFitsCards(const SynthOptions& options, const StarField& field) {
    const StarPlan& plan = field.plan;
    return Joined(
        CameraCards(options.binningFactor, plan.binnedPixelSize, plan.focalLength, plan.aperture),
        {{
             {"SEEING", plan.seeing, "[arcsec] seeing"},
             {"DENSITY", int64_t{StrToInt(options.texts.density)},
              "stars per million image pixels"},
             {"PICINDEX", int64_t{options.index}, "picture of the run, from 1"},
             {"RAWGRID", options.raw, "T: the grid before the clamp, plus 30"},
         },
         ProgramCards()});
}

void WritePictureFile(const SynthOptions& options, const StarField& field) {
    switch (options.format) {
    case PictureFormat::Bmp:
        WriteBmpByRows(field.picture, options.output);
        return;
    case PictureFormat::Jpeg:
        WriteFileReplacing(options.output, EncodeJpeg(BgrBitmapOf(field.picture)));
        return;
    case PictureFormat::Fits:
        WriteFileReplacing(options.output, FitsBytes(options, field));
        return;
    }
}
