// picture_probe FILE: reads a picture file as the open command does and
// decodes it as its first paint does, without Qt, and prints "W x H BYTES"
// (the decoded picture's size and the bytes of its pixels) or "refused
// MESSAGE". bomb-corpus.py measures its time and memory on hostile files.
#include "platform/BmpReader.h"
#include "platform/Exceptions.h"
#include "platform/FileBytes.h"
#include "platform/FileNames.h"
#include "platform/JpegCodec.h"

#include <cstdio>

namespace {

Dib Decode(const std::string& path) {
    const std::string extension = ExtensionOf(path);
    if (extension == "bmp")
        return ReadBmp(ReadFileBytes(path, BmpBytesNeeded));
    const std::vector<std::uint8_t> bytes = ReadFileBytes(path, JpegBytesNeeded);
    (void)ReadJpegHeader(bytes);
    return DecodeJpeg(bytes);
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
    return 0;
}
