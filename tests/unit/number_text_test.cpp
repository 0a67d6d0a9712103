// The number text of the interpreter against the C library it must agree
// with, byte for byte and bit for bit, over many more numbers than a
// program case can hold: %g (print, str$) and the C formats of str$ against
// snprintf, the reader of input # and val against strtod (value and end).
// The numbers come from a fixed-seed generator: bit patterns of every
// exponent, short decimals, integers, halves and rounding ties.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "orv.h"

namespace {

// Each check runs one number or text through both the interpreter's routine and the C library and
// passes a mismatch to fail, so no expected results are written down. formats covers writing and
// reading covers parsing. Both draw from the generator's single state, so the cases reading gets
// depend on how many draws formats made before it. main turns the failure count into the exit
// code.
int failures = 0;

// Counts every failure but prints just the first 20, so one broken format cannot flood the output.
void fail(const std::string &what) {
    if (++failures <= 20) fprintf(stdout, "FAIL: %s\n", what.c_str());
}

uint64_t state = 0x2545f4914f6cdd1dULL;

uint64_t next() {
    uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// Gives 0 to n - 1. n must be positive: 0 would divide by zero, and a negative n would become a
// huge unsigned divisor.
long below(long n) { return static_cast<long>(next() % static_cast<uint64_t>(n)); }

// One number of the kind `round` picks.
double number(int round) {
    double powers[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e12, 1e15};
    double x = 0;
    switch (round % 6) {
        // Raw bits also reach subnormals, and about one draw in 2048 has the all-ones exponent of
        // infinity and NaN.
        case 0: {
            uint64_t bits = next();
            memcpy(&x, &bits, sizeof x);
            break;
        }
        case 1: x = static_cast<double>(below(10000000)) / powers[below(13)]; break;  // short decimals
        case 2: x = std::ldexp(static_cast<double>(below(1 << 24)), static_cast<int>(below(40)) - 30); break;
        // 2.5 is an exact tie for %.0f, and 2.5 / 10 = 0.25 is one for %.1f. Most other quotients
        // are not exact in binary and land just beside a tie.
        case 3: x = (static_cast<double>(below(2000000)) + 0.5) / powers[below(7)]; break;  // ties
        case 4: x = static_cast<double>(static_cast<long>(next() >> below(64))); break;
        // The shift leaves 53 bits, which a double holds exactly, so the conversion does not
        // round.
        default: x = std::ldexp(static_cast<double>(next() >> 11), static_cast<int>(below(200)) - 150); break;
    }
    return next() & 1 ? -x : x;
}

// The largest double has 309 digits before the point, so even %25.20f needs about 331 characters
// and is never cut off.
std::string reference(const char *format, double x) {
    char text[1200];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    snprintf(text, sizeof text, format, x);
#pragma GCC diagnostic pop
    return text;
}

void formats() {
    const char *c_formats[] = {"%.0f",   "%.1f",    "%.2f",    "%.3f",   "%.6f",   "%.15f",   "%.17f", "%1f",
                               "%.0g",   "%.1g",    "%.3g",    "%.6g",   "%.10g",  "%.15g",   "%.17g", "%1G",
                               "%.0e",   "%.3e",    "%1E",     "%12.4f", "%-9.2f", "%+08.2f", "% .3f", "%+ 10.2e",
                               "%-+.1g", "%010.3g", "%0-8.1f", "%#.3g",  "%#1f",   "%25.20f"};
    for (int round = 0; round < 60000; ++round) {
        double x = number(round);
        char text[64];
        format_g(text, sizeof text, x);
        std::string want = reference("%g", x);
        if (want != text) fail("%g of " + reference("%.17g", x) + ": " + text + " instead of " + want);
        for (const char *format : c_formats) {
            char *got = myformat(x, format, nullptr);
            want = reference(format, x);
            // A null result counts as a failure, and it must be tested first because comparing a
            // std::string with a null pointer is undefined.
            if (!got || want != got)
                fail(std::string(format) + " of " + reference("%.17g", x) + ": " + (got ? got : "(none)") +
                     " instead of " + want);
            my_free(got);
        }
    }
    // Signed zeros, infinities, NaNs and the ends of the double range, plus 1e-4 and 1e6, where %g
    // changes notation: 0.0001 stays fixed, 1e6 becomes 1e+06.
    double specials[] = {0.0, -0.0, INFINITY, -INFINITY, NAN, -NAN, 5e-324, 1.7976931348623157e308, 1e-4, 1e6};
    for (double x : specials) {
        char text[64];
        format_g(text, sizeof text, x);
        if (reference("%g", x) != text) fail(std::string("%g of a special value: ") + text);
        for (const char *format : c_formats) {
            char *got = myformat(x, format, nullptr);
            if (!got || reference(format, x) != got) fail(std::string(format) + " of a special value");
            my_free(got);
        }
    }
}

void parse_one(const std::string &text) {
    char *want_end = nullptr;
    double want = strtod(text.c_str(), &want_end);
    const char *got_end = nullptr;
    double got = text_to_number(text.c_str(), &got_end);
    // Comparing bits tells -0 from 0, which == would not. NaNs are matched only as NaNs, whatever
    // their sign or payload.
    bool same = std::isnan(want) ? std::isnan(got) : memcmp(&want, &got, sizeof got) == 0;
    // Both end pointers point into the same unmodified text, so they can be compared directly.
    if (!same || got_end != want_end) fail("reading \"" + text + "\"");
}

void reading() {
    const char *tails[] = {"", "", "", "x", "e", "e+", ".", " 5", ",", "0x"};
    for (int round = 0; round < 200000; ++round) {
        std::string text;
        if (next() % 5 == 0) text += next() & 1 ? "-" : "+";
        long zeros = next() % 4 == 0 ? below(4) : 0;
        text.append(static_cast<size_t>(zeros), '0');
        long digits = 1 + below(24);
        // A point at digits or digits + 1 is never reached by the loop, which leaves an integer.
        // With 3 digits, 0 gives ".ddd", 2 gives "dd.d", and 3 or 4 give "ddd".
        long point = below(digits + 2);
        for (long i = 0; i < digits; ++i) {
            if (i == point) text += '.';
            text += static_cast<char>('0' + below(10));
        }
        if (next() % 3 == 0) {
            text += next() & 1 ? 'e' : 'E';
            if (next() & 1) text += next() & 1 ? '-' : '+';
            text += std::to_string(below(40));
        }
        // A tail such as "e+" is no complete exponent, so strtod ends before the e; the reader
        // must back up to the same place.
        text += tails[below(10)];
        parse_one(text);
        // The text of a number as printed, read back.
        char printed[64];
        snprintf(printed, sizeof printed, "%.17g", number(round));
        parse_one(printed);
    }
    // Texts with no number, hexadecimal, overflow and underflow, and hard roundings:
    // 9007199254740993 is 2^53 + 1, halfway between two doubles, and 1e22 is the last power of ten
    // a double holds exactly.
    const char *edges[] = {"",
                           "-",
                           "+",
                           ".",
                           "-.",
                           "0x1A",
                           "-0x10",
                           "0x",
                           "inf",
                           "-nan",
                           "infinity",
                           "1e400",
                           "1e-400",
                           "4.9e-324",
                           "9007199254740993",
                           "9007199254740992",
                           "1e22",
                           "1e23",
                           "12345678901234567890",
                           "1234567890123456789",
                           "0.0000000000000000000000000001",
                           " 12",
                           "\t-3",
                           "00",
                           "-0",
                           "0e99999",
                           "1e+",
                           "7e5e3"};
    for (const char *text : edges) parse_one(text);
}

}  // namespace

int main() {
    // These globals get their buffers before the first call into the interpreter's routines. Here
    // string is a char pointer, not the std::string type.
    string = static_cast<char *>(my_malloc(STRING_BUFFER_SIZE));
    errorstring = static_cast<char *>(my_malloc(STRING_BUFFER_SIZE));
    formats();
    reading();
    if (failures) {
        fprintf(stdout, "%d check(s) failed\n", failures);
        return 1;
    }
    puts("all checks passed");
    return 0;
}
