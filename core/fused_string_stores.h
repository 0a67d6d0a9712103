// String assignments in fused runs: a target that is a string variable or a
// string element, and a source that is a literal, a variable, an element,
// left$, right$ or mid$ of a variable or element, chr$ of a number or a
// concatenation of such operands. The text is written
// straight into the target's own block (or a new one) without going through
// the value stack; the numbers of the index lists and of chr$ are computed by
// the run's operations before it.
#pragma once

#include "fused_values.h"
#include "substring.h"

namespace fastpath {

// One operand of the source, in order.
struct StringPiece {
    Command *cmd;      // the variable, the element read, chr$ or the literal
    char kind;         // 'k' literal, 'v' variable, 'e' element, 'c' chr$ of a number
    int indices;       // numbers it takes: the element's indices, 1 for chr$ (a slice's own numbers not counted)
    int slice;         // for a variable or element: the left$, right$ or mid$ taken of it, or 0
    const char *text;  // a literal's text
    size_t length;     // and its length
};

// The part of `text` a left$, right$ or mid$ takes with the numbers at
// `numbers` (moved past them), as the functions compute it: the text is
// measured only as far as the part reaches.
FASTPATH_INLINE void slice_text(int kind, const double *&numbers, const char *&text, size_t &length) {
    auto length_to = [text](long long bound) {
        return bound <= 0 ? 0LL : static_cast<long long>(strnlen(text, static_cast<size_t>(bound)));
    };
    ::Span span{0, 0};
    double n = *numbers++;
    switch (kind) {
        case fLEFT: span = left_span(length_to(to_offset(n)), n); break;
        case fRIGHT: span = right_span(static_cast<long long>(strlen(text)), n); break;
        case fMID: {
            double m = *numbers++;
            span = mid_span(length_to(to_offset(n) + to_offset(m) - 1), n, m);
            break;
        }
        default: span = mid_rest_span(static_cast<long long>(strlen(text)), n); break;
    }
    text += span.from;
    length = static_cast<size_t>(span.count);
}

inline bool slice_function(int kind) { return kind == fLEFT || kind == fRIGHT || kind == fMID || kind == fMID2; }

constexpr int MAX_PIECES = 8;

struct StringStore {
    Command *first;      // where the plain way starts again: the statement's first command, or chr$
    int kept;            // values left for the plain way there: 1 for chr$ of the number before it
    Command *target;     // POPSTRSYM of the variable or DOARRAY storing the element
    int target_indices;  // 0 for a variable
    int values;          // numbers the statement leaves for the operation, the target's indices first
    int count;           // operands
    bool slices;         // whether an operand is a slice
    int form;            // how the operation writes: 0 one operand, 1 one slice, 2 more, 3 more with a slice
    StringPiece pieces[MAX_PIECES];
};

inline bool may_start_string_store(int type) { return type == cPUSHFREE || type == cPUSHSTR || type == cPUSHSTRSYM; }

// Lowers the string assignment that starts at `first`, when it is one of the
// forms above whose numbers report nothing: appends the operations of its
// numbers and the assignment to `ops` (within `op_room` operations and
// `value_room` values) and returns its last command; null otherwise.
Command *lower_string_store(Command *first, Op *ops, int &count, int op_room, int value_room, int &absorbed);
// The same for an assignment to a variable whose first operand is chr$
// (`chr`) of the number on top of the run's values.
Command *lower_string_store_at_chr(Command *chr, Op *ops, int &count, int op_room, int value_room, int &absorbed);

// oSSET: the assignment, its numbers at `at` (the target's indices first); false,
// with nothing changed, when anything is out of the ordinary (an index out
// of range, an array not dimensioned yet or of another shape, chr$ of a
// number it cannot convert).
bool store_string(const Op *op, const double *at);

// The plain commands take the statement from its start: the values before it
// go back to the real stack and `current` is set so that the run loop runs
// its first command next.
void leave_string_store(const Op *op, const double *v, int d, int mirrored);

}  // namespace fastpath
