// String comparisons decided inside fused runs: each operand (a string
// variable, a literal, or an element of a string array whose indices the
// run computes) is compared where its text lies, without a copy on the
// stack. Lowered by StringTestLowering (from the run collector of
// lower_runs.cpp), evaluated by these operations of run_fused.cpp:
//
//   oSTRAT   the left operand is an element: checks it as doarray would and
//            leaves its offset in place of its indices (and free entry);
//   oSTRATV  oSTRAT at the index in a variable (`cmd2`);
//   oSTRCMP  the comparison, to 1 or 0: the right operand is `cmd` (an
//            element of `kind` indices on top of the values, or a variable
//            or literal when `kind` is 0), the left one `cmd2`: with
//            `frees` 1 an element whose offset lies below the right's
//            indices, with `frees` 2 an element at the index held by the
//            variable right before it (read here; the right operand is then
//            a variable or literal), with `frees` 3 an element whose `kind`
//            indices lie on top (checked here; the right operand a variable
//            or literal, `pops` 1 when its free entry is among the values);
//            or with `frees` 0 and `pops` 1 the `kind` slice (left$,
//            right$ or mid$) of a variable whose numbers lie on top (the
//            right operand a variable or literal);
//            `mode` holds the orders its relation
//            holds for (see relation_orders);
//   oSTRBR   oSTRCMP right before a decision in a segment, deciding at once.
//
// Anything unusual about an element (not an array yet, an index out of
// range, a count that does not match, an array parameter not supplied, a
// name still to be told from a subroutine) hands over to the plain
// commands with the stack as they would have left it: they report.
#pragma once

#include "fused_elements.h"
#include "fused_string_stores.h"

