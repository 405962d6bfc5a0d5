#include "PictureFile.h"

#include "FitsEncoder.h"

#include "platform/BmpWriter.h"
#include "platform/Dib.h"
#include "platform/JpegCodec.h"
#include "platform/Numbers.h"

#include <KalvirVersion.h>

namespace {

// Keywords of the amateur-camera convention where there is one, our own for
// the rest.
std::vector<FitsCard> HeaderCards(const SynthOptions& options, const StarField& field) {
    const StarPlan& plan = field.plan;
    const int64_t binning = options.binningFactor;
    return {
        {"XBINNING", binning, "camera pixels per image pixel along x"},
        {"YBINNING", binning, "camera pixels per image pixel along y"},
        {"XPIXSZ", plan.binnedPixelSize, "[um] binned pixel size along x"},
        {"YPIXSZ", plan.binnedPixelSize, "[um] binned pixel size along y"},
        {"FOCALLEN", plan.focalLength, "[mm] focal length"},
        {"APTDIA", plan.aperture, "[mm] aperture diameter"},
        {"SEEING", plan.seeing, "[arcsec] seeing"},
        {"DENSITY", int64_t{StrToInt(options.texts.density)}, "stars per million image pixels"},
        {"PICINDEX", int64_t{options.index}, "picture of the run, from 1"},
        {"RAWGRID", options.raw, "T: the grid before the clamp, plus 30"},
        {"PROGRAM", std::string("kalvir-synth"), "program that made the picture"},
        {"VERSION", std::string(KALVIR_VERSION), "version of the program"},
    };
}

std::vector<uint8_t> FitsBytes(const SynthOptions& options, const StarField& field) {
    const GreyPicture& picture = field.picture;
    const std::vector<FitsCard> cards = HeaderCards(options, field);
    if (options.raw)
        return EncodeFits(picture.width, picture.height, std::span(field.rawGrid), cards);
    return EncodeFits(picture.width, picture.height, std::span(picture.pixels), cards);
}

} // namespace

std::vector<uint8_t> PictureFileBytes(const SynthOptions& options, const StarField& field) {
    switch (options.format) {
    case PictureFormat::Bmp:
        return EncodeBmp(BgrBitmapOf(field.picture));
    case PictureFormat::Jpeg:
        return EncodeJpeg(BgrBitmapOf(field.picture));
    case PictureFormat::Fits:
        return FitsBytes(options, field);
    }
    return {};
}
