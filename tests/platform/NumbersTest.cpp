#include "platform/core/Numbers.h"
#include "platform/core/Exceptions.h"
#include "support/MessageOf.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace {

TEST(StrToInt, AcceptsSignedDecimalsWithin32Bits) {
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {{"768", 768},
                 {"  42", 42},
                 {"-5", -5},
                 {"+7", 7},
                 {"0", 0},
                 {"2147483647", INT32_MAX},
                 {"-2147483648", INT32_MIN},
                 {"000123", 123}};
    for (const auto& c : cases)
        EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
}

TEST(StrToInt, RefusesOtherTextsQuotingThem) {
    for (const char* text : {"", " ", "12a", "1.5", "2147483648", "-2147483649", "-", "12 ", "x",
                             "99999999999999999999"}) {
        EXPECT_EQ(MessageOf<EConvertError>([&] { (void)StrToInt(text); }),
                  std::string("'") + text + "' は整数ではありません")
            << text;
    }
}

TEST(StrToFloat, AcceptsDecimalAndExponentForms) {
    const struct {
        const char* text;
        long double value;
    } cases[] = {{"9", 9.0L},      {" 6.8 ", 6.8L},    {"-3.5", -3.5L},
                 {"1e3", 1000.0L}, {"2.5E-2", 0.025L}, {".5", 0.5L},
                 {"5.", 5.0L},     {"+0", 0.0L},       {"1e+4", 1e4L}};
    for (const auto& c : cases)
        EXPECT_EQ(StrToFloat(c.text), c.value) << c.text;
}

TEST(StrToFloat, RefusesOtherTextsQuotingThem) {
    for (const char* text :
         {"", "abc", "1,5", "1e", "e3", ".", "1.2.3", "0x10", "inf", "nan", "1e99999"}) {
        EXPECT_EQ(MessageOf<EConvertError>([&] { (void)StrToFloat(text); }),
                  std::string("'") + text + "' は浮動小数点数ではありません")
            << text;
    }
}

TEST(FloatToStr, GeneralFormWithFifteenDigits) {
    const struct {
        long double value;
        const char* text;
    } cases[] = {{768, "768"},
                 {9.5L, "9.5"},
                 {static_cast<double>(6.8L), "6.8"},
                 {-3.5L, "-3.5"},
                 {0, "0"},
                 {static_cast<double>(9.1234567L), "9.1234567"},
                 {0.0001L, "0.0001"},
                 {0.00001L, "0.00001"},
                 {0.0000012L, "1.2E-6"},
                 {1e20L, "1E20"},
                 {123456789012345.0L, "123456789012345"},
                 {1234567890123456.0L, "1.23456789012346E15"},
                 {1.0L / 3, "0.333333333333333"}};
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStr(c.value), c.text) << c.text;
}

TEST(CheckedArithmetic, FaultsRaiseTheProgramsMessages) {
    EXPECT_EQ(MessageOf<EZeroDivide>([] { (void)checked::Div(1, 0); }), "0 による浮動小数点数除算");
    EXPECT_EQ(MessageOf<EInvalidOp>([] { (void)checked::Div(0, 0); }),
              "不正な浮動小数点数演算命令");
    EXPECT_EQ(MessageOf<EOverflow>([] { (void)checked::Store(LDBL_MAX); }),
              "浮動小数点数のオーバーフロー");
    EXPECT_THROW((void)checked::Trunc(3e9L), EInvalidOp);
    EXPECT_EQ(checked::Trunc(-2.9L), -2);
    EXPECT_EQ(checked::Store(0.1L), 0.1);
    EXPECT_EQ(checked::Div(7, 2), 3.5L);
}

TEST(FormatText, FillsPlaceholdersInOrder) {
    EXPECT_EQ(FormatText("%s を %s に代入することはできません", {"nil", "TJPEGImage"}),
              "nil を TJPEGImage に代入することはできません");
    EXPECT_EQ(FormatText("JPEG エラー #%d", {"42"}), "JPEG エラー #42");
}

} // namespace
