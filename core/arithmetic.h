// The arithmetic of the numeric commands, defined once: the executors
// (dblbin, dblrelop, boole, forcheck, the function dispatcher) and the fused
// evaluator both compute through these, so the fast way cannot drift from
// the plain one. All but the built-in functions are inline, so the fused
// evaluator's operations stay single instructions where they were.
#pragma once

#include <cfloat>
#include <cmath>

#include "maths.h"

// The comparisons, in the order of cLT ... cNE.
enum Relation { rLT, rGT, rLE, rGE, rEQ, rNE };

inline bool relation_holds(int relation, double left, double right) {
    switch (relation) {
        case rLT: return left < right;
        case rGT: return left > right;
        case rLE: return left <= right;
        case rGE: return left >= right;
        case rEQ: return left == right;
        default: return left != right;
    }
}

// The truth of a number for and, or and not: its value truncated toward
// zero to 32 bits is not 0. That is |x| >= 1 (NaN is false, and the values
// beyond 32 bits saturate, so they are true).
inline bool truth(double x) { return std::fabs(x) >= 1.0; }

// A divisor smaller than DBL_MIN divides by zero: the quotient is then
// DBL_MAX, with a note.
inline bool divides_by_zero(double right) { return std::fabs(right) < DBL_MIN; }
// Reports a division by zero (a note at `current`) and returns its quotient.
double quotient_by_zero();
inline double quotient(double left, double right) { return divides_by_zero(right) ? quotient_by_zero() : left / right; }

// Whether left ^ right is a real number (else "result is not a real number").
inline bool real_power(double left, double right) {
    return !((left == 0.0 && right <= 0.0) || (left < 0.0 && right != maths::trunc(right)));
}
inline double power(double left, double right) { return maths::pow(left, right); }

// Whether a for loop's variable is still within its start and limit.
inline bool within(double from, double limit, double step, double value) {
    return (step >= 0 && from <= value && value <= limit) || (step <= 0 && limit <= value && value <= from);
}

// int(), frac() and mod().
inline double truncated(double x) { return x >= 0 ? maths::floor(x) : -maths::floor(-x); }

inline double fraction_part(double x) { return x >= 0 ? x - maths::floor(x) : x + maths::floor(-x); }

inline double modulo(double x, double y) {
    double q = maths::trunc(x / y);
    if (!std::isfinite(q)) return x;
    // The quotient is a 32-bit integer where it fits; beyond that the
    // truncated double quotient keeps the result meaningful.
    if (q < 2147483648.0 && q >= -2147483648.0) q = static_cast<int>(q);
    return x - y * q;
}

// Whether a divisor of mod is a whole number of 32 bits (not 0).
inline bool whole_divisor(double k) { return k == maths::trunc(k) && std::fabs(k) >= 1 && std::fabs(k) < 2147483648.0; }

// mod(x, k) for a whole divisor k: a whole dividend of 32 bits leaves the
// integer remainder, exactly what modulo computes then (a zero dividend
// keeps its sign there); anything else is modulo's.
inline double modulo_whole(double x, double k) {
    if (x > -2147483648.0 && x < 2147483648.0) {
        int whole = static_cast<int>(x);
        if (whole == x && whole != 0) return whole % static_cast<int>(k);
    }
    return modulo(x, k);
}

// The built-in functions of one or two numbers that depend on nothing else
// (sin ... eor), and their values (builtins/function.cpp).
bool pure_function(int kind);
double numeric_function(int kind, double x, double y);
