// The evaluator's local values: moving them to and from the real stack, and
// the arithmetic of the operations whose bodies are more than a line.
#pragma once

#include "fused.h"

namespace fastpath {

#define FASTPATH_INLINE [[gnu::always_inline]] inline

// Where the evaluator goes on after an operation body that has several ways
// out (see FOLLOW in run_fused.cpp).
enum Way {
    wRETURN,   // back to the run loop, `current` set
    wNEXT,     // the next operation
    wTAKEN,    // the way of a branch taken
    wLOOP,     // the plain pass of a loop, its operands on the local stack
    wAT,       // the operation `op` now stands on
    wGO,       // the resolved jump of `op`
    wRESTART,  // this run again from its start
};

// Makes the real stack hold the local values: the `mirrored` top entries of
// the real stack are replaced by the `depth` values.
inline void write_back(const double *values, int depth, int mirrored) {
    for (int i = 0; i < mirrored; ++i) stackhead = stackhead->next;
    for (int i = 0; i < depth; ++i) push_number(values[i]);
}

// The same, with free entries of index lists at the positions of the bits
// of `frees`.
inline void write_back_list(const double *values, int depth, int mirrored, unsigned frees) {
    for (int i = 0; i < mirrored; ++i) stackhead = stackhead->next;
    for (int i = 0; i < depth; ++i) {
        if (frees >> i & 1)
            push()->type = stFREE;
        else
            push_number(values[i]);
    }
}

// Reads the `depth` top entries of the real stack; false if one is not a number.
inline bool read_top(double *values, int depth) {
    StackEntry *entry = stackhead;
    for (int i = depth - 1; i >= 0; --i) {
        entry = entry->next;
        if (!entry || entry->type != stNUMBER) return false;
        values[i] = entry->value;
    }
    return true;
}

static_assert(oNE - oLT == rNE && oNEK - oLTK == rNE && oBNE - oBLT == rNE && oBNEK - oBLTK == rNE && oLTK > oNE &&
                  oBLT > oNEK && oBLTK > oBNE,
              "the comparing operations follow the order of Relation");
// The comparison of a comparing operation (plain, with a constant, or
// deciding at once).
inline bool holds(int code, double left, double right) {
    int relation = code >= oBLTK ? code - oBLTK : code >= oBLT ? code - oBLT : code >= oLTK ? code - oLTK : code - oLT;
    return relation_holds(relation, left, right);
}

// The quotient of a division; a note at the division when it divides by zero.
inline double divide(const Op &op, double left, double right) {
    if (divides_by_zero(right)) [[unlikely]] {
        if (infolevel >= NOTE) current = op.last;
        return quotient_by_zero();
    }
    return left / right;
}

// The value of b op k or b op c (b read first).
inline double pushed(const Op &op) {
    double left = *number_slot(op.cmd);
    switch (op.code) {
        case oPADDK: return left + op.k;
        case oPSUBK: return left - op.k;
        case oPMULK: return left * op.k;
        case oPDIVK: return left / op.k;
        case oPADDV: return left + *number_slot(op.cmd2);
        case oPSUBV: return left - *number_slot(op.cmd2);
        case oPMODK: return modulo(left, op.k);
        default: return left * *number_slot(op.cmd2);
    }
}

// Applies the built-in function of `op` to the values on top of `v`;
// returns the new depth.
inline int apply_function(const Op *op, double *v, int d) {
    if (op->pops == 2) {
        --d;
        v[d - 1] = numeric_function(op->kind, v[d - 1], v[d]);
    } else if (op->pops == 1) {
        v[d - 1] = numeric_function(op->kind, v[d - 1], 0);
    } else {
        v[d++] = numeric_function(op->kind, 0, 0);
    }
    return d;
}

// A parameter or first local of the running subroutine (oVF): read from
// its slot, which is filled while the body runs (see filled_slot).
FASTPATH_INLINE double local_value(const Op *op) {
    Command *cmd = op->cmd;
    return filled_slot(cmd, cmd->frame, op->kind)->value;
}

// The same where nothing reads `seen` (oVFN).
FASTPATH_INLINE double filled_value(const Op *op) { return symhead->slots[op->kind]->value; }

// The power of the two top values in place of them; false (with the error
// reported and the values back on the real stack) when it is not real.
FASTPATH_INLINE bool raise_power(const Op *op, double *v, int &d, int mirrored) {
    double right = v[--d], left = v[d - 1];
    if (!real_power(left, right)) {
        write_back(v, d, mirrored);
        current = op->last;
        error(ERROR, "result is not a real number");
        return false;
    }
    v[d - 1] = power(left, right);
    return true;
}

// Whether a loop variable is still inside from, limit and step (the three
// values below it), in place of all four.
FASTPATH_INLINE void check_within(double *v, int &d) {
    double value = v[d - 1], step = v[d - 2], limit = v[d - 3], from = v[d - 4];
    d -= 3;
    v[d - 1] = within(from, limit, step, value) ? 1 : 0;
}

// Takes the values the run starts with from the real stack; false when
// something other than a number lies there (the head then runs as itself
// and reports what is wrong, the rest as plain commands), or when the fuzz
// build's budget is used up.
FASTPATH_INLINE bool enter_run(Fused *fused, Command *head, double *v, int &d, int &mirrored) {
#ifdef ORV_FUZZ
    if (--fuzz_budget < 0) {
        error(ERROR, "command budget of the fuzz build used up");
        return false;
    }
#endif
    d = fused->preload;
    mirrored = d;
    if (d && !read_top(v, d)) {
        execute_original(fused, head);
        return false;
    }
    return true;
}

}  // namespace fastpath