namespace fastpath {

// The relation of a string comparison command, or -1.
inline int string_relation(const Command *cmd) {
    if (!cmd || cmd == cmdhead) return -1;
    switch (cmd->type) {
        case cSTREQ: return rEQ;
        case cSTRNE: return rNE;
        case cSTRLT: return rLT;
        case cSTRLE: return rLE;
        case cSTRGT: return rGT;
        case cSTRGE: return rGE;
        default: return -1;
    }
}

// A command that pushes a string variable or a literal.
inline bool string_leaf(const Command *cmd) {
    if (!cmd || cmd == cmdhead) return false;
    return (cmd->type == cPUSHSTRSYM && cmd->name) || (cmd->type == cPUSHSTR && !cmd->name);
}

// An element read of a string array (or a name that is not a subroutine,
// which becomes one when it first runs).
inline bool string_element(const Command *cmd) {
    if (!cmd || cmd == cmdhead || !cmd->name) return false;
    if (cmd->type == cDOARRAY) return cmd->aux == 2;
    return cmd->type == cSTRINGFUNCTION_OR_ARRAY && !names_subroutine(cmd->name);
}

// The text of a variable or literal operand, as PUSHSTRSYM or PUSHSTR
// would push it (a variable never assigned reads as the empty text).
FASTPATH_INLINE const char *leaf_text(Command *cmd) {
    if (cmd->name) {
        const char *text = *string_slot(cmd);
        return text ? text : "";
    }
    const char *text = text_of(cmd);
    return text ? text : "";
}

// The string array of an element operation (`cmd`, `kind` indices) when
// it is that array's element as doarray would find it; null otherwise. The
// operation notes in `pushes` that its command has been found (see
// element_symbol_of).
FASTPATH_INLINE const Array *string_array_of(const Op *op) {
    const Symbol *symbol = element_symbol_of(op);
    if (!symbol || !op->pushes) [[unlikely]] {
        symbol = element_symbol(op, 2);
        if (!symbol) return nullptr;
        const_cast<Op *>(op)->pushes = 1;
    }
    const Array *array = static_cast<const Array *>(symbol->pointer);
    return array && array->kind == 's' && array->dimensions == op->kind ? array : nullptr;
}

inline const char *element_text(const Array *array, long offset) {
    const char *text = static_cast<char *const *>(array->elements)[offset];
    return text ? text : "";
}

// oSTRAT: the left operand's element, its indices on top (above its free
// entry when `mode` is 1), checked and replaced by its offset. False when
// the element command has to run as itself: the values are back on the
// real stack with its free entry, and `current` is set.
FASTPATH_INLINE bool string_element_at(const Op *op, double *v, int &d, int mirrored) {
    int count = op->kind;
    const Array *array = string_array_of(op);
    long offset;
    if (array && element_offset(array, v + d - count, count, offset)) [[likely]] {
        d -= count + op->mode;
        v[d++] = static_cast<double>(offset);
        return true;
    }
    if (!op->mode) {
        // The free entry below the indices, as the plain commands left it.
        for (int i = d; i > d - count; --i) v[i] = v[i - 1];
        v[d - count] = 0;
        ++d;
    }
    write_back_list(v, d, mirrored, 1u << (d - count - 1));
    current = op->cmd->prev;
    return false;
}

// oSTRATV: oSTRAT at the index held by a variable (its free entry and
// index folded in).
FASTPATH_INLINE bool string_element_at_variable(const Op *op, double *v, int &d, int mirrored) {
    const Array *array = string_array_of(op);
    double x = *number_slot(op->cmd2);
    if (array && x > -1.0 && x < array->bounds[0]) [[likely]] {
        v[d++] = static_cast<int>(x);
        return true;
    }
    v[d++] = 0;
    v[d++] = x;
    write_back_list(v, d, mirrored, 1u << (d - 2));
    current = op->cmd->prev;
    return false;
}

// The text of the left operand of oSTRCMP, whose element offset (if it is
// an element) lies at `slot`.
FASTPATH_INLINE const char *left_text(const Op *op, const double *slot) {
    Command *left = op->cmd2;
    if (!op->frees) return leaf_text(left);
    const Array *array = static_cast<const Array *>(static_cast<const Symbol *>(left->symbol)->pointer);
    return element_text(array, static_cast<long>(*slot));
}

// The orders a relation holds for, as bits: less, equal, greater.
inline int relation_orders(int relation) {
    switch (relation) {
        case rEQ: return 2;
        case rNE: return 5;
        case rLT: return 1;
        case rLE: return 3;
        case rGT: return 4;
        default: return 6;
    }
}

// The comparison of two texts as strrelop makes it (bytes as unsigned),
// for the orders of relation_orders.
FASTPATH_INLINE bool texts_hold(int orders, const char *left, const char *right) {
    int order = static_cast<unsigned char>(left[0]) - static_cast<unsigned char>(right[0]);
    if (order == 0 && left[0]) order = strcmp(left + 1, right + 1);
    int bit = order < 0 ? 0 : order == 0 ? 1 : 2;
    return orders >> bit & 1;
}

// The right operand's element could not be read here: the stack as the
// plain commands would have it at its element command (the values below
// the left operand, the left operand's text, the free entry, the indices),
// from which that command runs as itself.
[[gnu::noinline]] inline void compare_the_plain_way(const Op *op, const double *v, int d, int mirrored) {
    int count = op->kind, left_slot = static_cast<int>(op->frees);
    int below = d - count - left_slot;
    const char *left = left_text(op, v + below);
    write_back(v, below, mirrored);
    push_string(left);
    push()->type = stFREE;
    for (int i = d - count; i < d; ++i) push_number(v[i]);
    current = op->cmd->prev;
}

// The array of an element command when it is `kind`-dimensional string
// array's as doarray would find it, as string_array_of for an operation
// whose `pushes` is `found`.
FASTPATH_INLINE const Array *string_array(Command *cmd, int kind, signed char &found) {
    const Symbol *symbol = static_cast<const Symbol *>(cmd->symbol);
    if (!symbol && found) [[unlikely]]
        symbol = element_symbol_again(cmd);
    if (!symbol || !found) [[unlikely]] {
        if (cmd->type != cDOARRAY || cmd->aux != 2) return nullptr;
        if (cmd->count <= 0) cmd->count = kind;
        if (cmd->count != kind) return nullptr;
        symbol = resolve_array(cmd);
        if (!symbol) return nullptr;
        found = 1;
    }
    const Array *array = static_cast<const Array *>(symbol->pointer);
    return array && array->kind == 's' && array->dimensions == kind ? array : nullptr;
}

// oSTRCMP with `frees` 2: the left operand an element at the index held by
// the variable right before it (`cmd2->prev`), checked here as oSTRATV
// would have; the right one a variable or literal. 1 or 0, or -1 when the
// element command has to run as itself (the stack as oSTRATV leaves it).
FASTPATH_INLINE int element_at_variable_holds(const Op *op, double *v, int &d, int mirrored) {
    Command *element = op->cmd2;
    const Array *array = string_array(element, 1, const_cast<Op *>(op)->pushes);
    double x = *number_slot(element->prev);
    if (!array || !(x > -1.0 && x < array->bounds[0])) [[unlikely]] {
        v[d++] = 0;
        v[d++] = x;
        write_back_list(v, d, mirrored, 1u << (d - 2));
        current = element->prev;
        return -1;
    }
    const char *left = element_text(array, static_cast<int>(x));
    return texts_hold(op->mode, left, leaf_text(op->cmd)) ? 1 : 0;
}

// oSTRCMP with `frees` 3: the left operand an element whose `kind`
// indices lie on top of the values (above its free entry when `pops` is
// 1), checked here as oSTRAT would have; the right one a variable or
// literal. 1 or 0 in place of the indices, or -1 when the element command
// has to run as itself (the stack as oSTRAT leaves it).
FASTPATH_INLINE int element_holds(const Op *op, double *v, int &d, int mirrored) {
    Command *element = op->cmd2;
    int count = op->kind;
    const Array *array = string_array(element, count, const_cast<Op *>(op)->pushes);
    long offset;
    if (!array || !element_offset(array, v + d - count, count, offset)) [[unlikely]] {
        if (!op->pops) {
            for (int i = d; i > d - count; --i) v[i] = v[i - 1];
            v[d - count] = 0;
            ++d;
        }
        write_back_list(v, d, mirrored, 1u << (d - count - 1));
        current = element->prev;
        return -1;
    }
    d -= count + op->pops;
    return texts_hold(op->mode, element_text(array, offset), leaf_text(op->cmd)) ? 1 : 0;
}

// The comparison of the `length` bytes at `left` (which hold no NUL) with a
// text, as texts_hold.
FASTPATH_INLINE bool slice_holds_text(int orders, const char *left, size_t length, const char *right) {
    int order = 0;
    size_t i = 0;
    for (; i < length; ++i) {
        unsigned char a = static_cast<unsigned char>(left[i]), b = static_cast<unsigned char>(right[i]);
        if (a != b) {
            order = a < b ? -1 : 1;
            break;
        }
    }
    if (i == length && right[length]) order = -1;
    int bit = order < 0 ? 0 : order == 0 ? 1 : 2;
    return orders >> bit & 1;
}

// oSTRCMP with `pops` 1 (and `frees` 0): a slice of a variable, its numbers on top, and a
// variable or literal. The slice is read where the variable's text lies.
FASTPATH_INLINE int slice_holds(const Op *op, double *v, int &d) {
    d -= op->kind == fMID ? 2 : 1;
    const double *numbers = v + d;
    const char *text = leaf_text(op->cmd2);
    size_t length;
    slice_text(op->kind, numbers, text, length);
    return slice_holds_text(op->mode, text, length, leaf_text(op->cmd)) ? 1 : 0;
}

// The comparison of oSTRCMP and oSTRBR, its operands taken off the values:
// 1 when it holds, 0 when not, -1 when the right operand's element command
// has to run as itself.
FASTPATH_INLINE int test_texts(const Op *op, double *v, int &d, int mirrored) {
    int count = op->kind;
    const char *right;
    if (op->frees >= 2) [[likely]]
        return op->frees == 2 ? element_at_variable_holds(op, v, d, mirrored) : element_holds(op, v, d, mirrored);
    if (op->pops) return slice_holds(op, v, d);
    if (count == 0) {
        right = leaf_text(op->cmd);
    } else {
        const Array *array = string_array_of(op);
        long offset;
        if (!array || !element_offset(array, v + d - count, count, offset)) [[unlikely]] {
            compare_the_plain_way(op, v, d, mirrored);
            return -1;
        }
        right = element_text(array, offset);
        d -= count;
    }
    const char *left;
    if (op->frees) {
        left = left_text(op, v + d - 1);
        --d;
    } else {
        left = leaf_text(op->cmd2);
    }
    return texts_hold(op->mode, left, right) ? 1 : 0;
}

// oSTRCMP: 1 or 0 in place of the operands; false when the right
// operand's element command has to run as itself.
FASTPATH_INLINE bool compare_texts(const Op *op, double *v, int &d, int mirrored) {
    int holds = test_texts(op, v, d, mirrored);
    if (holds < 0) [[unlikely]]
        return false;
    v[d++] = holds;
    return true;
}

// The bodies of the operations, out of line so that the evaluator keeps
// its registers as the numeric operations want them: each returns the new
// depth of the values, or -1 when the run stops (the plain commands go on).
[[gnu::noinline]] inline int string_at(const Op *op, double *v, int d, int mirrored) {
    return string_element_at(op, v, d, mirrored) ? d : -1;
}

[[gnu::noinline]] inline int string_at_variable(const Op *op, double *v, int d, int mirrored) {
    return string_element_at_variable(op, v, d, mirrored) ? d : -1;
}

[[gnu::noinline]] inline int string_compare(const Op *op, double *v, int d, int mirrored) {
    return compare_texts(op, v, d, mirrored) ? d : -1;
}

// oSTRBR: twice the new depth, and 1 more when the comparison holds.
[[gnu::noinline]] inline int string_decide(const Op *op, double *v, int d, int mirrored) {
    int holds = test_texts(op, v, d, mirrored);
    return holds < 0 ? -1 : d * 2 + holds;
}

// In a segment, a comparison right before the branch `branch` (lowered
// from a decision) decides at once; true when `compare` is one and has
// become the branch.
inline bool decides_string_test(Op &compare, const Op &branch) {
    if (compare.code != oSTRCMP) return false;
    compare.code = oSTRBR;
    compare.last = branch.last;
    compare.to = nullptr;
    return true;
}

// Lowering (lower_runs.cpp gives the run collector `Run` a StringTest and
// calls these): the state of a comparison whose left operand has been
// taken and whose right one has not.
struct StringTest {
    bool open = false;
    Command *left = nullptr;  // the left operand's command
    bool slot = false;        // the left operand is an element: its offset is one of the run's values
    int count = 0, depth = 0, lowest = 0, absorbed = 0;  // the collector's state before the left operand
    Command *last = nullptr;
    int short_at = -1;  // the collector's open short cut at the left operand
    int slice = 0;      // the left operand is this slice (left$, right$, mid$) of a variable
};

struct StringTestLowering {
    enum Step { sNOT_MINE = 0, sTAKEN = 1, sSTOP = -1 };

