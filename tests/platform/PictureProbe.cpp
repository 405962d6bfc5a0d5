// picture_probe FILE: reads a picture file as the open command does and
// decodes it as its first paint does, without Qt, and prints "W x H BYTES"
// (the decoded picture's size and the bytes of its pixels) or "refused
// MESSAGE", then "peak KB", the most memory the process held. bomb-corpus.py
// measures its time and memory on hostile files.
#include "platform/core/BmpReader.h"
#include "platform/core/Exceptions.h"
#include "platform/core/FileBytes.h"
#include "platform/core/FileNames.h"
#include "platform/core/JpegCodec.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

Dib Decode(const std::string& path) {
    if (PictureFormatOf(path) == PictureFormat::Bmp) {
        FileSource file(path);
        return ReadBmp(file);
    }
    const std::vector<std::uint8_t> bytes = ReadFileBytes(path, JpegBytesNeeded);
    (void)ReadJpegHeader(bytes);
    return DecodeJpeg(bytes);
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
        std::fprintf(stderr, "usage: picture_probe FILE.bmp|FILE.jpg\n");
        return 2;
    }
    try {
        const Dib picture = Decode(argv[1]);
        std::printf("%d x %d %zu\n", picture.Width(), picture.Height(),
                    picture.Stride() * static_cast<std::size_t>(picture.Height()));
    } catch (const Exception& e) {
        std::printf("refused %s\n", e.Message().c_str());
    }
    std::printf("peak %s\n", PeakKilobytes().c_str());
    return 0;
}
