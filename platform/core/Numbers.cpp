#include "Numbers.h"

#include "Exceptions.h"

#include <cerrno>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// True when s is [sign] digits [. digits] [(E|e) [sign] digits] with at least
// one mantissa digit.
bool IsDecimalReal(std::string_view s) {
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    size_t digits = 0;
    while (i < s.size() && IsDigit(s[i]))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        size_t expDigits = 0;
        while (i < s.size() && IsDigit(s[i]))
            ++i, ++expDigits;
        if (expDigits == 0)
            return false;
    }
    return i == s.size();
}

locale_t CLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    return c;
}

// "d.dddddddddddddde±x": 15 significant digits, formatted in the C locale.
std::string DigitsAndExponent(long double value) {
    const locale_t previous = uselocale(CLocale());
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14Le", value);
    uselocale(previous);
    return buf;
}

} // namespace

int32_t StrToInt(std::string_view text) {
    auto fail = [&] { return EConvertError(FormatText("'%s' は整数ではありません", {text})); };
    std::string_view s = text;
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty())
        throw fail();
    int64_t value = 0;
    for (char c : s) {
        if (!IsDigit(c))
            throw fail();
        value = value * 10 + (c - '0');
        if (value > int64_t{INT32_MAX} + 1)
            throw fail();
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX || value < INT32_MIN)
        throw fail();
    return static_cast<int32_t>(value);
}

long double StrToFloat(std::string_view text) {
    const std::string_view s = TrimBlanks(text);
    if (!IsDecimalReal(s))
        throw EConvertError(FormatText("'%s' は浮動小数点数ではありません", {text}));
    // The grammar above has fixed every character; strtold_l in the C locale
    // reads the point whatever locale the process runs in.
    const std::string copy(s);
    errno = 0;
    const long double value = strtold_l(copy.c_str(), nullptr, CLocale());
    if (errno == ERANGE && std::isinf(value))
        throw EConvertError(FormatText("'%s' は浮動小数点数ではありません", {text}));
    return value;
}

std::string FloatToStr(long double value) {
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    if (value == 0)
        return "0";
    std::string s = DigitsAndExponent(value);
    const bool negative = s.front() == '-';
    if (negative)
        s.erase(0, 1);
    const size_t ePos = s.find('e');
    const int exponent = std::atoi(s.c_str() + ePos + 1);
    std::string digits = s.substr(0, 1) + s.substr(2, ePos - 2);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string out;
    if (exponent < -5 || exponent >= 15) {
        out = digits.substr(0, 1);
        if (digits.size() > 1)
            out += "." + digits.substr(1);
        out += "E" + std::to_string(exponent);
    } else if (exponent < 0) {
        out = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    } else {
        const size_t intDigits = static_cast<size_t>(exponent) + 1;
        if (digits.size() <= intDigits) {
            out = digits + std::string(intDigits - digits.size(), '0');
        } else {
            out = digits.substr(0, intDigits) + "." + digits.substr(intDigits);
        }
    }
    return negative ? "-" + out : out;
}

std::string FormatText(std::string_view pattern, std::initializer_list<std::string_view> args) {
    std::string out;
    auto next = args.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() &&
            (pattern[i + 1] == 's' || pattern[i + 1] == 'd') && next != args.end()) {
            out += *next++;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

namespace checked {

long double Div(long double a, long double b) {
    if (std::isnan(a) || std::isnan(b))
        throw EInvalidOp();
    if (b == 0) {
        if (a == 0)
            throw EInvalidOp();
        throw EZeroDivide();
    }
    return Finite(a / b);
}

long double Finite(long double value) {
    if (std::isnan(value))
        throw EInvalidOp();
    if (std::isinf(value))
        throw EOverflow();
    return value;
}

double Store(long double value) {
    if (std::isnan(value))
        throw EInvalidOp();
    if (std::fabs(value) > static_cast<long double>(DBL_MAX)) {
        // Values just above DBL_MAX that round down to it are still representable.
        const double rounded = static_cast<double>(value);
        if (std::isinf(rounded))
            throw EOverflow();
        return rounded;
    }
    return static_cast<double>(value);
}

int32_t Trunc(long double value) {
    if (std::isnan(value))
        throw EInvalidOp();
    const long double t = std::trunc(value);
    if (t > INT32_MAX || t < INT32_MIN)
        throw EInvalidOp();
    return static_cast<int32_t>(t);
}

} // namespace checked
