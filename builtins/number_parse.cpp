// Reading numbers from text with strtod's results, faster for the common
// case: a plain decimal of at most 19 digits whose value is exact as a
// 53-bit integer, scaled by a power of ten up to 10^22. Both are exact
// doubles, so one multiplication or division rounds once, to the same
// nearest double strtod finds. Everything else goes to strtod itself.
#include <cstdint>
#include <cstdlib>

#include "orv.h"

namespace {

constexpr double powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int MAX_POWER = 22;
constexpr uint64_t MAX_EXACT = uint64_t{1} << 53;

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The plain decimal at text (no leading blanks), or false when strtod must
// decide: no digits, hexadecimal, too many digits, an exponent too large.
bool plain_decimal(const char *text, double &value, const char *&end) {
    const char *p = text;
    bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    const char *start = p;
    // Leading zeros count for nothing; more than 19 digits after them may
    // overflow the mantissa, which is then not used.
    while (*p == '0') ++p;
    const char *first = p;
    uint64_t mantissa = 0;
    unsigned digit;
    while ((digit = static_cast<unsigned char>(*p) - unsigned{'0'}) < 10) mantissa = mantissa * 10 + digit, ++p;
    long digits = p - first;
    bool any = p > start;
    // "0x..." is a hexadecimal number to strtod.
    if ((*p == 'x' || *p == 'X') && p - start == 1 && *start == '0') return false;
    int scale = 0;  // power of ten the mantissa is multiplied by
    if (*p == '.') {
        const char *fraction = ++p;
        if (digits == 0)
            while (*p == '0') ++p;
        const char *significant = p;
        while ((digit = static_cast<unsigned char>(*p) - unsigned{'0'}) < 10) mantissa = mantissa * 10 + digit, ++p;
        digits += p - significant;
        if (p - fraction > 400) return false;
        scale = -static_cast<int>(p - fraction);
        any = any || p > fraction;
    }
    if (!any || digits > 19) return false;
    if (*p == 'e' || *p == 'E') {
        const char *q = p + 1;
        bool minus = *q == '-';
        if (*q == '+' || *q == '-') ++q;
        // An exponent without digits is not part of the number.
        if (is_digit(*q)) {
            int exponent = 0;
            for (; is_digit(*q); ++q)
                if (exponent < 10000) exponent = exponent * 10 + (*q - '0');
            scale += minus ? -exponent : exponent;
            p = q;
        }
    }
    if (mantissa > MAX_EXACT) return false;
    double result = static_cast<double>(mantissa);
    if (mantissa != 0) {
        if (scale < -MAX_POWER || scale > MAX_POWER) return false;
        result = scale < 0 ? result / powers_of_ten[-scale] : result * powers_of_ten[scale];
    }
    value = negative ? -result : result;
    end = p;
    return true;
}

}  // namespace

bool plain_decimal_number(const char *text, double *value, const char **end) {
    return plain_decimal(text, *value, *end);
}

double text_to_number(const char *text, const char **end) {
    double value;
    const char *stop;
    if (plain_decimal(text, value, stop)) {
        if (end) *end = stop;
        return value;
    }
    char *rest = nullptr;
    value = strtod(text, &rest);
    if (end) *end = rest;
    return value;
}