    template <class Run>
    static void open(Run &run, Command *left, bool slot, int count, int depth, int lowest, int absorbed,
                     Command *last) {
        StringTest &test = run.string_test;
        test.open = true;
        test.left = left;
        test.slot = slot;
        test.count = count;
        test.depth = depth;
        test.lowest = lowest;
        test.absorbed = absorbed;
        test.last = last;
        test.short_at = run.short_at;
        test.slice = 0;
    }

    // A left operand that is a variable may be sliced: its numbers follow.
    static bool sliceable(const StringTest &test) { return !test.slot && test.left->name && !test.slice; }

    // Takes the element command that closes the innermost (and only)
    // open index list; the number of its indices, or 0 when it cannot be
    // taken. `keep_free` tells whether its free entry stays among the values.
    template <class Run>
    static int close_element(Run &run, bool &keep_free) {
        if (run.lists != 1) return 0;
        int indices = run.depth - run.free_at - 1;
        int at = run.saved[0].count;
        if (indices < 1 || indices > MAX_DIMENSIONS || run.ops[at].code != oFREE) return 0;
        keep_free = !all_stay(run.ops + at + 1, run.ops + run.count);
        return indices;
    }

    template <class Run>
    static void drop_free(Run &run) {
        int at = run.saved[0].count;
        memmove(run.ops + at, run.ops + at + 1, sizeof(Op) * (run.count - at - 1));
        --run.count;
    }

