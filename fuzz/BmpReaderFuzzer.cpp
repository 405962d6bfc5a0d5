// libFuzzer target: the BMP reader on arbitrary bytes. Besides never crashing,
// a picture it reads must write as a BMP file that reads back as the same
// picture, and convert to 24 bits for display.
#include "FuzzLimits.h"

#include "platform/BmpReader.h"
#include "platform/BmpWriter.h"
#include "platform/Exceptions.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Dib picture;
    try {
        picture = ReadBmp({data, size}, kFuzzMaxPixels);
    } catch (const EInvalidGraphic&) {
        return 0;
    }
    (void)picture.ToBgr24();
    if (!(ReadBmp(EncodeBmp(picture)) == picture))
        std::abort();
    return 0;
}
