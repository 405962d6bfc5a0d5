// The header records kalvir-synth writes itself, held against those cfitsio
// writes for the same cards (EncodeFits formats its cards through cfitsio).
#include "tools/FitsRecords.h"
#include "tools/FitsEncoder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace {

// The records of a header, each of 80 characters, up to END.
std::vector<std::string> Records(const std::vector<uint8_t>& header) {
    std::vector<std::string> records;
    for (size_t at = 0; at + 80 <= header.size(); at += 80) {
        records.emplace_back(header.begin() + at, header.begin() + at + 80);
        if (records.back().starts_with("END "))
            break;
    }
    return records;
}

// The values a frame's header holds, and the edges of the fixed format:
// reals that print with an exponent or need all 15 digits and more than the
// 20 value columns, integers at their extremes, strings with quotes, empty,
// and longer than a record holds, comments running past column 80.
const std::vector<FitsCard> kCards{
    {"FLAG", true, "logical"},
    {"NOFLAG", false, ""},
    {"ZERO", int64_t{0}, "integer"},
    {"NEGATIVE", int64_t{-32768}, "integer"},
    {"HUGE", int64_t{9223372036854775807}, "the largest integer"},
    {"EXPTIME", 60.0, "[s] a whole real"},
    {"GAIN", 1.5, "[e-/ADU]"},
    {"TENTH", 0.1, ""},
    {"NEGZERO", -0.0, ""},
    {"CD1_1", -0.000223288202645826, "[deg/pixel] 21 characters"},
    {"A_3_0", -8.9086859688196e-09, "[pixel^-2] an exponent"},
    {"BIG", 1e20, "a whole number with an exponent"},
    {"SMALL", 1e-300, ""},
    {"E15", 1e15, "the first whole real with an exponent"},
    {"TINY", 1e-5, ""},
    {"NEGEXP", -2.5e-7, ""},
    {"SUBNORM", 2.5e-310, ""},
    {"PI", 3.14159265358979312, "15 digits"},
    {"THIRD", 1.0 / 3.0, ""},
    {"CRVAL1", 359.99999999999997, ""},
    {"LARGE", 123456789012345.0, "15 digits before the point"},
    {"LARGER", 1234567890123456.0, "16 digits before the point"},
    {"BUNIT", std::string("ADU"), "padded to 8"},
    {"EMPTY", std::string(""), "empty"},
    {"QUOTE", std::string("O'Brien's"), "quotes doubled"},
    {"LONG", std::string(70, 'x'), "longer than a record holds"},
    {"LONGQ", std::string(60, 'x') + "''''''", "quotes at the cut"},
    {"DATE-OBS", std::string("2026-12-13T01:02:03.000"), "UTC start of the exposure"},
    {"COMMENTS", 1.25, std::string(90, 'c')},
};

TEST(FitsRecords, EveryKindOfValueIsWrittenAsCfitsioWritesIt) {
    const std::vector<std::string> reference =
        Records(EncodeFits(1, 1, std::vector<uint8_t>{0}, kCards));
    const std::vector<std::string> cfitsio(reference.end() - 1 - kCards.size(),
                                           reference.end() - 1);
    for (size_t i = 0; i < kCards.size(); ++i)
        EXPECT_EQ(FitsRecord(kCards[i]), cfitsio[i]) << kCards[i].keyword;
}

// A program whose locale writes reals with a comma still writes points.
TEST(FitsRecords, RealsTakeAPointWhateverTheLocale) {
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "no de_DE.UTF-8 locale";
    const std::string record = FitsRecord({"GAIN", 1.5, ""});
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(record.substr(0, 30), "GAIN    =                  1.5");
}

// The records every primary image starts with and its end, both pixel types.
TEST(FitsRecords, PrimaryHeadersHoldTheMandatoryRecordsAndEndInWholeBlocks) {
    const std::vector<uint8_t> counts = PrimaryHeader<uint16_t>(4000, 3000, kCards);
    const std::vector<uint8_t> floats = PrimaryHeader<float>(7, 5, {});
    EXPECT_EQ(counts.size() % 2880, 0u);
    EXPECT_EQ(floats.size(), 2880u);
    const std::vector<std::string> records = Records(counts);
    ASSERT_EQ(records.size(), 10 + kCards.size() + 1);
    EXPECT_EQ(records[1].substr(0, 30), "BITPIX  =                   16");
    EXPECT_EQ(records[3].substr(0, 30), "NAXIS1  =                 4000");
    EXPECT_EQ(records[4].substr(0, 30), "NAXIS2  =                 3000");
    EXPECT_EQ(records[8].substr(0, 30), "BZERO   =                32768");
    EXPECT_EQ(records[10], FitsRecord(kCards[0]));
    EXPECT_EQ(records.back(), "END" + std::string(77, ' '));
    EXPECT_EQ(Records(floats)[1].substr(0, 30), "BITPIX  =                  -32");
    EXPECT_EQ(Records(floats).size(), 9u);
}

} // namespace
