// The maths functions of the interpreter. Loading the maths library took a
// tenth of the start-up of a short program, and most programs never call a
// function only it has: it is loaded at the first such call. The roundings
// are exact operations and are done here without it.
#pragma once

#include <cmath>

namespace maths {

// Integral doubles start here: from 2^52 on, every double is a whole number.
constexpr double WHOLE_FROM = 4503599627370496.0;

inline double trunc(double x) {
    if (!(std::fabs(x) < WHOLE_FROM)) return x;  // whole already, infinite or NaN
    return std::copysign(static_cast<double>(static_cast<long long>(x)), x);
}

inline double floor(double x) {
    double t = trunc(x);
    return t > x ? t - 1.0 : t;
}

// Halves away from zero.
inline double round(double x) {
    double t = trunc(x);
    return std::fabs(x - t) >= 0.5 ? t + std::copysign(1.0, x) : t;
}

// Built with -fno-math-errno, so this is the processor's instruction.
inline double sqrt(double x) { return __builtin_sqrt(x); }

// The functions taken from the maths library: until it is loaded, each
// pointer leads to a stand-in that loads it and then calls the real one.
#define MATHS_UNARY(X) X(sin) X(cos) X(tan) X(asin) X(acos) X(atan) X(exp) X(log)
#define MATHS_BINARY(X) X(atan2) X(pow) X(fmod)

#define MATHS_DECLARE_UNARY(name)             \
    extern double (*name##_function)(double); \
    inline double name(double x) { return name##_function(x); }
#define MATHS_DECLARE_BINARY(name)                    \
    extern double (*name##_function)(double, double); \
    inline double name(double x, double y) { return name##_function(x, y); }
MATHS_UNARY(MATHS_DECLARE_UNARY)
MATHS_BINARY(MATHS_DECLARE_BINARY)
#undef MATHS_DECLARE_UNARY
#undef MATHS_DECLARE_BINARY

}  // namespace maths
