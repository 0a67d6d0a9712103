// Switch statements inside segments: the selector's table lookup going on
// at the case's body in the segment, and the ways of break and continue
// that leave switches. The commands that only steer a switch (NEXT_CASE,
// CLEAN_SWITCH_MARK) run by their executors in place, and sequence runs
// (switch entries, case tests, reads) run by their own commands where they
// lie in a segment (see run_fused.cpp).
#pragma once

#include "case_table.h"
#include "flow.h"
#include "fused_arithmetic.h"
#include "fused_elements.h"
#include "fused_loops.h"

namespace fastpath {

// oSWITCH in a segment, its selector on the real stack: on at the case's
// body where it lies in the segment, else back to the run loop with
// `current` where it goes on.
[[gnu::noinline]] inline Resume enter_switch(const Op *op, double selector) {
    const CaseTable *table = case_test_of(op->last->prev)->table;
    int at = case_index_for_number(table, selector);
    if (const Op *to = op->cases[at < 0 ? op->kind : at]) return {wAT, to};
    current = case_slot_body(table, at);
    return {wRETURN, op};
}

// oSWITCHS: a switch on a text variable, made as its entry's sequence
// makes it (the mark, the text copied onto the stack), and its table
// looked up in the variable's own text.
[[gnu::noinline]] inline Resume enter_text_switch(const Op *op) {
    push_switch_mark(op->cmd);
    const char *text = *string_slot(op->cmd);
    if (!text) text = "";
    size_t length = strlen(text);
    const CaseTable *table = case_test_of(op->last->prev)->table;
    int at = case_index_for_text(table, text);
    push_string_n(text, length);
    if (const Op *to = op->cases[at < 0 ? op->kind : at]) return {wAT, to};
    current = case_slot_body(table, at);
    return {wRETURN, op};
}

// CLEAN_SWITCH_MARK: the usual end of a switch (its value and mark on top)
// in line, a text's block kept as the node's spare; any other end by its
// executor.
FASTPATH_INLINE void clean_switch(Command *cmd) {
    StackEntry *value = stackhead->next;
    StackEntry *mark = value ? value->next : nullptr;
    if (!cmd->count && !cmd->aux && mark && mark->type == stSWITCH_MARK &&
        (value->type == stNUMBER || value->type == stSWITCH_NUMBER || value->type == stSTRING)) {
        if (value->type == stSTRING) string_entry_to_number(value, 0.0);
        value->type = mark->type = stFREE;
        value->data = mark->data = nullptr;
        stackhead = mark;
        return;
    }
    clean_switch_mark(cmd);
}

// Where a segment goes on when the run loop would go on after `at`, or null.
inline const Op *segment_after(const Segment *segment, const Op *base, const Command *at) {
    if (!segment || !at || at == cmdhead) return nullptr;
    int entry = find_entry(segment, at->next);
    return entry >= 0 ? base + entry : nullptr;
}

// Fills in the jumps of an oSWITCH of a segment whose operations are `ops`.
void resolve_switch(Op &op, const Segment *segment, const Op *ops);

}  // namespace fastpath
