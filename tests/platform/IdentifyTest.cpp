// Our BMP and JPEG files as ImageMagick's identify, a reader independent of
// ours, sees them. Skipped where identify is not installed.
#include "CodecTestSupport.h"

#include "platform/core/BmpWriter.h"
#include "platform/core/JpegCodec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

using namespace codec_test;

// What identify prints for the file in the given format; "" when it fails.
std::string Identify(const std::string& format, const std::string& file) {
    FILE* pipe =
        ::popen(("identify -format '" + format + "' '" + file + "' 2>/dev/null").c_str(), "r");
    if (pipe == nullptr)
        return "";
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        out += buffer;
    return ::pclose(pipe) == 0 ? out : "";
}

TEST(IndependentReader, SeesOurFilesAsWritten) {
    if (std::system("command -v identify >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "identify (ImageMagick) is not installed";
    TempFolder folder;
    Dib picture(37, 23, 24);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37 * 3; ++x)
            picture.Row(y)[x] = static_cast<std::uint8_t>(x * 7 + y * 3);
    WriteFileReplacing(folder / "picture.bmp", EncodeBmp(picture));
    WriteFileReplacing(folder / "picture.jpg", EncodeJpeg(picture));
    EXPECT_EQ(Identify("%m %w %h %z", folder / "picture.bmp"), "BMP3 37 23 8");
    EXPECT_EQ(Identify("%m %w %h %Q", folder / "picture.jpg"), "JPEG 37 23 70");
}

} // namespace
