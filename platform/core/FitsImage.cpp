#include "FitsImage.h"

#include "Cfitsio.h"
#include "Exceptions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t kCard = 80;
constexpr std::size_t kCardsPerBlock = kFitsBlock / kCard;

[[noreturn]] void Refuse(const std::string& reason) {
    throw EInvalidGraphic("FITS イメージが不正です (" + reason + ")");
}

std::string_view KeyOf(std::string_view card) {
    std::string_view key = card.substr(0, std::min<std::size_t>(8, card.size()));
    while (!key.empty() && key.back() == ' ')
        key.remove_suffix(1);
    return key;
}

// The value field of a "KEY     = value / comment" card, or nothing.
std::optional<std::string_view> ValueField(std::string_view card) {
    if (card.size() < 10 || card.substr(8, 2) != "= ")
        return std::nullopt;
    return card.substr(10);
}

std::optional<std::string> StringValue(std::string_view field) {
    const std::size_t open = field.find_first_not_of(' ');
    if (open == std::string_view::npos || field[open] != '\'')
        return std::nullopt;
    std::string text;
    for (std::size_t i = open + 1; i < field.size(); ++i) {
        if (field[i] != '\'') {
            text += field[i];
            continue;
        }
        if (i + 1 < field.size() && field[i + 1] == '\'') { // '' stands for one quote
            text += '\'';
            ++i;
            continue;
        }
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        return text;
    }
    return std::nullopt;
}

std::optional<double> NumberValue(std::string_view field) {
    std::string text(field.substr(0, field.find('/')));
    // FITS writes double-precision exponents with D.
    std::replace(text.begin(), text.end(), 'D', 'E');
    const char* begin = text.c_str();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    if (end == begin ||
        text.find_first_not_of(' ', static_cast<std::size_t>(end - begin)) != std::string::npos)
        return std::nullopt;
    return value;
}

// What one header says about the data after it.
struct HeaderScan {
    bool ended = false;
    bool extension = false;
    std::string xtension;
    long long bitpix = 0;
    long long naxis = 0;
    std::array<long long, 1000> axes{}; // NAXIS1..NAXIS999
    long long pcount = 0;
    long long gcount = 1;
};

void ScanCard(std::string_view card, HeaderScan& scan) {
    const std::string_view key = KeyOf(card);
    const std::optional<std::string_view> field = ValueField(card);
    if (key == "END") {
        scan.ended = true;
        return;
    }
    if (!field)
        return;
    if (key == "XTENSION") {
        scan.extension = true;
        scan.xtension = StringValue(*field).value_or("");
        return;
    }
    const std::optional<double> number = NumberValue(*field);
    if (!number || !(std::abs(*number) < 1e18))
        return;
    const auto value = static_cast<long long>(*number);
    if (key == "BITPIX")
        scan.bitpix = value;
    else if (key == "NAXIS")
        scan.naxis = value;
    else if (key == "PCOUNT")
        scan.pcount = value;
    else if (key == "GCOUNT")
        scan.gcount = value;
    else if (key.size() > 5 && key.substr(0, 5) == "NAXIS") {
        const int n = std::atoi(std::string(key.substr(5)).c_str());
        if (n >= 1 && n <= 999)
            scan.axes[static_cast<std::size_t>(n - 1)] = value;
    }
}

// The data unit's size in bytes, or nothing when it is absurd.
std::optional<std::uint64_t> DataBytes(const HeaderScan& scan) {
    if (scan.naxis <= 0)
        return 0;
    if (scan.naxis > 999 || scan.pcount < 0 || scan.gcount < 0)
        return std::nullopt;
    constexpr double kLargest = 1e13; // far beyond any picture this program shows
    double count = 1;
    for (long long i = 0; i < scan.naxis; ++i)
        count *= static_cast<double>(std::max(scan.axes[static_cast<std::size_t>(i)], 0LL));
    const double bytes = static_cast<double>(std::abs(scan.bitpix) / 8) *
                         static_cast<double>(scan.gcount) *
                         (static_cast<double>(scan.pcount) + count);
    if (!(bytes < kLargest))
        return std::nullopt;
    return static_cast<std::uint64_t>(bytes);
}