    // One command of a run: sNOT_MINE for the collector to take as usual,
    // sTAKEN (with `cmd` moved past what was taken) or sSTOP (the run ends).
    template <class Run>
    static Step step(Run &run, Command *&cmd) {
        StringTest &test = run.string_test;
        if (!test.open) {
            if (string_leaf(cmd)) {
                if (run.free_at != Run::NO_LIST) return sNOT_MINE;
                open(run, cmd, false, run.count, run.depth, run.lowest, run.absorbed, run.last);
                ++run.absorbed;
                run.last = cmd;
                cmd = cmd->next;
                return sTAKEN;
            }
            if (!string_element(cmd)) return sNOT_MINE;
            bool keep_free;
            int indices = close_element(run, keep_free);
            if (!indices) return sNOT_MINE;
            int free_depth = run.free_at;
            run.close_list();
            const auto &before = run.closed;
            open(run, cmd, true, before.count, before.depth, before.lowest, before.absorbed, before.last);
            if (!keep_free) drop_free(run);
            Op op{};
            op.code = oSTRAT;
            op.cmd = op.last = cmd;
            op.kind = indices;
            op.mode = keep_free ? 1 : 0;
            if (!keep_free && indices == 1 && run.count == before.count + 1 && run.ops[run.count - 1].code == oV) {
                // The index is a variable: read by the operation itself.
                op.code = oSTRATV;
                op.cmd2 = run.ops[--run.count].cmd;
            }
            run.ops[run.count++] = op;
            run.depth = free_depth + 1;
            ++run.absorbed;
            run.last = cmd;
            cmd = cmd->next;
            return sTAKEN;
        }
        // The left operand is taken: its slice, the right one and the comparison.
        if (sliceable(test) && cmd->type == cFUNCTION && slice_function(cmd->count)) {
            // The slice's numbers are those computed since the left
            // operand; none of them may leave the run.
            if (run.lists || run.short_at != test.short_at || run.count == test.count ||
                run.depth - test.depth != function_arg_count(cmd->count) - 1 ||
                !all_stay(run.ops + test.count, run.ops + run.count))
                return sSTOP;
            test.slice = cmd->count;
            ++run.absorbed;
            run.last = cmd;
            cmd = cmd->next;
            return sTAKEN;
        }
        if (test.slice && !string_leaf(cmd)) return sSTOP;
        if (string_leaf(cmd) || string_element(cmd)) {
            if (!test.slot && !test.slice && run.count != test.count &&
                !(string_element(cmd) && run.lists == 1 && run.saved[0].count == test.count))
                return sSTOP;  // numbers that were no slice's
            Command *compare = cmd->next;
            int relation = string_relation(compare);
            if (relation < 0) return sSTOP;
            int indices = 0, below = run.depth;
            if (string_element(cmd)) {
                bool keep_free;
                indices = close_element(run, keep_free);
                // Nothing between the two operands may leave the run: the
                // left one's text is not on the real stack.
                if (!indices || keep_free) return sSTOP;
                below = run.free_at;
                drop_free(run);
                run.close_list();
            } else if (run.lists) {
                return sSTOP;
            }
            Op op{};
            op.code = oSTRCMP;
            op.cmd = cmd;
            op.cmd2 = test.left;
            op.last = compare;
            op.kind = indices;
            op.mode = static_cast<signed char>(relation_orders(relation));
            op.frees = test.slot ? 1 : 0;
            if (test.slice) {
                op.pops = 1;
                op.kind = test.slice;
                below = test.depth;
            } else if (!indices && test.slot && run.count == test.count + 1 && run.ops[run.count - 1].code == oSTRATV &&
                       run.ops[run.count - 1].cmd2 == test.left->prev) {
                // A left element at a variable's index and a variable or
                // literal: one operation (see element_at_variable_holds).
                --run.count;
                op.frees = 2;
            } else if (!indices && test.slot && run.ops[run.count - 1].code == oSTRAT &&
                       run.ops[run.count - 1].cmd == test.left) {
                // Any other left element and a variable or literal: the
                // same, its indices read off the values (see element_holds).
                const Op &left = run.ops[--run.count];
                op.frees = 3;
                op.kind = left.kind;
                op.pops = left.mode;
            }
            run.ops[run.count++] = op;
            run.depth = below - (test.slot ? 1 : 0) + 1;
            run.absorbed += 2;
            run.last = compare;
            cmd = compare->next;
            test.open = false;
            return sTAKEN;
        }
        // The right operand's index list: its free entry, then what the
        // collector takes (checked when its element closes it).
        if (cmd->type == cPUSHFREE) return run.lists == 0 && !test.slice ? sNOT_MINE : sSTOP;
        if (sliceable(test) && run.lists == 0) {
            // A number of a slice of the left operand, taken by the
            // collector when it stays above the left operand.
            int pops, pushes;
            bool ends;
            if (cmd->type == cDOARRAY || cmd->type == cFUNCTION_OR_ARRAY || !effect(cmd, pops, pushes, ends) || ends ||
                run.depth - pops < test.depth)
                return sSTOP;
            return sNOT_MINE;
        }
        return run.lists == 1 ? sNOT_MINE : sSTOP;
    }

    // The run ends with a comparison half taken: it ends before it. True
    // when it did.
    template <class Run>
    static bool abandon(Run &run) {
        StringTest &test = run.string_test;
        if (!test.open) return false;
        test.open = false;
        run.count = test.count;
        run.depth = test.depth;
        run.lowest = test.lowest;
        run.absorbed = test.absorbed;
        run.last = test.last;
        run.lists = 0;
        run.free_at = Run::NO_LIST;
        return true;
    }
};

}  // namespace fastpath
