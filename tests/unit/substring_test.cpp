// The offset arithmetic of left$, right$, mid$ and of the assignments to
// parts of a string, at lengths and positions around 2^31 and 2^32, where a
// text of that size would take gigabytes to build in a test.
#include "substring.h"

#include <cmath>
#include <cstdio>

namespace {

// The functions under test take only a length and the numeric arguments, so a 3 GB text is just a
// number here and no string is built. main holds three tables, for converting a double to an
// offset, for reading a part and for overwriting one. The calls run while each table is
// initialized; the loop after it compares the results, and any mismatch raises the shared count
// that decides the exit code.
int failures = 0;

void expect(const char *what, long long got, long long want) {
    if (got == want) return;
    printf("FAIL %s: %lld, expected %lld\n", what, got, want);
    ++failures;
}

// For an empty span only the count matters, so a result of from 5, count 0 matches an expected 0,
// 0.
void expect_span(const char *what, Span got, long long from, long long count) {
    if (got.count == count && (count == 0 || got.from == from)) return;
    printf("FAIL %s: from %lld count %lld, expected from %lld count %lld\n", what, got.from, got.count, from, count);
    ++failures;
}

// The range is half open, [start, end), and skip is the offset in the new text at which copying
// begins.
void expect_overwrite(const char *what, Overwrite got, long long start, long long end, long long skip) {
    bool empty = got.end <= got.start && end <= start;  // nothing is written: where does not matter
    if (empty || (got.start == start && got.end == end && got.skip == skip)) return;
    printf("FAIL %s: [%lld, %lld) from %lld, expected [%lld, %lld) from %lld\n", what, got.start, got.end, got.skip,
           start, end, skip);
    ++failures;
}

}  // namespace

