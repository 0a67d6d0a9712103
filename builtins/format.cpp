// Number formatting for str$(x, format) and print ... using: C-style
// conversions ("%8.3f") and pictures of '#', ',' and '.'.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "builtins.h"
#include "maths.h"

namespace {

// Widths and precisions above this are refused: no number needs them, and
// the result's size stays bounded.
constexpr long MAX_FIELD = 9999;

bool read_number(const char *&p, long &value) {
    if (*p < '0' || *p > '9') return false;
    value = 0;
    while (*p >= '0' && *p <= '9') {
        if (value <= MAX_FIELD) value = value * 10 + (*p - '0');
        ++p;
    }
    return true;
}

// Whether format is a valid C-style format; `too_wide` tells a format that
// is valid but for a width or precision above MAX_FIELD.
bool valid_c_format(const char *format, bool *too_wide = nullptr) {
    const char *p = format + 1;
    const char *flags = "+- #0";
    bool seen[5] = {};
    while (*p && strchr(flags, *p)) {
        int index = static_cast<int>(strchr(flags, *p) - flags);
        if (seen[index]) return false;
        seen[index] = true;
        ++p;
    }
    long width = 0, precision = 0;
    bool has_width = read_number(p, width);
    bool has_point = *p == '.';
    bool has_precision = false;
    if (has_point) {
        ++p;
        has_precision = read_number(p, precision);
    }
    if (!has_width && !has_precision) return false;
    if (!*p || !strchr("feEgG", *p) || p[1] != '\0') return false;
    if (width > MAX_FIELD || precision > MAX_FIELD) {
        if (too_wide) *too_wide = true;
        return false;
    }
    return true;
}

constexpr double POWERS_OF_TEN[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
constexpr int MAX_SHORT = 15;

// Writes "[-]N" with a decimal point `decimals` digits from the right
// (zeros in front as needed); returns the end.
char *put_scaled(char *out, bool negative, uint64_t n, int decimals) {
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n);
    if (negative) *out++ = '-';
    while (count <= decimals) digits[count++] = '0';
    while (count > decimals) *out++ = digits[--count];
    if (decimals > 0) {
        *out++ = '.';
        while (count) *out++ = digits[--count];
    }
    return out;
}

// "%.Pf" of x when it can be told exactly without the general converter:
// for 2^-P <= |x| < 2^53 / 10^P, the remainder |x| * 10^P - N taken with
// fma is exact (a multiple of |x|'s last bit times 10^P, below 2^53 of
// them), so N is found rounded as printf rounds, halfway to even.
bool short_fixed(double x, int precision, char *out, char *&end) {
    if (precision > MAX_SHORT) return false;
    double a = std::fabs(x);
    double scale = POWERS_OF_TEN[precision];
    if (!(a >= std::ldexp(1.0, -precision) && a * scale < 9007199254740992.0)) return false;
    // A product exactly halfway is representable, so nearbyint met it and
    // rounded it to even; a rounded product is corrected by the remainder.
    double n = std::nearbyint(a * scale);
    double rest = std::fma(a, scale, -n);
    if (rest > 0.5) n += 1;
    if (rest < -0.5) n -= 1;
    end = put_scaled(out, x < 0, static_cast<uint64_t>(n), precision);
    return true;
}

// "%.Pg" of x (P from 1 to 15) when |x| is the double nearest to a decimal
// N / 10^k of at most P digits, in the range %g writes without exponent:
// then the P-digit rounding of |x| is that decimal, which %g writes
// without trailing zeros.
bool short_general(double x, int precision, char *out, char *&end) {
    if (precision < 1 || precision > MAX_SHORT) return false;
    double a = std::fabs(x);
    double limit = POWERS_OF_TEN[precision];
    if (!(a >= 1e-4 && a < limit)) return false;
    for (int k = 0; k <= precision + 4 && k <= MAX_SHORT; ++k) {
        double n = std::nearbyint(a * POWERS_OF_TEN[k]);
        if (n >= limit) return false;
        if (n / POWERS_OF_TEN[k] == a) {
            uint64_t whole = static_cast<uint64_t>(n);
            while (k > 0 && whole % 10 == 0) whole /= 10, --k;
            end = put_scaled(out, x < 0, whole, k);
            return true;
        }
    }
    return false;
}

// The text of a valid C-style format. A finite number under "%W.Pf", "%W.Pe"
// or "%W.Pg" (upper case too, any flags but '#') is converted by
// std::to_chars, which gives printf's digits exactly and faster, and
// padded and signed here as printf does; the rest goes to snprintf.
char *c_format(double x, const char *format) {
    char conversion = format[strlen(format) - 1];
    const char *p = format + 1;
    bool left = false, plus = false, space = false, zeros = false;
    for (;; ++p) {
        if (*p == '-')
            left = true;
        else if (*p == '+')
            plus = true;
        else if (*p == ' ')
            space = true;
        else if (*p == '0')
            zeros = true;
        else
            break;
    }
    long width = 0, precision = 6;
    read_number(p, width);
    if (*p == '.') {
        ++p;
        if (!read_number(p, precision)) precision = 0;
    }
    if (*p == conversion && std::isfinite(x)) {
        std::chars_format style = std::chars_format::general;
        char lower = static_cast<char>(conversion | 0x20);
        if (lower == 'f') style = std::chars_format::fixed;
        if (lower == 'e') style = std::chars_format::scientific;
        // digits[0] is kept for a sign printf puts before a positive number.
        char digits[400];
        int places = static_cast<int>(precision);
        std::to_chars_result result{digits + 1, std::errc()};
        bool short_form = (lower == 'f' && short_fixed(x, places, digits + 1, result.ptr)) ||
                          (lower == 'g' && short_general(x, places == 0 ? 1 : places, digits + 1, result.ptr));
        if (!short_form) result = std::to_chars(digits + 1, digits + sizeof digits, x, style, places);
        if (result.ec == std::errc()) {
            char *body = digits + 1;
            if (*body != '-' && (plus || space)) *--body = plus ? '+' : ' ';
            size_t count = static_cast<size_t>(result.ptr - body);
            if (lower != conversion)
                for (size_t i = 0; i < count; ++i)
                    if (body[i] == 'e') body[i] = 'E';
            size_t pad = static_cast<size_t>(width) > count ? static_cast<size_t>(width) - count : 0;
            char *text = static_cast<char *>(my_malloc(count + pad + 1));
            char *out = text;
            if (left) {
                memcpy(out, body, count);
                memset(out + count, ' ', pad);
            } else if (zeros) {
                // Zeros go between the sign and the digits.
                size_t sign = *body == '-' || *body == '+' || *body == ' ' ? 1 : 0;
                memcpy(out, body, sign);
                memset(out + sign, '0', pad);
                memcpy(out + sign + pad, body + sign, count - sign);
            } else {
                memset(out, ' ', pad);
                memcpy(out + pad, body, count);
            }
            out[count + pad] = '\0';
            return text;
        }
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // Measured first: the whole result is kept, however wide.
    int length = snprintf(nullptr, 0, format, x);
    if (length < 0) return nullptr;
    char *text = static_cast<char *>(my_malloc(static_cast<size_t>(length) + 1));
    snprintf(text, static_cast<size_t>(length) + 1, format, x);
#pragma GCC diagnostic pop
    return text;
}

// 0.5 * 10^-after, the rounding of a picture with `after` decimals: the
// value pow gives, kept for the pictures' usual sizes.
double picture_rounding(long after) {
    static double known[32];
    static bool computed[32];
    if (after < 0 || after >= 32) return 0.5 * maths::pow(10.0, static_cast<double>(-after));
    if (!computed[after]) {
        known[after] = 0.5 * maths::pow(10.0, static_cast<double>(-after));
        computed[after] = true;
    }
    return known[after];
}

char *picture_format(double x, const char *format, const char *separators) {
    size_t length = strlen(format);
    long before = 0, after = 0, commas = 0;
    bool point = false;
    for (const char *p = format; *p; ++p) {
        if (*p == '#') {
            (point ? after : before)++;
        } else if (*p == ',') {
            if (point) return nullptr;
            ++commas;
        } else if (*p == '.') {
            if (point) return nullptr;
            point = true;
        } else {
            return nullptr;
        }
    }
    // The result has the picture's length, position for position.
    char *dest = static_cast<char *>(my_malloc(length + 1));
    auto overflow = [&]() { memcpy(dest, format, length + 1); };
    if (!std::isfinite(x)) {
        overflow();
    } else {
        bool negative = x < 0;
        double magnitude = std::fabs(x);
        double rounding = picture_rounding(after);
        if (magnitude <= rounding) negative = false;
        double v = magnitude + rounding;
        double n = maths::floor(v);
        double f = v - n;
        if (!(f >= 0 && f <= 1)) f = 0;
        long dot = before + commas;
        dest[length] = '\0';
        dest[dot] = format[dot];
        long pos = dot - 1;
        bool fits = true;
        if (n == 0) {
            if (pos >= 0) dest[pos--] = '0';
        } else {
            // Digits of n, least significant first; commas between them.
            // Below 2^53, n is an exact integer: integer digits are the
            // same as those of fmod and floor, without their calls.
            if (n < 9007199254740992.0) {
                uint64_t whole = static_cast<uint64_t>(n);
                for (; pos >= 0 && whole > 0; --pos) {
                    if (format[pos] == ',') {
                        dest[pos] = ',';
                    } else {
                        dest[pos] = static_cast<char>('0' + whole % 10);
                        whole /= 10;
                    }
                }
                n = static_cast<double>(whole);
            }
            for (; pos >= 0 && n > 0; --pos) {
                if (format[pos] == ',') {
                    dest[pos] = ',';
                } else {
                    double digit = maths::fmod(n, 10.0);
                    dest[pos] = static_cast<char>('0' + static_cast<int>(digit));
                    n = maths::floor(n / 10.0);
                }
            }
            if (n > 0) fits = false;
        }
        if (fits && negative) {
            if (pos >= 0)
                dest[pos--] = '-';
            else
                fits = false;
        }
        for (; pos >= 0; --pos) dest[pos] = ' ';
        if (!fits) {
            overflow();
        } else {
            for (size_t i = static_cast<size_t>(dot) + 1; i < length; ++i) {
                f *= 10;
                int digit = static_cast<int>(f);
                if (digit < 0) digit = 0;
                if (digit > 9) digit = 9;
                f -= digit;
                dest[i] = static_cast<char>('0' + digit);
            }
        }
    }
    if (separators && separators[0] && separators[1]) {
        for (char *p = dest; *p; ++p) {
            if (*p == ',')
                *p = separators[0];
            else if (*p == '.')
                *p = separators[1];
        }
    }
    return dest;
}

}  // namespace

// Integers are printed often; this is the decimal form of %ld without printf.
void format_integer(char *out, long value) {
    char digits[24];
    int count = 0;
    unsigned long magnitude = value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (value < 0) *out++ = '-';
    while (count) *out++ = digits[--count];
    *out = '\0';
}

void format_g(char *out, size_t room, double x) {
    // %g prints an integer below 10^6 in magnitude as its plain digits.
    if (x == maths::trunc(x) && std::fabs(x) < 1e6 && !(x == 0 && std::signbit(x)))
        format_integer(out, static_cast<long>(x));
    else if (!std::isfinite(x))
        snprintf(out, room, "%g", x);
    else {
        char *end;
        if (room > 24 && short_general(x, 6, out, end)) {
            *end = '\0';
            return;
        }
        // to_chars gives printf's %g text exactly, without its machinery.
        auto result = std::to_chars(out, out + room - 1, x, std::chars_format::general, 6);
        if (result.ec == std::errc())
            *result.ptr = '\0';
        else
            snprintf(out, room, "%g", x);
    }
}

char *myformat(double x, const char *format, const char *separators) {
    if (!format) return nullptr;
    if (format[0] == '%') return valid_c_format(format) ? c_format(x, format) : nullptr;
    return picture_format(x, format, separators);
}

void report_bad_format(const char *format) {
    bool too_wide = false;
    if (format && format[0] == '%' && !valid_c_format(format, &too_wide) && too_wide)
        errorf(ERROR, "'%s' is not a valid format: width and precision go up to %ld", format, MAX_FIELD);
    else
        errorf(ERROR, "'%s' is not a valid format", format ? format : "");
}
