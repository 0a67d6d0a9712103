// The next passes of for loops in the evaluator: the plain pass (oLOOP,
// oFORLOOP), the passes that take their operands in (oLOOPK, oFOR1 to
// oFORKV), and the store and scan loops that run a one-element body and its
// pass without dispatching (oFORSET, oFORSCAN).
#pragma once

#include "fused_branches.h"

namespace fastpath {

// A for loop whose body is one constant element store, with the storage
// of all it reads and writes found.
struct StoreLoop {
    double *index, *elements;
    double bound, value;
    const double *step, *limit;
    const double *left, *right;  // the start; or b and k (or c) of b op k
    int code;                    // oK for the start itself, or the b op k operation
    double *variable;
};

// Runs passes of such a loop, each the store and then the pass, as their
// operations would; returns 0 when the loop has ended, 1 when the store has
// to take its own way (the index is outside the array), 3 when the fuzz
// build's budget is used up. One form for each way of computing the start.
template <int start>
int store_loop(const StoreLoop &loop) {
    // All in locals: the stores could otherwise reach the record.
    double *index = loop.index, *elements = loop.elements, *variable = loop.variable;
    const double *step_at = loop.step, *limit_at = loop.limit, *left_at = loop.left, *right_at = loop.right;
    double bound = loop.bound, value = loop.value;
    for (;;) {
        double x = *index;
        if (!(x > -1.0 && x < bound)) [[unlikely]]
            return 1;
        elements[static_cast<int>(x)] = value;
#ifdef ORV_FUZZ
        if (--fuzz_budget < 0 || --fuzz_budget < 0) return 3;
#endif
        double left = *left_at, from;
        if constexpr (start == oK)
            from = left;
        else if constexpr (start == oPADDK)
            from = left + *right_at;
        else if constexpr (start == oPSUBK)
            from = left - *right_at;
        else if constexpr (start == oPDIVK)
            from = left / *right_at;
        else if constexpr (start == oPMODK)
            from = modulo(left, *right_at);
        else
            from = left * *right_at;
        double limit = *limit_at, step = *step_at;
        *variable = *variable + step;
        if (!within(from, limit, step, *variable)) return 0;
    }
}

__attribute__((noinline)) inline int run_store_loop(const StoreLoop &loop) {
    switch (loop.code) {
        case oK: return store_loop<oK>(loop);
        case oPADDK:
        case oPADDV: return store_loop<oPADDK>(loop);
        case oPSUBK:
        case oPSUBV: return store_loop<oPSUBK>(loop);
        case oPDIVK: return store_loop<oPDIVK>(loop);
        case oPMODK: return store_loop<oPMODK>(loop);
        default: return store_loop<oPMULK>(loop);
    }
}

// Runs passes of a for loop whose body decides on the element at an index
// against the constant `value` and, when that does not hold, goes back to
// the pass (the start taken in); returns 0 when the loop has ended, 1 when
// the read has to take its own way, 2 when the decision holds (with the
// loop variable as it is then), 3 when the fuzz build's budget is used up.
template <int compare>
int scan_loop(const StoreLoop &loop) {
    const double *index = loop.index, *elements = loop.elements;
    double *variable = loop.variable;
    const double *step_at = loop.step, *limit_at = loop.limit, *from_at = loop.left;
    double bound = loop.bound, value = loop.value;
    for (;;) {
        double x = *index;
        if (!(x > -1.0 && x < bound)) [[unlikely]]
            return 1;
        if (holds(compare, elements[static_cast<int>(x)], value)) return 2;
#ifdef ORV_FUZZ
        if (--fuzz_budget < 0 || --fuzz_budget < 0) return 3;
#endif
        double from = *from_at, limit = *limit_at, step = *step_at;
        *variable = *variable + step;
        if (!within(from, limit, step, *variable)) return 0;
    }
}

__attribute__((noinline)) inline int run_scan_loop(const StoreLoop &loop, int decision) {
    switch (decision) {
        case oBLTK: return scan_loop<oLTK>(loop);
        case oBGTK: return scan_loop<oGTK>(loop);
        case oBLEK: return scan_loop<oLEK>(loop);
        case oBGEK: return scan_loop<oGEK>(loop);
        case oBEQK: return scan_loop<oEQK>(loop);
        default: return scan_loop<oNEK>(loop);
    }
}

// A for loop's operand taken into its pass: a variable, or the constant.
inline double operand_value(Command *variable, double constant) { return variable ? *number_slot(variable) : constant; }

// The top entry of the real stack, for a loop pass's look below its values.
// The barrier keeps the compiler from reading `stackhead` ahead for every
// operation of the evaluator (whose dispatch it would then slow down).
inline StackEntry *entry_below() {
    asm volatile("" ::: "memory");
    return stackhead->next;
}

// oLOOP, oFORLOOP: the next pass with from, limit and step on top.
FASTPATH_INLINE Way loop_pass(const Op *op, double *v, int &d, int mirrored) {
    Command *skip = op->cmd;
    StackEntry *below = mirrored ? nullptr : entry_below();
    if (!below || (below->type > stSWITCH_NUMBER && below->type != stFOR_FIRST_PASS)) {
        // The first pass with the values mirrored (or something unknown
        // below) starts the loop the plain way.
        write_back(v, d, mirrored);
        current = skip;
        skiponce(skip);
        return wRETURN;
    }
    // Increment, store, check and decide, as the commands after
    // the increment label would.
    const ForLoop *loop = loop_of(op);
    Command *load = op->cmd2, *store = loop->store, *check = loop->check_load;
    double from = v[d - 3], limit = v[d - 2], step = v[d - 1];
    d -= 3;
    if (below->type == stFOR_FIRST_PASS) {
        // The first pass (RESETSKIPONCE left its mark below the values), as
        // skiponce, startfor and the increment right after it make it: the
        // mark goes, and the variable gets the start value itself.
        below->type = stFREE;
        stackhead = below;
        *number_slot(loop->first_store) = from - step;
        // The plain first pass reads the variable before the increment as
        // well: its command has found the variable from then on.
        number_slot(load);
        *number_slot(store) = from;
    } else {
        went_past(op);
        *number_slot(store) = *number_slot(load) + step;
    }
    bool inside = within(from, limit, step, *number_slot(check));
    if (op->code != oFORLOOP) [[likely]] {
        // In a segment the goto after the decision comes next.
        if (!inside) return wNEXT;
        return wTAKEN;
    }
    // A joined run goes on here when nothing is left on the stack.
    if (inside && op->mode && d == 0 && mirrored == 0) return wNEXT;
    write_back(v, d, mirrored);
    if (inside)
        current = op->last->next;
    else
        fall_through(op->last);
    return wRETURN;
}

// oLOOPK: the next pass with from and limit on top and a constant step.
FASTPATH_INLINE Way loop_pass_by_constant(const Op *op, double *v, int &d, int mirrored) {
    StackEntry *below = mirrored ? nullptr : entry_below();
    if (!below || below->type > stSWITCH_NUMBER) {
        // The first pass, or the values mirrored: the step goes on the stack.
        v[d++] = op->k;
        return wLOOP;
    }
    went_past(op);
    const ForLoop *loop = loop_of(op);
    double from = v[d - 2], limit = v[d - 1], step = op->k;
    d -= 2;
    *number_slot(loop->store) = *number_slot(op->cmd2) + step;
    if (!within(from, limit, step, *number_slot(loop->check_load))) return wNEXT;
    return wTAKEN;
}

// oFOR1 to oFORKV: a pass that has taken `held` of its operands in (the
// others are on top); `up` when the step is known to be positive, `kv` for
// a constant start and step and a variable limit. The pass reads the
// operands it took in; the first pass, or the values mirrored, puts them on
// the stack as their operations would have.
template <int held, bool up, bool kv>
FASTPATH_INLINE Way for_pass(const Op *op, double *v, int &d, int mirrored) {
    const Pass *pass = op->pass;
    StackEntry *below = mirrored ? nullptr : entry_below();
    if (!below || below->type > stSWITCH_NUMBER) [[unlikely]] {
        if (held >= 3) v[d++] = operand_value(pass->from, pass->from_k);
        if (held >= 2) v[d++] = operand_value(pass->limit, pass->limit_k);
        v[d++] = operand_value(pass->step, pass->step_k);
        return wLOOP;
    }
    went_past(op);
    double step = kv ? pass->step_k : operand_value(pass->step, pass->step_k);
    double limit = kv ? *number_slot(pass->limit) : held >= 2 ? operand_value(pass->limit, pass->limit_k) : v[d - 1];
    double from = kv ? pass->from_k : held >= 3 ? operand_value(pass->from, pass->from_k) : v[d - 3 + held];
    d -= 3 - held;
    *number_slot(pass->store) = *number_slot(op->cmd2) + step;
    double value = *number_slot(pass->check);
    if (up ? !(from <= value && value <= limit) : !within(from, limit, step, value)) return wNEXT;
    return wTAKEN;
}

// Where a body of several ways out goes on, and the operation it goes on
// from (returned, not stored through a reference: an evaluator whose `op`
// has its address taken dispatches slower).
struct Resume {
    Way way;
    const Op *op;
};

// oFORSET, oFORSCAN: a pass as oFOR2 or oFOR3 make it, whose body is one
// element store or one decision on an element.
FASTPATH_INLINE Resume for_store_or_scan(const Op *op, const Op *base, double *v, int &d, int mirrored) {
    const Pass *pass = op->pass;
    bool all = pass->held == 3;
    StackEntry *below = mirrored ? nullptr : entry_below();
    if (!below || below->type > stSWITCH_NUMBER) {
        if (all) v[d++] = operand_value(pass->from, pass->from_k);
        v[d++] = operand_value(pass->limit, pass->limit_k);
        v[d++] = operand_value(pass->step, pass->step_k);
        return {wLOOP, op};
    }
    went_past(op);
    double step = operand_value(pass->step, pass->step_k);
    double limit = operand_value(pass->limit, pass->limit_k);
    double from = all ? operand_value(pass->from, pass->from_k) : v[--d];
    *number_slot(pass->store) = *number_slot(op->cmd2) + step;
    if (!within(from, limit, step, *number_slot(pass->check))) return {wNEXT, op};
    const Op *body = op->to, *start = base + pass->start_at;
    // The body: one element store whose goto leads back to the pass, or a
    // decision on an element whose goto leads back when it does not hold;
    // and the array one that the operation reaches at once.
    bool scan = op->code == oFORSCAN;
    const Array *array = vector_of(body, scan ? 0 : 1);
    const Op &back = body[scan ? 2 : 1];
    if (back.code != oGO || back.to != start || !array) return {wTAKEN, op};
    // Then nothing but the body's operation and the pass runs until the
    // loop ends or the body goes on elsewhere: no variable's storage and no
    // array can change meanwhile, nor the stack below, so all are found once
    // (the loop variable's commands reach one storage, or the loop goes the
    // usual way).
    StoreLoop loop;
    loop.index = number_slot(body->cmd2);
    loop.elements = static_cast<double *>(array->elements);
    loop.bound = array->bounds[0];
    loop.value = scan ? body[1].k : body->k;
    loop.step = pass->step ? number_slot(pass->step) : &pass->step_k;
    loop.limit = pass->limit ? number_slot(pass->limit) : &pass->limit_k;
    if (all) {
        loop.left = pass->from ? number_slot(pass->from) : &pass->from_k;
        loop.code = oK;
    } else {
        loop.left = number_slot(start->cmd);
        loop.right = start->code >= oPADDV && start->code <= oPMULV ? number_slot(start->cmd2) : &start->k;
        loop.code = start->code;
    }
    loop.variable = number_slot(op->cmd2);
    if (number_slot(pass->store) != loop.variable || number_slot(pass->check) != loop.variable) return {wTAKEN, op};
    int stop = scan ? run_scan_loop(loop, body[1].code) : run_store_loop(loop);
#ifdef ORV_FUZZ
    if (stop == 3) {
        write_back(v, d, mirrored);
        error(ERROR, "command budget of the fuzz build used up");
        return {wRETURN, op};
    }
#endif
    if (stop == 0) return {wNEXT, op};
    if (stop == 2) {
        // The decision holds.
        return {wTAKEN, body + 1};
    }
    // The body's operation takes its own way.
    return {wAT, body};
}

// oMARK: the mark of a loop's first pass on the real stack (the values
// mirrored so far go back first); returns what is mirrored then.
FASTPATH_INLINE int mark_first_pass(const double *v, int d, int mirrored, int type = stFOR_FIRST_PASS) {
    if (mirrored) {
        write_back(v, d, mirrored);
        mirrored = 0;
    }
    StackEntry *mark = push();
    mark->type = type;
    mark->value = 0.0;
    return mirrored;
}

}  // namespace fastpath
