// The evaluator of fused runs and segments: a direct-threaded dispatcher
// over the operations on a small local array of doubles. The bodies of more
// than a line live by concern in fused_values.h (the local values and their
// arithmetic), fused_arithmetic.h (the comparing, deciding, pushing and
// storing families), fused_elements.h, fused_loops.h (passes, store and
// scan loops), fused_calls.h and fused_branches.h (decisions, short cuts,
// jumps and the ways out of a run).
#include "case_table.h"
#include "flow.h"
#include "fused.h"
#include "fused_arithmetic.h"
#include "fused_calls.h"
#include "fused_dispatch.h"
#include "fused_elements.h"
#include "fused_loops.h"
#include "fused_string_stores.h"
#include "fused_string_tests.h"
#include "fused_switch.h"

namespace fastpath {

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

// Evaluates the operand of chr$ in an append: the operations that report
// nothing and store nothing.
double evaluate(const Op *op, const Op *end) {
    double v[MAX_DEPTH];
    int d = 0;
    for (; op != end; ++op) {
        switch (op->code) {
            case oK: v[d++] = op->k; break;
            case oV:
            case oVF:
            case oVFN: v[d++] = *number_slot(op->cmd); break;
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

// A read into a variable the quick way cannot take: READDATA takes the
// item or reports why not (none left, the other kind), then the store runs.
[[gnu::noinline]] bool read_pair_plain(Command *read, Command *store) {
    current = read;
    readdata(read);
    if (endreason != erNONE) return false;
    current = store;
    if (store->type == cPOPSTRSYM)
        popstrsym(store);
    else
        popdblsym(store);
    return endreason == erNONE && current == store;
}

// A read into a variable (see build_read): the library's next item, when it
// is of the variable's kind, goes straight into it; anything else takes
// read_pair_plain. False when the run stops.
[[gnu::noinline]] bool read_pair(const Op *op) {
    Command *read = op->cmd, *store = op->last;
    Library *library = read->library;
    Command *item = library ? library->current_data : nullptr;
    // The item next_data_item would find at once; one of another library
    // ahead, the end or the other kind goes the plain way.
    if (!item || item->type != cDATA || item->library != library || item->aux != read->aux)
        return read_pair_plain(read, store);
    library->current_data = item->next_in_chain;
    if (read->aux == 'd') {
        *number_slot(store) = item->data ? *static_cast<const double *>(item->data) : 0;
    } else {
        const char *text = item->data ? static_cast<const char *>(item->data) : "";
        size_t length = item->data ? static_cast<size_t>(item->count) : 0;
        char **target = string_slot(store);
        char *old = *target;
        // The variable's block is written over when it has room (as an
        // append does); else the text is copied as a store takes it.
        if (old && length + 1 <= my_block_room(old)) {
            memcpy(old, text, length + 1);
        } else {
            current = read;
            push_string_n(text, length);
            popstrsym(store);
        }
    }
    current = store;
    return true;
}

// A sequence: its commands run by their own executors, one after the other
// (inline: a call here costs the sequences of switch dispatch dearly).
// `exits`: it may hold a subroutine's way out (none does in a segment).
template <bool exits = true>
FASTPATH_INLINE void run_sequence(Fused *fused, Command *head) {
    for (const Op *op = fused->ops, *end = op + fused->count; op != end; ++op) {
        Command *cmd = op->cmd;
        current = cmd;
        if (op->mode) {
            if (op->mode == 1) {
                if (exits && leave_call(cmd, op[2].cmd)) return;
            } else if (op->mode == 4) {
                push_string_result(cmd);
                continue;
            } else if (op->mode == 2) {
                // Otherwise the constant is pushed and the run loop goes on
                // with the plain commands.
                if (!decide_case(fused, op[2].cmd)) execute_original(fused, cmd);
                return;
            } else {
                if (!read_pair(op)) return;
                continue;
            }
        }
        if (cmd == head && leads_sequence(fused->type))
            execute_original(fused, cmd);  // its executor reads its type
        else
            execute_in_sequence(cmd == head ? fused->type : cmd->type, cmd);
        // An error stops the run; a return goes on after its call.
        if (endreason != erNONE || current != cmd) return;
    }
    current = fused->last;
}

// oSEQ: a sequence run where it lies in a segment, on the real stack (the
// segment holds no values of its own there). It goes on with the next
// operation when the sequence ran to its end, at the place in the segment
// where the run loop would go on after it, or back to the run loop.
[[gnu::noinline]] Resume sequence_in_segment(const Op *op, const Fused *fused, const Op *base) {
    Command *head = op->cmd;
    current = head;
    run_sequence<false>(static_cast<Fused *>(head->data), head);
    if (endreason != erNONE) return {wRETURN, op};
    if (current == op->last) return {wNEXT, op};
    if (const Op *to = segment_after(fused->segment, base, current)) return {wAT, to};
    return {wRETURN, op};
}

inline void run_one(Command *head) {
    Fused *fused = static_cast<Fused *>(head->data);
    if (fused->append) {
        run_append(fused, head);
        return;
    }
    if (fused->sequence) {
        run_sequence(fused, head);
        return;
    }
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
restart:
    if (!enter_run(fused, head, v, d, mirrored)) return;
    op = fused->start;
    goto * op->addr;
L_oK:
    v[d++] = op->k;
    NEXT;
    FUSED_APPLIES_K(L_oDIVK, /=)
L_oV:
    v[d++] = *number_slot(op->cmd);
    NEXT;
L_oVF:
    v[d++] = local_value(op);
    NEXT;
L_oST:
    *number_slot(op->cmd) = v[--d];
    NEXT;
    FUSED_APPLIES(L_oADD, +=)
    FUSED_APPLIES(L_oSUB, -=)
    FUSED_APPLIES(L_oMUL, *=)
L_oDIV:
    --d;
    v[d - 1] = divide(*op, v[d - 1], v[d]);
    NEXT;
    FUSED_APPLIES_K(L_oADDK, +=)
    FUSED_APPLIES_K(L_oSUBK, -=)
    FUSED_APPLIES_K(L_oMULK, *=)
    FUSED_APPLIES_V(L_oADDV, +=)
    FUSED_APPLIES_V(L_oSUBV, -=)
    FUSED_APPLIES_V(L_oMULV, *=)
L_oPOW:
    if (!raise_power(op, v, d, mirrored)) return;
    NEXT;
L_oNEG:
    v[d - 1] = -v[d - 1];
    NEXT;
    FUSED_COMPARES(L_oLT, rLT)
    FUSED_COMPARES(L_oGT, rGT)
    FUSED_COMPARES(L_oLE, rLE)
    FUSED_COMPARES(L_oGE, rGE)
    FUSED_COMPARES(L_oEQ, rEQ)
    FUSED_COMPARES(L_oNE, rNE)
    FUSED_COMPARES_K(L_oLTK, rLT)
    FUSED_COMPARES_K(L_oGTK, rGT)
    FUSED_COMPARES_K(L_oLEK, rLE)
    FUSED_COMPARES_K(L_oGEK, rGE)
    FUSED_COMPARES_K(L_oEQK, rEQ)
    FUSED_COMPARES_K(L_oNEK, rNE)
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
L_oFORCHECK:
    check_within(v, d);
    NEXT;
L_oCALL:
    if (!call_command(fused, op, v, d, mirrored)) return;
    NEXT;
L_oFREE:
    v[d++] = 0;
    NEXT;
L_oAGET1:
    if (!get_element(op, v, d)) [[unlikely]]
        goto L_oARRAY;
    NEXT;
L_oASET1:
    if (!set_element(op, v, d)) [[unlikely]]
        goto L_oARRAY;
    NEXT;
L_oAGETV:
    if (get_element_at_variable(op, v, d)) [[likely]]
        NEXT;
    goto L_oARRAY;
L_oAGETX:
    if (get_element_at_top(op, v, d)) [[likely]]
        NEXT;
    goto L_oARRAY;
L_oASETX:
    if (set_element_at_top(op, v, d)) [[likely]]
        NEXT;
    goto L_oARRAY;
L_oASETVK:
    if (set_constant_at_variable(op, v, d)) [[likely]]
        NEXT;
    goto L_oARRAY;
L_oAGET2:
    if (get_element_2(op, v, d)) [[likely]]
        NEXT;
    goto L_oARRAY;
L_oASET2:
    if (set_element_2(op, v, d)) [[likely]]
        NEXT;
    goto L_oARRAY;
    // Frame slots where the trace cannot be switched on.
L_oVFN:
    v[d++] = filled_value(op);
    NEXT;
L_oARRAY:
    if (!any_element(op, v, d, mirrored)) return;
    NEXT;
L_oUCALL:
    // The subroutine's first run goes on here.
    if (call_subroutine(op, v, d, mirrored)) GO_ON_AFTER;
    return;
L_oRETURN:
    // So does the run after the call.
    if (return_value(op, v, d, mirrored)) GO_ON_AFTER;
    return;
L_oSWITCH:
    if (op->cases) goto switch_in_segment;
    write_back(v, d, mirrored);
    current = switch_on_number(op->last, v[d - 1]);
    return;
L_oON:
    --d;
    write_back(v, d, mirrored);
    take_choice(op->cmd, v[d]);
    return;
L_oMOD:
    --d;
    v[d - 1] = modulo(v[d - 1], v[d]);
    NEXT;
L_oGOTO:
    if (go_to(op, v, d, mirrored, head)) goto restart;
    return;
L_oFORLOOP:
L_oLOOP:
    FOLLOW(loop_pass(op, v, d, mirrored));
L_oLOOPK:
    FOLLOW(loop_pass_by_constant(op, v, d, mirrored));
L_oFOR1:
    FOLLOW((for_pass<1, false, false>(op, v, d, mirrored)));
L_oFOR2:
    FOLLOW((for_pass<2, false, false>(op, v, d, mirrored)));
L_oFOR3:
    FOLLOW((for_pass<3, false, false>(op, v, d, mirrored)));
L_oFORUP2:
    FOLLOW((for_pass<2, true, false>(op, v, d, mirrored)));
L_oFORUP3:
    FOLLOW((for_pass<3, true, false>(op, v, d, mirrored)));
L_oFORKV:
    FOLLOW((for_pass<3, true, true>(op, v, d, mirrored)));
L_oFORSCAN:
L_oFORSET : {
    Resume resume = for_store_or_scan(op, base, v, d, mirrored);
    op = resume.op;
    FOLLOW(resume.way);
}
L_oDECIDE:
    FOLLOW(decide(op, v, d, mirrored, head));
L_oSHORT:
    short_cut(op, v, d, mirrored);
    return;
L_oSKIPIF:
    if (skips(op, v, d)) goto *(op += op->kind)->addr;
    NEXT;
L_oLEAVE:
    write_back(v, d, mirrored);
    current = op->last;
    return;
L_oBRANCH:
    if (v[--d] == 0.0) NEXT;
taken:
    if (op->to) JUMP_TO(op->to);
    write_back(v, d, mirrored);
    current = op->last->next;
    GO_ON_AFTER;
    FUSED_DECIDES(L_oBLT, rLT)
    FUSED_DECIDES(L_oBGT, rGT)
    FUSED_DECIDES(L_oBLE, rLE)
    FUSED_DECIDES(L_oBGE, rGE)
    FUSED_DECIDES(L_oBEQ, rEQ)
    FUSED_DECIDES(L_oBNE, rNE)
    FUSED_DECIDES_K(L_oBLTK, rLT)
    FUSED_DECIDES_K(L_oBGTK, rGT)
    FUSED_DECIDES_K(L_oBLEK, rLE)
    FUSED_DECIDES_K(L_oBGEK, rGE)
    FUSED_DECIDES_K(L_oBEQK, rEQ)
    FUSED_DECIDES_K(L_oBNEK, rNE)
    FUSED_DECIDES_V(L_oBVLTK, rLT)
    FUSED_DECIDES_V(L_oBVGTK, rGT)
    FUSED_DECIDES_V(L_oBVLEK, rLE)
    FUSED_DECIDES_V(L_oBVGEK, rGE)
    FUSED_DECIDES_V(L_oBVEQK, rEQ)
    FUSED_DECIDES_V(L_oBVNEK, rNE)
L_oJUMP:
    FOLLOW(resolve_jump(op, fused, base, labels, v, d, mirrored));
L_oOUT:
    write_back(v, d, mirrored);
    current = op->cmd2;
    GO_ON_AFTER;
L_oGO:
    JUMP_TO(op->to);
    FUSED_PUSHES_K(L_oPADDK, +)
    FUSED_PUSHES_K(L_oPSUBK, -)
    FUSED_PUSHES_K(L_oPMULK, *)
    FUSED_PUSHES_K(L_oPDIVK, /)
    FUSED_PUSHES_V(L_oPADDV, +)
    FUSED_PUSHES_V(L_oPSUBV, -)
    FUSED_PUSHES_V(L_oPMULV, *)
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
    FUSED_STORES_K(L_oSADDK, +)
    FUSED_STORES_K(L_oSSUBK, -)
    FUSED_STORES_K(L_oSMULK, *)
    FUSED_STORES_K(L_oSDIVK, /)
    FUSED_STORES_V(L_oSADDV, +)
    FUSED_STORES_V(L_oSSUBV, -)
    FUSED_STORES_V(L_oSMULV, *)
L_oMARK:
    // Or a switch's mark (`mode` 1).
    mirrored = mark_first_pass(v, d, mirrored, stFOR_FIRST_PASS + op->mode * (stSWITCH_MARK - stFOR_FIRST_PASS));
    NEXT;
    // String comparisons.
L_oSTRAT:
    d = string_at(op, v, d, mirrored);
    if (d < 0) [[unlikely]]
        return;
    NEXT;
L_oSTRATV:
    d = string_at_variable(op, v, d, mirrored);
    if (d < 0) [[unlikely]]
        return;
    NEXT;
L_oSTRCMP:
    d = string_compare(op, v, d, mirrored);
    if (d < 0) [[unlikely]]
        return;
    NEXT;
L_oSTRBR : {
    int decided = string_decide(op, v, d, mirrored);
    if (decided < 0) [[unlikely]]
        return;
    d = decided >> 1;
    if (decided & 1) goto taken;
    NEXT;
}
    // Switches and sequences inside segments (the selector and a
    // sequence's values lie on the real stack there).
L_oSEQ : {
    Resume resume = sequence_in_segment(op, fused, base);
    op = resume.op;
    FOLLOW(resume.way);
}
L_oNEXTCASE:
    next_case(op->cmd);
    NEXT;
L_oCLEANSW:
    clean_switch(op->cmd);
    NEXT;
L_oLEAVESW:
    leave_crossed_switches(op->cmd);
    JUMP_TO(op->to);
L_oSWITCHS : {
    Resume resume = enter_text_switch(op);
    op = resume.op;
    FOLLOW(resume.way);
}
switch_in_segment : {
    // oSWITCH in a segment, where the selector is the only value held (the
    // switch's mark is on the real stack already): on at the case's body
    // where it lies in the segment.
    push_number(v[0]);
    d = 0;
    Resume resume = enter_switch(op, v[0]);
    op = resume.op;
    FOLLOW(resume.way);
}
L_oSSET:
    // A string assignment; anything unusual runs it the plain way.
    if (store_string(op, v + d - op->strings->values)) [[likely]] {
        d -= op->strings->values;
        NEXT;
    }
    leave_string_store(op, v, d, mirrored);
    return;
L_oEND:
#undef NEXT
#undef BUDGET
#undef JUMP_TO
#undef TAKEN
#undef GO_ON_AFTER
#undef FOLLOW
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
        Command *at = current, *next;
        for (int hops = 0;; ++hops) {
            if (at == cmdhead) break;
            next = at->next;
            if (!next || next == cmdhead) break;
            int type = next->type;
            if (type == cFUSED) {
                current = head = next;
                goto run;
            }
            if (hops == 8) break;
            if (is_marker(type))
                at = next;
            else if (type == cQGOTO)
                at = next->target;
            else
                break;
        }
        current = at;
        return;
    run:;
    }
}
