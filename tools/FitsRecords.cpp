#include "FitsRecords.h"

#include <algorithm>
#include <charconv>
#include <type_traits>

namespace {

constexpr size_t kRecord = 80;
constexpr size_t kBlock = 2880;
constexpr size_t kValueColumns = 20; // columns 11 to 30
constexpr size_t kLongestString = 68;

// A real as 15 significant digits ("%.15G" in the C locale, whatever the
// program's), always with a decimal point: "60." for sixty, "1.0E+20" for 1e20.
std::string RealText(double value) {
    char text[32];
    const auto end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15).ptr;
    std::string real(text, end);
    std::replace(real.begin(), real.end(), 'e', 'E');
    if (real.find('.') == std::string::npos) {
        const size_t exponent = real.find('E');
        real.insert(std::min(exponent, real.size()), exponent == std::string::npos ? "." : ".0");
    }
    return real;
}

// A string in quotes, each quote in it doubled, padded to at least 8
// characters and cut to fit a record.
std::string StringText(const std::string& value) {
    std::string quoted = "'";
    for (const char c : value) {
        if (quoted.size() + (c == '\'' ? 2 : 1) > kLongestString + 1)
            break;
        quoted += c;
        if (c == '\'')
            quoted += c;
    }
    quoted.resize(std::max<size_t>(quoted.size(), 9), ' ');
    return quoted + "'";
}

// The value as columns 11 on hold it: a string to the left of its 20
// columns, any other value to the right.
std::string ValueColumns(const FitsCard& card) {
    if (const auto* text = std::get_if<std::string>(&card.value)) {
        std::string quoted = StringText(*text);
        quoted.resize(std::max(quoted.size(), kValueColumns), ' ');
        return quoted;
    }
    std::string value;
    if (const auto* flag = std::get_if<bool>(&card.value))
        value = *flag ? "T" : "F";
    else if (const auto* number = std::get_if<int64_t>(&card.value))
        value = std::to_string(*number);
    else
        value = RealText(std::get<double>(card.value));
    return std::string(kValueColumns - std::min(value.size(), kValueColumns), ' ') + value;
}

// The records every primary image of this pixel type starts with.
template <FramePixel Pixel> std::vector<FitsCard> MandatoryCards(int32_t width, int32_t height) {
    constexpr int64_t kBitpix = std::is_same_v<Pixel, float> ? -32 : 16;
    std::vector<FitsCard> cards{
        {"SIMPLE", true, "file does conform to FITS standard"},
        {"BITPIX", kBitpix, "number of bits per data pixel"},
        {"NAXIS", int64_t{2}, "number of data axes"},
        {"NAXIS1", int64_t{width}, "length of data axis 1"},
        {"NAXIS2", int64_t{height}, "length of data axis 2"},
        {"EXTEND", true, "FITS dataset may contain extensions"},
    };
    return cards;
}

void Append(std::string& header, std::string record) {
    record.resize(kRecord, ' ');
    header += record;
}

} // namespace

std::string FitsRecord(const FitsCard& card) {
    std::string record = card.keyword;
    record.resize(8, ' ');
    record += "= " + ValueColumns(card);
    if (!card.comment.empty())
        record += " / " + card.comment;
    record.resize(kRecord, ' ');
    return record;
}

template <FramePixel Pixel>
std::vector<uint8_t> PrimaryHeader(int32_t width, int32_t height,
                                   const std::vector<FitsCard>& cards) {
    std::string header;
    for (const FitsCard& card : MandatoryCards<Pixel>(width, height))
        Append(header, FitsRecord(card));
    Append(header, "COMMENT   FITS (Flexible Image Transport System) format is defined in "
                   "'Astronomy");
    Append(header, "COMMENT   and Astrophysics', volume 376, page 359; bibcode: "
                   "2001A&A...376..359H");
    if constexpr (std::is_same_v<Pixel, uint16_t>) {
        Append(header, FitsRecord({"BZERO", int64_t{32768},
                                   "offset data range to that of unsigned short"}));
        Append(header, FitsRecord({"BSCALE", int64_t{1}, "default scaling factor"}));
    }
    for (const FitsCard& card : cards)
        Append(header, FitsRecord(card));
    Append(header, "END");
    header.resize((header.size() + kBlock - 1) / kBlock * kBlock, ' ');
    return {header.begin(), header.end()};
}

template std::vector<uint8_t> PrimaryHeader<uint16_t>(int32_t, int32_t,
                                                      const std::vector<FitsCard>&);
template std::vector<uint8_t> PrimaryHeader<float>(int32_t, int32_t, const std::vector<FitsCard>&);
