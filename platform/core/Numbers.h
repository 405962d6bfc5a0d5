// Conversions between texts and numbers, and checked real arithmetic.
//
// Real arithmetic runs in long double (a 64-bit significand on x86-64) and is
// rounded to double exactly where a value is stored. A fault (division by
// zero, an invalid operation, a result too large for a double) raises
// EZeroDivide, EInvalidOp or EOverflow instead of yielding an infinity or NaN.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A decimal integer with an optional sign and optional leading blanks that
// fits 32 bits; anything else raises EConvertError "'%s' は整数ではありません".
[[nodiscard]] int32_t StrToInt(std::string_view text);

// Surrounding blanks, an optional sign, digits with an optional point and
// fraction, an optional exponent with E or e. The point is the decimal
// separator whatever the locale. Anything else, or a value beyond the range of
// long double, raises EConvertError "'%s' は浮動小数点数ではありません".
[[nodiscard]] long double StrToFloat(std::string_view text);

// General format with up to 15 significant digits: whole numbers without a
// point ("768"), others without trailing zeros ("9.5"), and exponent form
// ("1.2E-6", "1E20") below 0.00001 or beyond 15 integer digits.
[[nodiscard]] std::string FloatToStr(long double value);

// Replaces each "%s" or "%d" in order by the next argument.
[[nodiscard]] std::string FormatText(std::string_view pattern,
                                     std::initializer_list<std::string_view> args);

namespace checked {

// a / b: b == 0 raises EZeroDivide, or EInvalidOp when a is 0 too.
[[nodiscard]] long double Div(long double a, long double b);

// Rounds to double; a value beyond the double range raises EOverflow, a NaN EInvalidOp.
[[nodiscard]] double Store(long double value);

// Raises EInvalidOp for a NaN and EOverflow for an infinity; returns the value.
[[nodiscard]] long double Finite(long double value);

// Truncates toward zero; a value outside the 32-bit range raises EInvalidOp.
[[nodiscard]] int32_t Trunc(long double value);

} // namespace checked
