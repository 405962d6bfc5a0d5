// libFuzzer target: the BMP reader on arbitrary bytes. Besides never crashing,
// a picture it reads must write as a BMP file that reads back as the same
// picture, and convert to 24 bits for display; and a file cut to the bytes
// its header says it needs reads the same (run-length data, which may pad
// itself with codes that draw nothing, is only read), and so does the file
// read from its source piece by piece, as the program opens it.
#include "FuzzLimits.h"

#include "platform/core/BmpReader.h"
#include "platform/core/BmpWriter.h"
#include "platform/core/Exceptions.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace {

// The bytes handed out as a file's source hands them out.
class SpanSource final : public ByteSource {
public:
    explicit SpanSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    [[nodiscard]] std::uint64_t Size() const override { return bytes_.size(); }
    std::size_t Read(std::span<std::uint8_t> into) override {
        const std::size_t n = std::min(into.size(), bytes_.size() - at_);
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), n, into.begin());
        at_ += n;
        return n;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

template <typename Input> std::optional<Dib> Read(Input&& input) {
    try {
        return ReadBmp(input, kFuzzMaxPixels);
    } catch (const EInvalidGraphic&) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const std::optional<std::uint64_t> needed = BmpBytesNeeded(bytes);
    const std::optional<Dib> cut = Read(bytes.first(
        static_cast<std::size_t>(std::min<std::uint64_t>(needed.value_or(size), size))));
    if (!(Read(SpanSource(bytes)) == cut))
        std::abort();
    const std::optional<Dib> whole = Read(bytes);
    if (!whole)
        return 0;
    const Dib& picture = *whole;
    if (picture.BitsPerPixel() > 8 && !(cut && *cut == picture))
        std::abort();
    (void)picture.ToBgr24();
    if (!(ReadBmp(EncodeBmp(picture)) == picture))
        std::abort();
    return 0;
}