bool HoldsImage(const HeaderScan& scan, bool primary) {
    if (!primary && scan.xtension != "IMAGE")
        return false;
    if (scan.naxis < 2)
        return false;
    return std::all_of(scan.axes.begin(), scan.axes.begin() + std::min(scan.naxis, 999LL),
                       [](long long n) { return n > 0; });
}

constexpr int kMaxUnits = 1000; // header and data units looked through

// Closes the file on every way out.
class OpenedFits {
public:
    // cfitsio keeps the addresses of the buffer's pointer and size, so they
    // live as long as the file.
    explicit OpenedFits(std::span<const std::uint8_t> bytes)
        : memory_(const_cast<std::uint8_t*>(bytes.data())), size_(bytes.size()) {
        int status = 0;
        char name[] = "kalvir.fits";
        // Opened read only: the bytes are never written.
        Cfitsio().openMemfile(&file_, name, READONLY, &memory_, &size_, 0, nullptr, &status);
        if (status != 0) {
            file_ = nullptr;
            Refuse(Reason(status));
        }
    }
    OpenedFits(const OpenedFits&) = delete;
    OpenedFits& operator=(const OpenedFits&) = delete;
    ~OpenedFits() {
        int status = 0;
        Cfitsio().closeFile(file_, &status);
    }
    [[nodiscard]] fitsfile* File() const { return file_; }

    static std::string Reason(int status) {
        if (status == MEMORY_ALLOCATION)
            throw EOutOfMemory();
        char text[FLEN_STATUS] = {};
        Cfitsio().getErrstatus(status, text);
        Cfitsio().clearErrmsg();
        return text;
    }

private:
    void* memory_;
    std::size_t size_;
    fitsfile* file_ = nullptr;
};

void Check(int status) {
    if (status != 0)
        Refuse(OpenedFits::Reason(status));
}

// Moves to the primary image or the first image extension with two axes or
// more; returns its axes.
std::vector<LONGLONG> FindImage(fitsfile* file) {
    const CfitsioLibrary& c = Cfitsio();
    int status = 0, units = 0;
    c.totalHdus(file, &units, &status);
    Check(status);
    for (int unit = 1; unit <= std::min(units, kMaxUnits); ++unit) {
        int type = 0, naxis = 0;
        c.moveAbsHdu(file, unit, &type, &status);
        Check(status);
        if (type != IMAGE_HDU)
            continue;
        c.getImgDim(file, &naxis, &status);
        Check(status);
        if (naxis < 2)
            continue;
        std::vector<LONGLONG> axes(static_cast<std::size_t>(naxis));
        c.getImgSizell(file, naxis, axes.data(), &status);
        Check(status);
        if (std::all_of(axes.begin(), axes.end(), [](LONGLONG n) { return n > 0; }))
            return axes;
    }
    Refuse("no image");
}

