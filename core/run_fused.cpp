// The evaluator of fused runs and segments: the operations on a small local
// array of doubles with direct-threaded dispatch, and the store and scan
// loops of for loops.
#include "fused.h"

namespace fastpath {

// Makes the real stack hold the local values: the `mirrored` top entries of
// the real stack are replaced by the `depth` values.
inline void write_back(const double *values, int depth, int mirrored) {
    for (int i = 0; i < mirrored; ++i) stackhead = stackhead->next;
    for (int i = 0; i < depth; ++i) push_number(values[i]);
}

// The same, with free entries of index lists at the positions of the bits
// of `frees`.
void write_back_list(const double *values, int depth, int mirrored, unsigned frees) {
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

// Where the run loop goes on after a decision that was false, or a loop
// that ended: at the command after it, usually a goto, taken here at once
// when it is resolved already.
// Where a jump to `target` really goes on: resolved gotos that follow it
// are taken at once (a few, so that a goto to itself still runs as one).
inline Command *landing(Command *target) {
    for (int i = 0; i < 4 && target && target->next && target->next->type == cQGOTO; ++i) target = target->next->target;
    return target;
}

// Whether the run loop, standing on `at`, goes on with `head` next (past
// markers that do nothing).
inline bool leads_to(Command *at, Command *head) {
    for (int hops = 0; hops < 4 && at->next && is_marker(at->next->type); ++hops) at = at->next;
    return at->next == head;
}

// Whether every operation of the runs and segments holds the address of its
// code: all are filled in when a run is entered for the first time, so that
// going on in another run costs nothing more.

void thread_all(const void *const *labels) {
    for (int i = 0; i < fused_count; ++i) {
        Fused *fused = all_fused[i];
        if (fused->segment || fused->sequence || fused->append) continue;
        for (Op *each = fused->ops, *end = each + fused->count + 1; each != end; ++each)
            each->addr = labels[each->code];
    }
    for (int i = 0; i < segment_count; ++i) {
        Segment *segment = all_segments[i];
        for (Op *each = segment->ops, *end = each + segment->count + 1; each != end; ++each)
            each->addr = labels[each->code];
    }
    threaded = true;
}

// When the command after `at` is a numeric run, makes it the one to run.
inline bool numeric_after(Command *at, Command *&head, Fused *&fused) {
    Command *next = at->next;
    // The spare command at the end is never fused.
    if (!next || next->type != cFUSED) return false;
    Fused *candidate = static_cast<Fused *>(next->data);
    if (!candidate->numeric) return false;
    current = head = next;
    fused = candidate;
    return true;
}

inline void fall_through(Command *decide) {
    Command *next = decide->next;
    if (next && next->type == cQGOTO)
        current = landing(next->target);
    else
        current = decide;
}

// The symbol of an element command in a run when it stands for a plain
// numeric element with the run's number of indices: found as doarray finds
// it, without reporting (the command reports when it runs as itself). Every
// index of a fused list is a number, so the count doarray would take of
// them is the run's own.
__attribute__((noinline)) Symbol *element_symbol(const Op *op, int mode) {
    Command *cmd = op->cmd;
    if (cmd->type != cDOARRAY || cmd->aux != mode) return nullptr;
    if (cmd->count <= 0) cmd->count = op->kind;
    if (cmd->count != op->kind) return nullptr;
    return resolve_array(cmd);
}

// The array of an element command in a run when it is a plain numeric
// array of `dimensions` dimensions and the command has been resolved as
// such. What the command is does not change once it is that: the operation
// remembers it (in `pushes`, which element operations do not use).
__attribute__((noinline)) const Array *resolve_element(const Op *op, int mode, int dimensions) {
    const Symbol *symbol = element_symbol(op, mode);
    if (!symbol) return nullptr;
    const_cast<Op *>(op)->pushes = 1;
    const Array *array = static_cast<const Array *>(symbol->pointer);
    return array && array->kind == 'd' && array->dimensions == dimensions ? array : nullptr;
}

// The global array a command of a subroutine names is kept (in `global`):
// taken again at once after a CLEARREFS, as doarray would take it.
inline const Symbol *element_symbol_of(const Op *op) {
    Command *cmd = op->cmd;
    void *symbol = cmd->symbol;
    if (!symbol && op->pushes && cmd->global) [[unlikely]]
        symbol = cmd->symbol = cmd->global;
    return static_cast<const Symbol *>(symbol);
}

inline const Array *array_of(const Op *op, int mode, int dimensions) {
    const Symbol *symbol = element_symbol_of(op);
    if (!symbol || !op->pushes) [[unlikely]]
        return resolve_element(op, mode, dimensions);
    const Array *array = static_cast<const Array *>(symbol->pointer);
    return array && array->kind == 'd' && array->dimensions == dimensions ? array : nullptr;
}

inline const Array *vector_of(const Op *op, int mode) { return array_of(op, mode, 1); }

// Whether two indices lie within the bounds of a two-dimensional array
// (`first` the first index, which counts in whole rows of the last).
inline bool within_bounds(const Array *array, double first, double last) {
    return last > -1.0 && last < array->bounds[0] && first > -1.0 && first < array->bounds[1];
}

inline long offset_of(const Array *array, double first, double last) {
    return static_cast<int>(last) + static_cast<long>(static_cast<int>(first)) * array->bounds[0];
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

// The top entry of the real stack, for a loop pass's look below its values.
// The barrier keeps the compiler from reading `stackhead` ahead for every
// operation of the evaluator (whose dispatch it would then slow down).
inline StackEntry *entry_below() {
    asm volatile("" ::: "memory");
    return stackhead->next;
}

// A loop's next pass (past its SKIPONCE) and a short cut taken go the way
// of the goto after their command without running it; the plain goto would
// have made itself quick. The operation notes it (in `pushes`, which these
// operations do not use) and resolve_taken_gotos makes the goto quick when
// the plain commands take over.
inline void went_past(const Op *op) { const_cast<Op *>(op)->pushes = 1; }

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

__attribute__((noinline)) int run_store_loop(const StoreLoop &loop) {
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

__attribute__((noinline)) int run_scan_loop(const StoreLoop &loop, int decision) {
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

// Evaluates the operand of chr$ in an append: the operations that report
// nothing and store nothing.
double evaluate(const Op *op, const Op *end) {
    double v[MAX_DEPTH];
    int d = 0;
    for (; op != end; ++op) {
        switch (op->code) {
            case oK: v[d++] = op->k; break;
            case oV:
            case oVF: v[d++] = *number_slot(op->cmd); break;
            case oADD:
                --d;
                v[d - 1] += v[d];
                break;
            case oSUB:
                --d;
                v[d - 1] -= v[d];
                break;
            case oMUL:
                --d;
                v[d - 1] *= v[d];
                break;
            case oADDK: v[d - 1] += op->k; break;
            case oSUBK: v[d - 1] -= op->k; break;
            case oMULK: v[d - 1] *= op->k; break;
            case oADDV: v[d - 1] += *number_slot(op->cmd); break;
            case oSUBV: v[d - 1] -= *number_slot(op->cmd); break;
            case oMULV: v[d - 1] *= *number_slot(op->cmd); break;
            case oDIVK: v[d - 1] /= op->k; break;
            case oPADDK:
            case oPSUBK:
            case oPMULK:
            case oPDIVK:
            case oPADDV:
            case oPSUBV:
            case oPMULV:
            case oPMODK: v[d++] = pushed(*op); break;
            case oNEG: v[d - 1] = -v[d - 1]; break;
            case oLT:
            case oGT:
            case oLE:
            case oGE:
            case oEQ:
            case oNE:
                --d;
                v[d - 1] = holds(op->code, v[d - 1], v[d]) ? 1 : 0;
                break;
            case oLTK:
            case oGTK:
            case oLEK:
            case oGEK:
            case oEQK:
            case oNEK: v[d - 1] = holds(op->code, v[d - 1], op->k) ? 1 : 0; break;
            case oAND:
                --d;
                v[d - 1] = (truth(v[d - 1]) && truth(v[d])) ? 1 : 0;
                break;
            case oOR:
                --d;
                v[d - 1] = (truth(v[d - 1]) || truth(v[d])) ? 1 : 0;
                break;
            case oNOT: v[d - 1] = truth(v[d - 1]) ? 0 : 1; break;
            case oMOD:
                --d;
                v[d - 1] = modulo(v[d - 1], v[d]);
                break;
            case oMODK: v[d - 1] = modulo(v[d - 1], op->k); break;
            case oFN: d = apply_function(op, v, d); break;
            default: break;
        }
    }
    return v[0];
}

void run_append(Fused *fused, Command *head) {
    char **target = string_slot(head);
    const char *tail = "";
    char one[2] = {0, 0};
    switch (fused->append) {
        case 'k':
            if (fused->tail->data) tail = static_cast<const char *>(fused->tail->data);
            break;
        case 'v': {
            char **source = string_slot(fused->tail);
            if (source == target) {
                execute_original(fused, head);
                return;
            }
            if (*source) tail = *source;
            break;
        }
        default: {
            double x = evaluate(fused->ops, fused->ops + fused->count);
            double k = maths::floor(x);
            if (!(k >= 0 && k <= 255)) {
                // chr$ reports it: the statement runs the plain way.
                execute_original(fused, head);
                return;
            }
            one[0] = static_cast<char>(static_cast<int>(k));
            tail = one;
            break;
        }
    }
    char **store = string_slot(fused->store);
    if (store != target) {
        execute_original(fused, head);
        return;
    }
    char *old = *store;
    size_t length = old ? strlen(old) : 0, tail_length = strlen(tail);
    // The block often has room already (allocations come in granules).
    char *text = old && length + tail_length + 1 <= my_usable_size(old)
                     ? old
                     : static_cast<char *>(my_realloc(old, length + tail_length + 1));
    memcpy(text + length, tail, tail_length + 1);
    *store = text;
    current = fused->store;
}

inline void run_one(Command *head) {
    Fused *fused = static_cast<Fused *>(head->data);
    if (fused->append) {
        run_append(fused, head);
        return;
    }
    if (fused->sequence) {
        for (const Op *op = fused->ops, *end = op + fused->count; op != end; ++op) {
            Command *cmd = op->cmd;
            current = cmd;
            if (op->mode == 1 && leave_call(cmd, op[2].cmd)) return;
            if (op->mode == 2) {
                // Otherwise the constant is pushed and the run loop goes on
                // with the plain commands.
                if (!decide_case(fused, op[2].cmd)) execute_original(fused, cmd);
                return;
            }
            if (cmd == head && leads_sequence(fused->type))
                execute_original(fused, cmd);  // its executor reads its type
            else
                execute_in_sequence(cmd == head ? fused->type : cmd->type, cmd);
            // An error stops the run; a return goes on after its call.
            if (endreason != erNONE || current != cmd) return;
        }
        current = fused->last;
        return;
    }
    // Each operation jumps straight to the next one's code.
#define NEXT goto *(++op)->addr
    static const void *const labels[] = {
#define AS_LABEL(name) &&L_##name,
        FUSED_OPERATIONS(AS_LABEL)
#undef AS_LABEL
    };
    static_assert(sizeof labels / sizeof labels[0] == oEND + 1, "one label for each operation");
    double v[MAX_DEPTH];
    int d, mirrored;
    const Op *op;
    if (!threaded) [[unlikely]]
        thread_all(labels);
    const Op *base = fused->base;
#ifdef ORV_FUZZ
#define BUDGET                                                    \
    if (--fuzz_budget < 0) {                                      \
        write_back(v, d, mirrored);                               \
        error(ERROR, "command budget of the fuzz build used up"); \
        return;                                                   \
    }
#else
#define BUDGET
#endif
restart:
#ifdef ORV_FUZZ
    if (--fuzz_budget < 0) {
        error(ERROR, "command budget of the fuzz build used up");
        return;
    }
#endif
    d = fused->preload;
    mirrored = d;
    if (d && !read_top(v, d)) {
        // Something other than a number lies below: the head runs as itself
        // (and reports what is wrong), the rest as plain commands.
        execute_original(fused, head);
        return;
    }
    op = fused->start;
    goto * op->addr;
L_oK:
    v[d++] = op->k;
    NEXT;
L_oDIVK:
    v[d - 1] /= op->k;
    NEXT;
L_oV:
    v[d++] = *number_slot(op->cmd);
    NEXT;
L_oVF : {
    int slot = op->kind;
    Symbol *local = slot < symhead->slot_count ? symhead->slots[slot] : nullptr;
    if (local) {
        op->cmd->seen = op->cmd->frame->clears;
        v[d++] = local->value;
    } else {
        v[d++] = *number_slot(op->cmd);
    }
    NEXT;
}
L_oST:
    *number_slot(op->cmd) = v[--d];
    NEXT;
L_oADD:
    --d;
    v[d - 1] += v[d];
    NEXT;
L_oSUB:
    --d;
    v[d - 1] -= v[d];
    NEXT;
L_oMUL:
    --d;
    v[d - 1] *= v[d];
    NEXT;
L_oDIV:
    --d;
    v[d - 1] = divide(*op, v[d - 1], v[d]);
    NEXT;
L_oADDK:
    v[d - 1] += op->k;
    NEXT;
L_oSUBK:
    v[d - 1] -= op->k;
    NEXT;
L_oMULK:
    v[d - 1] *= op->k;
    NEXT;
L_oADDV:
    v[d - 1] += *number_slot(op->cmd);
    NEXT;
L_oSUBV:
    v[d - 1] -= *number_slot(op->cmd);
    NEXT;
L_oMULV:
    v[d - 1] *= *number_slot(op->cmd);
    NEXT;
L_oPOW : {
    double right = v[--d], left = v[d - 1];
    if (!real_power(left, right)) {
        write_back(v, d, mirrored);
        current = op->last;
        error(ERROR, "result is not a real number");
        return;
    }
    v[d - 1] = power(left, right);
    NEXT;
}
L_oNEG:
    v[d - 1] = -v[d - 1];
    NEXT;
#define COMPARES(name, test)   \
    name:                      \
    --d;                       \
    v[d - 1] = (test) ? 1 : 0; \
    NEXT;
#define COMPARES_K(name, test) \
    name:                      \
    v[d - 1] = (test) ? 1 : 0; \
    NEXT;
    COMPARES(L_oLT, relation_holds(rLT, v[d - 1], v[d]))
    COMPARES(L_oGT, relation_holds(rGT, v[d - 1], v[d]))
    COMPARES(L_oLE, relation_holds(rLE, v[d - 1], v[d]))
    COMPARES(L_oGE, relation_holds(rGE, v[d - 1], v[d]))
    COMPARES(L_oEQ, relation_holds(rEQ, v[d - 1], v[d]))
    COMPARES(L_oNE, relation_holds(rNE, v[d - 1], v[d]))
    COMPARES_K(L_oLTK, relation_holds(rLT, v[d - 1], op->k))
    COMPARES_K(L_oGTK, relation_holds(rGT, v[d - 1], op->k))
    COMPARES_K(L_oLEK, relation_holds(rLE, v[d - 1], op->k))
    COMPARES_K(L_oGEK, relation_holds(rGE, v[d - 1], op->k))
    COMPARES_K(L_oEQK, relation_holds(rEQ, v[d - 1], op->k))
    COMPARES_K(L_oNEK, relation_holds(rNE, v[d - 1], op->k))
#undef COMPARES
#undef COMPARES_K
L_oAND:
    --d;
    v[d - 1] = (truth(v[d - 1]) && truth(v[d])) ? 1 : 0;
    NEXT;
L_oOR:
    --d;
    v[d - 1] = (truth(v[d - 1]) || truth(v[d])) ? 1 : 0;
    NEXT;
L_oNOT:
    v[d - 1] = truth(v[d - 1]) ? 0 : 1;
    NEXT;
L_oFN:
    d = apply_function(op, v, d);
    NEXT;
L_oFORCHECK : {
    double value = v[d - 1], step = v[d - 2], limit = v[d - 3], from = v[d - 4];
    d -= 3;
    v[d - 1] = within(from, limit, step, value) ? 1 : 0;
    NEXT;
}
L_oCALL : {
    write_back(v, d, mirrored);
    current = op->cmd;
    execute_original(fused, op->cmd);
    d += op->pushes - op->pops;
    mirrored = d;
    if (endreason != erNONE || !read_top(v, d)) return;
    NEXT;
}
L_oFREE:
    v[d++] = 0;
    NEXT;
L_oAGET1 : {
    const Array *array = vector_of(op, 0);
    double x = v[d - 1];
    if (!array || !(x > -1.0 && x < array->bounds[0])) [[unlikely]]
        goto L_oARRAY;
    --d;
    v[d - 1] = static_cast<const double *>(array->elements)[static_cast<int>(x)];
    NEXT;
}
L_oASET1 : {
    const Array *array = vector_of(op, 1);
    double x = v[d - 2];
    if (!array || !(x > -1.0 && x < array->bounds[0])) [[unlikely]]
        goto L_oARRAY;
    static_cast<double *>(array->elements)[static_cast<int>(x)] = v[d - 1];
    d -= 3;
    NEXT;
}
L_oAGETV : {
    const Array *array = vector_of(op, 0);
    double x = *number_slot(op->cmd2);
    if (array && x > -1.0 && x < array->bounds[0]) [[likely]] {
        v[d++] = static_cast<const double *>(array->elements)[static_cast<int>(x)];
        NEXT;
    }
    // The free entry and the index as the plain commands would leave them.
    v[d++] = 0;
    v[d++] = x;
    goto L_oARRAY;
}
L_oAGETX : {
    const Array *array = vector_of(op, 0);
    double x = v[d - 1];
    if (array && x > -1.0 && x < array->bounds[0]) [[likely]] {
        v[d - 1] = static_cast<const double *>(array->elements)[static_cast<int>(x)];
        NEXT;
    }
    v[d - 1] = 0;
    v[d++] = x;
    goto L_oARRAY;
}
L_oASETX : {
    const Array *array = vector_of(op, 1);
    double x = v[d - 2], value = v[d - 1];
    if (array && x > -1.0 && x < array->bounds[0]) [[likely]] {
        static_cast<double *>(array->elements)[static_cast<int>(x)] = value;
        d -= 2;
        NEXT;
    }
    v[d - 2] = 0;
    v[d - 1] = x;
    v[d++] = value;
    goto L_oARRAY;
}
L_oASETVK : {
    const Array *array = vector_of(op, 1);
    double x = *number_slot(op->cmd2);
    if (array && x > -1.0 && x < array->bounds[0]) [[likely]] {
        static_cast<double *>(array->elements)[static_cast<int>(x)] = op->k;
        NEXT;
    }
    v[d++] = 0;
    v[d++] = x;
    v[d++] = op->k;
    goto L_oARRAY;
}
L_oAGET2 : {
    const Array *array = array_of(op, 0, 2);
    double first = v[d - 2], last = v[d - 1];
    if (array && within_bounds(array, first, last)) [[likely]] {
        --d;
        v[d - 1] = static_cast<const double *>(array->elements)[offset_of(array, first, last)];
        NEXT;
    }
    // The free entry below the indices, as the plain commands would leave it.
    v[d - 2] = 0;
    v[d - 1] = first;
    v[d++] = last;
    goto L_oARRAY;
}
L_oASET2 : {
    const Array *array = array_of(op, 1, 2);
    double first = v[d - 3], last = v[d - 2], value = v[d - 1];
    if (array && within_bounds(array, first, last)) [[likely]] {
        static_cast<double *>(array->elements)[offset_of(array, first, last)] = value;
        d -= 3;
        NEXT;
    }
    v[d - 3] = 0;
    v[d - 2] = first;
    v[d - 1] = last;
    v[d++] = value;
    goto L_oARRAY;
}
L_oARRAY : {
    Command *cmd = op->cmd;
    int indices = op->kind, top = d - 1 - op->mode;
    Symbol *symbol = const_cast<Symbol *>(element_symbol_of(op));
    if (!symbol || !op->pushes) [[unlikely]] {
        symbol = element_symbol(op, op->mode);
        if (symbol) const_cast<Op *>(op)->pushes = 1;
    }
    Array *array = symbol ? static_cast<Array *>(symbol->pointer) : nullptr;
    long offset = 0, factor = 1;
    bool fast = array && array->kind == 'd' && array->dimensions == indices;
    // An index within its bound, truncated toward zero as doarray takes it
    // (NaN is never within).
    for (int i = 0; fast && i < indices; ++i) {
        double x = v[top - i];
        int bound = array->bounds[i];
        if (!(x > -1.0 && x < bound)) {
            fast = false;
            break;
        }
        offset += static_cast<long>(static_cast<int>(x)) * factor;
        factor *= bound;
    }
    if (!fast) {
        // Not (yet) a plain numeric element: the command runs as
        // itself, on the stack as it would have found it.
        write_back_list(v, d, mirrored, (op->mode == 0 ? op->frees : 0) | 1u << (top - indices));
        if (cmd->type == cQCALL) {
            // A call of a subroutine: made here at once.
            current = cmd;
            jump(cmd);
            return;
        }
        current = cmd->prev;
        return;
    }
    double *elements = static_cast<double *>(array->elements);
    d = top - indices;
    if (op->mode == 0)
        v[d++] = elements[offset];
    else
        elements[offset] = v[top + 1];
    NEXT;
}
L_oUCALL : {
    Command *cmd = op->cmd;
    int args = op->kind, first = d - args;
    current = cmd;
    // The values below the argument list go back to the stack.
    write_back(v, op->mode ? first : first - 1, mirrored);
    if (cmd->type == cQCALL && call_with_numbers(cmd, v + first, args)) {
        // The subroutine's first run goes on here.
        if (numeric_after(current, head, fused)) {
            base = fused->base;
            goto restart;
        }
        return;
    }
    push()->type = stFREE;
    for (int i = first; i < d; ++i) push_number(v[i]);
    if (cmd->type == cQCALL)
        jump(cmd);
    else
        current = cmd->prev;  // the command runs as itself
    return;
}
L_oRETURN:
    if (d == 1 && return_number(op->cmd, v[0], mirrored)) {
        // So does the run after the call.
        if (numeric_after(current, head, fused)) {
            base = fused->base;
            goto restart;
        }
        return;
    }
    // The plain way out.
    write_back(v, d, mirrored);
    current = op->cmd->prev;
    return;
L_oMOD:
    --d;
    v[d - 1] = modulo(v[d - 1], v[d]);
    NEXT;
L_oGOTO : {
    write_back(v, d, mirrored);
    Command *jump_cmd = op->cmd;
    if (jump_cmd->type == cQGOTO) {
        current = landing(jump_cmd->target);
        // Back to the start of this run (a loop): no need to leave it.
        if (leads_to(current, head)) goto restart;
    } else {
        current = jump_cmd;
        jump(jump_cmd);
    }
    return;
}
L_oFORLOOP:
L_oLOOP : {
    Command *skip = op->cmd;
    StackEntry *below = mirrored ? nullptr : entry_below();
    if (!below || (below->type > stSWITCH_NUMBER && below->type != stFOR_FIRST_PASS)) {
        // The first pass with the values mirrored (or something unknown
        // below) starts the loop the plain way.
        write_back(v, d, mirrored);
        current = skip;
        skiponce(skip);
        return;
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
        if (!inside) NEXT;
        goto taken;
    }
    // A joined run goes on here when nothing is left on the stack.
    if (inside && op->mode && d == 0 && mirrored == 0) NEXT;
    write_back(v, d, mirrored);
    if (inside)
        current = op->last->next;
    else
        fall_through(op->last);
    return;
}
L_oLOOPK : {
    StackEntry *below = mirrored ? nullptr : entry_below();
    if (!below || below->type > stSWITCH_NUMBER) {
        // The first pass, or the values mirrored: the step goes on the stack.
        v[d++] = op->k;
        goto L_oLOOP;
    }
    went_past(op);
    const ForLoop *loop = loop_of(op);
    double from = v[d - 2], limit = v[d - 1], step = op->k;
    d -= 2;
    *number_slot(loop->store) = *number_slot(op->cmd2) + step;
    if (!within(from, limit, step, *number_slot(loop->check_load))) NEXT;
    goto taken;
}
// Where a pass goes on into its body: at once in a segment.
#define TAKEN                    \
    do {                         \
        if (op->to) [[likely]] { \
            BUDGET;              \
            op = op->to;         \
            goto * op->addr;     \
        }                        \
        goto taken;              \
    } while (0)
// The pass reads the operands it took in; the first pass, or the values
// mirrored, puts them on the stack as their operations would have.
#define FOR_PASS(name, held, up, kv)                                                                             \
    name : {                                                                                                     \
        const Pass *pass = op->pass;                                                                             \
        StackEntry *below = mirrored ? nullptr : entry_below();                                                  \
        if (!below || below->type > stSWITCH_NUMBER) [[unlikely]] {                                              \
            if (held >= 3) v[d++] = operand_value(pass->from, pass->from_k);                                     \
            if (held >= 2) v[d++] = operand_value(pass->limit, pass->limit_k);                                   \
            v[d++] = operand_value(pass->step, pass->step_k);                                                    \
            goto L_oLOOP;                                                                                        \
        }                                                                                                        \
        went_past(op);                                                                                           \
        double step = kv ? pass->step_k : operand_value(pass->step, pass->step_k);                               \
        double limit = kv          ? *number_slot(pass->limit)                                                   \
                       : held >= 2 ? operand_value(pass->limit, pass->limit_k)                                   \
                                   : v[d - 1];                                                                   \
        double from = kv ? pass->from_k : held >= 3 ? operand_value(pass->from, pass->from_k) : v[d - 3 + held]; \
        d -= 3 - held;                                                                                           \
        *number_slot(pass->store) = *number_slot(op->cmd2) + step;                                               \
        double value = *number_slot(pass->check);                                                                \
        if (up ? !(from <= value && value <= limit) : !within(from, limit, step, value)) NEXT;                   \
        TAKEN;                                                                                                   \
    }
    FOR_PASS(L_oFOR1, 1, false, false)
    FOR_PASS(L_oFOR2, 2, false, false)
    FOR_PASS(L_oFOR3, 3, false, false)
    FOR_PASS(L_oFORUP2, 2, true, false)
    FOR_PASS(L_oFORUP3, 3, true, false)
    FOR_PASS(L_oFORKV, 3, true, true)
#undef FOR_PASS
L_oFORSCAN:
L_oFORSET : {
    // A pass as oFOR2 or oFOR3 make it.
    const Pass *pass = op->pass;
    bool all = pass->held == 3;
    StackEntry *below = mirrored ? nullptr : entry_below();
    if (!below || below->type > stSWITCH_NUMBER) {
        if (all) v[d++] = operand_value(pass->from, pass->from_k);
        v[d++] = operand_value(pass->limit, pass->limit_k);
        v[d++] = operand_value(pass->step, pass->step_k);
        goto L_oLOOP;
    }
    went_past(op);
    double step = operand_value(pass->step, pass->step_k);
    double limit = operand_value(pass->limit, pass->limit_k);
    double from = all ? operand_value(pass->from, pass->from_k) : v[--d];
    *number_slot(pass->store) = *number_slot(op->cmd2) + step;
    if (!within(from, limit, step, *number_slot(pass->check))) NEXT;
    const Op *body = op->to, *start = base + pass->start_at;
    // The body: one element store whose goto leads back to the pass, or a
    // decision on an element whose goto leads back when it does not hold;
    // and the array one that the operation reaches at once.
    bool scan = op->code == oFORSCAN;
    const Array *array = vector_of(body, scan ? 0 : 1);
    const Op &back = body[scan ? 2 : 1];
    if (back.code != oGO || back.to != start || !array) TAKEN;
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
    if (number_slot(pass->store) != loop.variable || number_slot(pass->check) != loop.variable) TAKEN;
    int stop = scan ? run_scan_loop(loop, body[1].code) : run_store_loop(loop);
#ifdef ORV_FUZZ
    if (stop == 3) {
        write_back(v, d, mirrored);
        error(ERROR, "command budget of the fuzz build used up");
        return;
    }
#endif
    if (stop == 0) NEXT;
    if (stop == 2) {
        // The decision holds.
        op = body + 1;
        goto taken;
    }
    // The body's operation takes its own way.
    op = body;
    goto * op->addr;
}
L_oDECIDE : {
    double value = v[--d];
    if (value != 0.0 && op->mode && d == 0 && mirrored == 0) NEXT;
    write_back(v, d, mirrored);
    if (value != 0.0)
        current = op->cmd->next;
    else
        fall_through(op->cmd);
    // A false decision that leads back to this run's start (a loop's next
    // pass): go on here.
    if (value == 0.0 && leads_to(current, head)) goto restart;
    return;
}
L_oSHORT : {
    double value = v[d - 1];
    bool taken = op->cmd->type == cORSHORT ? value != 0 : value == 0;
    if (taken) v[d++] = value;
    write_back(v, d, mirrored);
    current = taken ? op->cmd : op->cmd->next;
    return;
}
L_oSKIPIF : {
    double value = v[d - 1];
    // An or skips on a true value, an and on a false one.
    if ((value != 0) == (op->mode != 0)) {
        // The short cut's own way: the and/or of the value with itself.
        went_past(op);
        v[d - 1] = truth(value) ? 1 : 0;
        op += op->kind;
        goto * op->addr;
    }
    NEXT;
}
L_oLEAVE:
    write_back(v, d, mirrored);
    current = op->last;
    return;
L_oBRANCH:
    if (v[--d] == 0.0) NEXT;
taken:
    if (op->to) {
        BUDGET;
        op = op->to;
        goto * op->addr;
    }
    write_back(v, d, mirrored);
    current = op->last->next;
    if (numeric_after(current, head, fused)) {
        base = fused->base;
        goto restart;
    }
    return;
#define DECIDES(name, test) \
    name:                   \
    d -= 2;                 \
    if (test) goto taken;   \
    NEXT;
#define DECIDES_K(name, test) \
    name:                     \
    --d;                      \
    if (test) goto taken;     \
    NEXT;
    DECIDES(L_oBLT, relation_holds(rLT, v[d], v[d + 1]))
    DECIDES(L_oBGT, relation_holds(rGT, v[d], v[d + 1]))
    DECIDES(L_oBLE, relation_holds(rLE, v[d], v[d + 1]))
    DECIDES(L_oBGE, relation_holds(rGE, v[d], v[d + 1]))
    DECIDES(L_oBEQ, relation_holds(rEQ, v[d], v[d + 1]))
    DECIDES(L_oBNE, relation_holds(rNE, v[d], v[d + 1]))
    DECIDES_K(L_oBLTK, relation_holds(rLT, v[d], op->k))
    DECIDES_K(L_oBGTK, relation_holds(rGT, v[d], op->k))
    DECIDES_K(L_oBLEK, relation_holds(rLE, v[d], op->k))
    DECIDES_K(L_oBGEK, relation_holds(rGE, v[d], op->k))
    DECIDES_K(L_oBEQK, relation_holds(rEQ, v[d], op->k))
    DECIDES_K(L_oBNEK, relation_holds(rNE, v[d], op->k))
#define DECIDES_V(name, test)                 \
    name : {                                  \
        double value = *number_slot(op->cmd); \
        if (test) goto taken;                 \
        NEXT;                                 \
    }
    DECIDES_V(L_oBVLTK, relation_holds(rLT, value, op->k))
    DECIDES_V(L_oBVGTK, relation_holds(rGT, value, op->k))
    DECIDES_V(L_oBVLEK, relation_holds(rLE, value, op->k))
    DECIDES_V(L_oBVGEK, relation_holds(rGE, value, op->k))
    DECIDES_V(L_oBVEQK, relation_holds(rEQ, value, op->k))
    DECIDES_V(L_oBVNEK, relation_holds(rNE, value, op->k))
#undef DECIDES
#undef DECIDES_K
#undef DECIDES_V
L_oJUMP : {
    Command *jump_cmd = op->cmd;
    if (jump_cmd->type != cQGOTO) {
        // Not resolved yet, or a break or continue that leaves a switch:
        // its own executor runs it.
        write_back(v, d, mirrored);
        current = jump_cmd->prev;
        return;
    }
    Command *target = jump_cmd->target;
    if (target != op->cmd2) {
        int at = find_entry(fused->segment, target->next);
        if (at < 0) {
            // From now on it leaves at once.
            Op *own = const_cast<Op *>(op);
            own->cmd2 = target;
            own->code = oOUT;
            own->addr = labels[oOUT];
            goto * own->addr;
        }
        // A resolved goto keeps its target: from now on it jumps at once,
        // past a resolved jump it lands on.
        Op *own = const_cast<Op *>(op);
        own->cmd2 = target;
        own->to = base[at].code == oGO ? base[at].to : base + at;
        own->code = oGO;
        own->addr = labels[oGO];
    }
    BUDGET;
    op = op->to;
    goto * op->addr;
}
L_oOUT:
    write_back(v, d, mirrored);
    current = op->cmd2;
    // A numeric run right after the destination goes on here.
    if (numeric_after(current, head, fused)) {
        base = fused->base;
        goto restart;
    }
    return;
L_oGO:
    BUDGET;
    op = op->to;
    goto * op->addr;
#define STORES_K(name, operation)                             \
    name : {                                                  \
        double value = *number_slot(op->cmd) operation op->k; \
        *number_slot(op->last) = value;                       \
        NEXT;                                                 \
    }
#define STORES_V(name, operation)                              \
    name : {                                                   \
        double left = *number_slot(op->cmd);                   \
        double value = left operation * number_slot(op->cmd2); \
        *number_slot(op->last) = value;                        \
        NEXT;                                                  \
    }
#define PUSHES_K(name, operation)                   \
    name:                                           \
    v[d++] = *number_slot(op->cmd) operation op->k; \
    NEXT;
#define PUSHES_V(name, operation)                        \
    name : {                                             \
        double left = *number_slot(op->cmd);             \
        v[d++] = left operation * number_slot(op->cmd2); \
        NEXT;                                            \
    }
    PUSHES_K(L_oPADDK, +)
    PUSHES_K(L_oPSUBK, -)
    PUSHES_K(L_oPMULK, *)
    PUSHES_K(L_oPDIVK, /)
    PUSHES_V(L_oPADDV, +)
    PUSHES_V(L_oPSUBV, -)
    PUSHES_V(L_oPMULV, *)
#undef PUSHES_K
#undef PUSHES_V
L_oMODK:
    v[d - 1] = modulo_by(*op, v[d - 1]);
    NEXT;
L_oPMODK:
    v[d++] = modulo_by(*op, *number_slot(op->cmd));
    NEXT;
L_oSMODK : {
    double value = modulo_by(*op, *number_slot(op->cmd));
    *number_slot(op->last) = value;
    NEXT;
}
    STORES_K(L_oSADDK, +)
    STORES_K(L_oSSUBK, -)
    STORES_K(L_oSMULK, *)
    STORES_K(L_oSDIVK, /)
    STORES_V(L_oSADDV, +)
    STORES_V(L_oSSUBV, -)
    STORES_V(L_oSMULV, *)
#undef STORES_K
#undef STORES_V
L_oMARK : {
    if (mirrored) {
        write_back(v, d, mirrored);
        mirrored = 0;
    }
    StackEntry *mark = push();
    mark->type = stFOR_FIRST_PASS;
    mark->value = 0.0;
    NEXT;
}
L_oEND:
#undef NEXT
#undef TAKEN
#undef BUDGET
    write_back(v, d, mirrored);
    current = fused->last;
}

}  // namespace fastpath

using namespace fastpath;

void run_fused(Command *head) {
    // Fused commands that follow each other run here without going back to
    // the run loop in between.
    for (;;) {
        run_one(head);
        if (endreason != erNONE) return;
        // Markers that do nothing and resolved gotos are passed here too.
        Command *at = current, *next = nullptr;
        for (int hops = 0; hops < 8 && at != cmdhead; ++hops) {
            next = at->next;
            if (!next || next == cmdhead) break;
            int type = next->type;
            if (is_marker(type))
                at = next;
            else if (type == cQGOTO)
                at = next->target;
            else
                break;
        }
        current = at;
        if (at == cmdhead) return;
        next = at->next;
        if (!next || next == cmdhead || next->type != cFUSED) return;
        current = head = next;
    }
}