int main() {
    const long long G2 = 1LL << 31, G4 = 1LL << 32;
    // Between 2^31 and 2^32: as a signed 32-bit number this length would turn negative. A double
    // holds it exactly, so l - 2 and l + 1 below are exact too.
    const long long L = 3000000000LL;  // a text longer than 2 GiB
    const double l = static_cast<double>(L);

    // Fractions are cut toward zero, so -2.5 gives -2, and NaN gives 0. Values too large for an
    // offset stop at OFFSET_LIMIT with their sign kept, since converting an out-of-range double to
    // an integer is undefined.
    struct {
        const char *what;
        double x;
        long long want;
    } offsets[] = {
        {"2^31", 2147483648.0, G2},
        {"2^31 + 5", 2147483653.0, G2 + 5},
        {"-2^31 - 1", -2147483649.0, -G2 - 1},
        {"2^32 + 0.9", 4294967296.9, G4},
        {"-2.5", -2.5, -2},
        {"NaN", NAN, 0},
        {"1e300", 1e300, OFFSET_LIMIT},
        {"-1e300", -1e300, -OFFSET_LIMIT},
        {"infinity", INFINITY, OFFSET_LIMIT},
    };
    for (const auto &c : offsets) expect(c.what, to_offset(c.x), c.want);

    // Positions count from 1 and offsets from 0. A start before the text uses up part of the
    // count: mid$(abcdef, 0, 3) asks for positions 0 to 2, of which 1 and 2 exist, hence 0, 2.
    // Likewise -2^31 - 10 with count 2^31 + 13 ends at position 2. Position 2^32 + 1 must give
    // nothing; cut to 32 bits it would be 1 and return the whole text.
    struct {
        const char *what;
        Span got;
        long long from, count;
    } spans[] = {
        {"mid$(a$, len - 2, 3)", mid_span(L, l - 2, 3), L - 3, 3},
        {"mid$(a$, 2^31 + 1, 2)", mid_span(L, G2 + 1.0, 2), G2, 2},
        {"mid$(a$, 2^31, 2^31)", mid_span(L, static_cast<double>(G2), static_cast<double>(G2)), G2 - 1, L - G2 + 1},
        {"mid$(a$, -2^31 - 10, 2^31 + 13)", mid_span(L, -G2 - 10.0, G2 + 13.0), 0, 2},
        {"mid$(a$, len + 1, 5)", mid_span(L, l + 1, 5), 0, 0},
        {"mid$(a$, 1e300, 1e300)", mid_span(L, 1e300, 1e300), 0, 0},
        {"mid$(a$, -1e300, 1e300)", mid_span(L, -1e300, 1e300), 0, 0},
        {"mid$(a$, 2^32 + 1)", mid_rest_span(L, G4 + 1.0), 0, 0},
        {"mid$(a$, 2^31 + 1)", mid_rest_span(L, G2 + 1.0), G2, L - G2},
        {"left$(a$, 2^31 + 5)", left_span(L, G2 + 5.0), 0, G2 + 5},
        {"left$(a$, 1e300)", left_span(L, 1e300), 0, L},
        {"left$(a$, -1e300)", left_span(L, -1e300), 0, 0},
        {"right$(a$, 3)", right_span(L, 3), L - 3, 3},
        {"right$(a$, 2^31 + 5)", right_span(L, G2 + 5.0), L - G2 - 5, G2 + 5},
        {"right$(a$, 1e300)", right_span(L, 1e300), 0, L},
        {"small: mid$(abcdef, 2, 3)", mid_span(6, 2, 3), 1, 3},
        {"small: mid$(abcdef, 0, 3)", mid_span(6, 0, 3), 0, 2},
        {"small: mid$(abcdef, 7)", mid_rest_span(6, 7), 0, 0},
        {"small: left$(abc, -1)", left_span(3, -1), 0, 0},
        {"small: right$(abc, 5)", right_span(3, 5), 0, 3},
    };
    for (const auto &c : spans) expect_span(c.what, c.got, c.from, c.count);

    // skip is how far the requested range starts before the text. Position -2^31 is offset -2^31 -
    // 1, so 2^31 + 1 characters of the new text are passed over, and a count of 2^31 + 3 leaves 2
    // to write. right$ with len + 3 skips 3 in the same way. Parts without a count pass 0 as the
    // last argument.
    struct {
        const char *what;
        Overwrite got;
        long long start, end, skip;
    } overwrites[] = {
        {"mid$(a$, len - 1, 2) =", overwrite_span(Part::mid, L, l - 1, 2), L - 2, L, 0},
        {"mid$(a$, 2^31 + 1) =", overwrite_span(Part::mid_rest, L, G2 + 1.0, 0), G2, L, 0},
        {"right$(a$, 2) =", overwrite_span(Part::right, L, 2, 0), L - 2, L, 0},
        {"right$(a$, len + 3) =", overwrite_span(Part::right, L, l + 3, 0), 0, L, 3},
        {"left$(a$, 2^31 + 5) =", overwrite_span(Part::left, L, G2 + 5.0, 0), 0, G2 + 5, 0},
        {"mid$(a$, -2^31, 2^31 + 3) =", overwrite_span(Part::mid, L, -static_cast<double>(G2), G2 + 3.0), 0, 2, G2 + 1},
        {"mid$(a$, 1e300, 1e300) =", overwrite_span(Part::mid, L, 1e300, 1e300), 0, 0, 0},
        {"small: mid$(abcde, 2, 2) =", overwrite_span(Part::mid, 5, 2, 2), 1, 3, 0},
        {"small: left$(abcde, 10) =", overwrite_span(Part::left, 5, 10, 0), 0, 5, 0},
        {"small: right$(abcde, 2) =", overwrite_span(Part::right, 5, 2, 0), 3, 5, 0},
        {"small: mid$(abcde, 0) =", overwrite_span(Part::mid_rest, 5, 0, 0), 0, 5, 1},
        {"small: mid$(abcde, 1, 0) =", overwrite_span(Part::mid, 5, 1, 0), 0, 0, 0},
    };
    for (const auto &c : overwrites) expect_overwrite(c.what, c.got, c.start, c.end, c.skip);

    // Each mismatch has already been printed, so the exit code is all that is left to report.
    if (failures) return 1;
    puts("substring offsets: ok");
    return 0;
}