template <typename Stored> Stored& Emplace(FitsValues& values, std::size_t count) {
    try {
        auto& stored = values.emplace<std::vector<typename Stored::value_type>>();
        stored.resize(count);
        return stored;
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
}

template <typename Value> constexpr int kDataType = 0;
template <> constexpr int kDataType<std::uint8_t> = TBYTE;
template <> constexpr int kDataType<std::int16_t> = TSHORT;
template <> constexpr int kDataType<std::int32_t> = TINT;
template <> constexpr int kDataType<float> = TFLOAT;
template <> constexpr int kDataType<double> = TDOUBLE;

template <typename Value> void ReadStored(fitsfile* file, FitsValues& values, std::size_t count) {
    auto& stored = Emplace<std::vector<Value>>(values, count);
    int status = 0, anyNull = 0;
    Cfitsio().readImg(file, kDataType<Value>, 1, static_cast<LONGLONG>(count), nullptr,
                      stored.data(), &anyNull, &status);
    Check(status);
}

double KeyOr(fitsfile* file, const char* key, double fallback) {
    double value = fallback;
    int status = 0;
    Cfitsio().readKeyDbl(file, const_cast<char*>(key), &value, nullptr, &status);
    if (status == KEY_NO_EXIST) {
        Cfitsio().clearErrmsg();
        return fallback;
    }
    Check(status);
    return value;
}

bool DescribesLayout(std::string_view key) {
    static constexpr std::string_view kLayout[] = {"SIMPLE", "XTENSION", "BITPIX", "NAXIS",
                                                   "EXTEND", "PCOUNT",   "GCOUNT", "END"};
    if (std::find(std::begin(kLayout), std::end(kLayout), key) != std::end(kLayout))
        return true;
    return key.size() > 5 && key.substr(0, 5) == "NAXIS" &&
           key.find_first_not_of("0123456789", 5) == std::string_view::npos;
}

// A keyword of capitals, digits, "-" and "_", padded with blanks to eight
// characters; a card with any other is malformed and would not read back.
bool ValidKeyword(std::string_view card) {
    const std::string_view field = card.substr(0, 8);
    const std::size_t end = field.find(' ');
    const std::string_view key = field.substr(0, end);
    return key.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_") ==
               std::string_view::npos &&
           (end == std::string_view::npos ||
            field.find_first_not_of(' ', end) == std::string_view::npos);
}

std::vector<std::string> ReadCards(fitsfile* file) {
    int status = 0, count = 0, more = 0;
    Cfitsio().getHdrSpace(file, &count, &more, &status);
    Check(status);
    std::vector<std::string> cards;
    for (int i = 1; i <= count; ++i) {
        char record[FLEN_CARD] = {};
        Cfitsio().readRecord(file, i, record, &status);
        Check(status);
        std::string card(record);
        card.resize(kCard, ' ');
        if (ValidKeyword(card) && !DescribesLayout(KeyOf(card)))
            cards.push_back(std::move(card));
    }
    return cards;
}

} // namespace

double FitsImage::Value(std::int32_t x, std::int32_t y) const {
    const std::size_t at =
        static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
    return std::visit([&](const auto& v) { return static_cast<double>(v[at]); }, stored) * bscale +
           bzero;
}

std::optional<std::uint64_t> FitsBytesNeeded(std::span<const std::uint8_t> start) {
    std::uint64_t at = 0;
    for (int unit = 0; unit < kMaxUnits; ++unit) {
        HeaderScan scan;
        for (int block = 0; !scan.ended; ++block) {
            if (block == kMaxFitsHeaderBlocks)
                return at;
            if (start.size() < at + kFitsBlock)
                return std::nullopt;
            for (std::size_t i = 0; i < kCardsPerBlock && !scan.ended; ++i)
                ScanCard(std::string_view(
                             reinterpret_cast<const char*>(start.data()) + at + i * kCard, kCard),
                         scan);
            at += kFitsBlock;
        }
        if (HoldsImage(scan, unit == 0)) {
            // Only the first plane is read, and nothing of a plane that will
            // be refused: a cube or an oversized image costs no more than
            // its header.
            const long long width = scan.axes[0], height = scan.axes[1];
            if (!WithinPictureLimits(width, height))
                return at;
            const auto plane = static_cast<std::uint64_t>(width) *
                               static_cast<std::uint64_t>(height) *
                               static_cast<std::uint64_t>(std::abs(scan.bitpix) / 8);
            return at + (plane + kFitsBlock - 1) / kFitsBlock * kFitsBlock;
        }
        const std::optional<std::uint64_t> data = DataBytes(scan);
        if (!data)
            return at;
        at += (*data + kFitsBlock - 1) / kFitsBlock * kFitsBlock;
    }
    return at;
}

