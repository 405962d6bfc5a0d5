// picture_probe FILE: reads a picture file as the open command does and
// decodes it as its first paint does, without Qt, and prints "W x H BYTES"
// (the decoded picture's size and the bytes of its pixels; for a FITS frame
// its values and the grey picture shown of them) or "refused
// MESSAGE", then "peak KB", the most memory the process held. bomb-corpus.py
// measures its time and memory on hostile files.
#include "platform/core/BmpReader.h"
#include "platform/core/DisplayStretch.h"
#include "platform/core/Exceptions.h"
#include "platform/core/FileBytes.h"
#include "platform/core/FileNames.h"
#include "platform/core/FitsImage.h"
#include "platform/core/JpegCodec.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

struct Decoded {
    std::int32_t width = 0, height = 0;
    std::size_t bytes = 0;
};

Decoded SizeOf(const Dib& picture) {
    return {picture.Width(), picture.Height(),
            picture.Stride() * static_cast<std::size_t>(picture.Height())};
}

Decoded Decode(const std::string& path) {
    const std::optional<PictureFormat> format = PictureFormatOf(path);
    if (format == PictureFormat::Bmp) {
        FileSource file(path);
        return SizeOf(ReadBmp(file));
    }
    if (format == PictureFormat::Fits) {
        const FitsImage image = DecodeFits(ReadFileBytes(path, FitsBytesNeeded));
        Decoded shown = SizeOf(ShownGrey(image, AutoStretch(image)));
        shown.bytes +=
            std::visit([](const auto& v) { return v.size() * sizeof v[0]; }, image.stored);
        return shown;
    }
    const std::vector<std::uint8_t> bytes = ReadFileBytes(path, JpegBytesNeeded);
    (void)ReadJpegHeader(bytes);
    return SizeOf(DecodeJpeg(bytes));
}

// The peak resident memory of this program alone (the kernel's count for
// the process, which an exec would mix with its parent's, is not used).
std::string PeakKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:"))
            return std::to_string(std::stol(line.substr(6)));
    return "0";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: picture_probe FILE.bmp|FILE.jpg|FILE.fits\n");
        return 2;
    }
    try {
        const Decoded picture = Decode(argv[1]);
        std::printf("%d x %d %zu\n", picture.width, picture.height, picture.bytes);
    } catch (const Exception& e) {
        std::printf("refused %s\n", e.Message().c_str());
    }
    std::printf("peak %s\n", PeakKilobytes().c_str());
    return 0;
}
