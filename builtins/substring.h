// Offset arithmetic of the substring functions and of the assignments to
// parts of a string variable, in 64 bits throughout: texts may be longer
// than 2 GiB. Kept free of the interpreter's state so that the boundaries
// can be checked on their own.
#pragma once

#include <cmath>

// Positions and counts beyond this are the same as this to every function:
// no text is that long, and sums and differences of two such numbers stay
// exact in 64 bits.
constexpr long long OFFSET_LIMIT = 1LL << 60;

// A number argument as a byte position or count, truncated toward zero;
// NaN gives 0.
inline long long to_offset(double x) {
    if (std::isnan(x)) return 0;
    if (x >= static_cast<double>(OFFSET_LIMIT)) return OFFSET_LIMIT;
    if (x <= -static_cast<double>(OFFSET_LIMIT)) return -OFFSET_LIMIT;
    return static_cast<long long>(x);
}

// Bytes [from, from + count) of a text.
struct Span {
    long long from;
    long long count;
};

// Bytes start..end (0-based, inclusive) of a text of `length` bytes; outside
// the text the span is shorter or empty.
inline Span fromto_span(long long length, long long start, long long end) {
    if (end < start || end < 0 || start > length - 1) return {0, 0};
    if (start < 0) start = 0;
    if (end > length - 1) end = length - 1;
    return {start, end - start + 1};
}

inline Span left_span(long long length, double n) { return fromto_span(length, 0, to_offset(n) - 1); }
inline Span right_span(long long length, double n) { return fromto_span(length, length - to_offset(n), length - 1); }
// mid$(s, n, m): a start before 1 is clamped, the end is not moved.
inline Span mid_span(long long length, double n, double m) {
    long long start = to_offset(n);
    return fromto_span(length, start - 1, start + to_offset(m) - 2);
}
inline Span mid_rest_span(long long length, double n) { return fromto_span(length, to_offset(n) - 1, length); }

// An assignment to a part of a string variable of `length` bytes: positions
// [start, end) receive the replacement from its byte `skip` on, while both
// last; the variable's length never changes.
struct Overwrite {
    long long start;
    long long end;
    long long skip;
};

enum class Part { left, right, mid_rest, mid };

inline Overwrite overwrite_span(Part part, long long length, double n_value, double m_value) {
    long long n = to_offset(n_value), m = to_offset(m_value);
    long long start = 0, end = 0;
    switch (part) {
        case Part::left:
            if (n < 1) return {0, 0, 0};
            end = n;
            break;
        case Part::right:
            start = length - n;
            end = length;
            break;
        case Part::mid_rest:
            start = n - 1;
            end = length;
            break;
        case Part::mid:
            start = n - 1;
            end = n + m - 1;
            break;
    }
    long long skip = 0;  // bytes of the replacement that fall before the text
    if (start < 0) {
        skip = -start;
        start = 0;
    }
    if (end > length) end = length;
    if (end < start) end = start;
    return {start, end, skip};
}