FitsImage DecodeFits(std::span<const std::uint8_t> whole, std::uint64_t maxPixels) {
    // Only the bytes the headers say are needed are handed to cfitsio, so a
    // file reads the same whether it was read whole or as far as needed
    // (cfitsio tolerates keywords that the scan does not take as layout).
    const std::uint64_t needed = FitsBytesNeeded(whole).value_or(whole.size());
    const std::span<const std::uint8_t> bytes =
        whole.first(static_cast<std::size_t>(std::min<std::uint64_t>(needed, whole.size())));
    const OpenedFits fits(bytes);
    fitsfile* file = fits.File();
    const std::vector<LONGLONG> axes = FindImage(file);
    if (!WithinPictureLimits(axes[0], axes[1], maxPixels))
        Refuse("too large");
    int status = 0;
    LONGLONG headerStart = 0, dataStart = 0, dataEnd = 0;
    Cfitsio().getHduaddrll(file, &headerStart, &dataStart, &dataEnd, &status);
    Check(status);
    FitsImage image;
    image.width = static_cast<std::int32_t>(axes[0]);
    image.height = static_cast<std::int32_t>(axes[1]);
    Cfitsio().getImgType(file, &image.bitpix, &status);
    Check(status);
    // cfitsio reads a memory file in whole blocks and past the end of one
    // cut short: every block that holds the first plane must be there.
    const auto planeBytes = static_cast<std::uint64_t>(axes[0]) *
                            static_cast<std::uint64_t>(axes[1]) *
                            static_cast<std::uint64_t>(std::abs(image.bitpix) / 8);
    const std::uint64_t blocks = (planeBytes + kFitsBlock - 1) / kFitsBlock;
    if (static_cast<std::uint64_t>(dataStart) + blocks * kFitsBlock > bytes.size())
        Refuse("file cut short");
    image.bscale = KeyOr(file, "BSCALE", 1);
    image.bzero = KeyOr(file, "BZERO", 0);
    // The values as stored; the scale is applied where they are used.
    Cfitsio().setBscale(file, 1, 0, &status);
    Check(status);
    const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
    switch (image.bitpix) {
    case BYTE_IMG:
        ReadStored<std::uint8_t>(file, image.stored, count);
        break;
    case SHORT_IMG:
        ReadStored<std::int16_t>(file, image.stored, count);
        break;
    case LONG_IMG:
        ReadStored<std::int32_t>(file, image.stored, count);
        break;
    case FLOAT_IMG:
        ReadStored<float>(file, image.stored, count);
        break;
    case DOUBLE_IMG:
        ReadStored<double>(file, image.stored, count);
        break;
    default:
        Refuse("BITPIX " + std::to_string(image.bitpix));
    }
    image.cards = ReadCards(file);
    return image;
}

std::vector<std::uint8_t> EncodeFitsImage(const FitsImage& image, std::string_view history) {
    const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
    const std::size_t dataBytes = count * static_cast<std::size_t>(std::abs(image.bitpix) / 8);
    MemoryFits fits(kFitsBlock * (2 + image.cards.size() / kCardsPerBlock) + dataBytes +
                    kFitsBlock);
    fitsfile* file = fits.File();
    const CfitsioLibrary& c = Cfitsio();
    int status = 0;
    long axes[2] = {image.width, image.height};
    c.createImg(file, image.bitpix, 2, axes, &status);
    // cfitsio adds its own comment cards after the layout's; the image's
    // cards, the comments they had included, take their place.
    int written = 0, more = 0;
    c.getHdrSpace(file, &written, &more, &status);
    for (int i = written; i > 0 && status == 0; --i) {
        char record[FLEN_CARD] = {};
        c.readRecord(file, i, record, &status);
        if (status == 0 && !DescribesLayout(KeyOf(record)))
            c.deleteRecord(file, i, &status);
    }
    for (const std::string& card : image.cards)
        c.writeRecord(file, card.c_str(), &status);
    if (!history.empty())
        c.writeHistory(file, std::string(history).c_str(), &status);
    c.setBscale(file, 1, 0, &status);
    std::visit(
        [&](const auto& stored) {
            using Value = typename std::decay_t<decltype(stored)>::value_type;
            c.writeImg(file, kDataType<Value>, 1, static_cast<LONGLONG>(count),
                       const_cast<Value*>(stored.data()), &status);
        },
        image.stored);
    CheckFitsStatus(status);
    return fits.Finish();
}

std::optional<std::string> FitsCardString(const std::vector<std::string>& cards,
                                          std::string_view key) {
    for (const std::string& card : cards)
        if (KeyOf(card) == key)
            if (const auto field = ValueField(card))
                return StringValue(*field);
    return std::nullopt;
}

std::optional<double> FitsCardNumber(const std::vector<std::string>& cards, std::string_view key) {
    for (const std::string& card : cards)
        if (KeyOf(card) == key)
            if (const auto field = ValueField(card))
                return NumberValue(*field);
    return std::nullopt;
}
