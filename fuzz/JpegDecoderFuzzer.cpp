// libFuzzer target: the JPEG header read and decode on arbitrary bytes.
// Besides never crashing, a decoded picture must have the header's size and
// encode again.
#include "FuzzLimits.h"

#include "platform/core/Exceptions.h"
#include "platform/core/JpegCodec.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The walk over the markers must stay within the bytes and end.
    (void)JpegBytesNeeded({data, size});
    try {
        const JpegSize header = ReadJpegHeader({data, size});
        const Dib picture = DecodeJpeg({data, size}, kFuzzMaxPixels);
        if (static_cast<std::uint32_t>(picture.Width()) != header.width ||
            static_cast<std::uint32_t>(picture.Height()) != header.height)
            std::abort();
        if (!picture.Empty())
            (void)EncodeJpeg(picture);
    } catch (const EJPEG&) {
    } catch (const EOutOfMemory&) {
    }
    return 0;
}
