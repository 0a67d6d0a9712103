// Switch statements inside segments: the selector's table lookup going on
// at the case's body in the segment, and the ways of break and continue
// that leave switches. The commands that only steer a switch (NEXT_CASE,
// CLEAN_SWITCH_MARK) run by their executors in place, and sequence runs
// (switch entries, case tests, reads) run by their own commands where they
// lie in a segment (see run_fused.cpp).
#pragma once

#include "case_table.h"
#include "flow.h"
#include "fused_values.h"

namespace fastpath {

// oSWITCH in a segment: where the selector goes on in it, or null when its
// case lies outside the segment.
FASTPATH_INLINE const Op *switch_in_segment(const Op *op, double selector) {
    const CaseTable *table = case_test_of(op->last->prev)->table;
    int at = case_index_for_number(table, selector);
    return op->cases[at < 0 ? op->kind : at];
}

// CLEAN_SWITCH_MARK: the usual end of a switch on a number (its value and
// mark on top) in line, any other by its executor.
FASTPATH_INLINE void clean_switch(Command *cmd) {
    StackEntry *value = stackhead->next;
    StackEntry *mark = value ? value->next : nullptr;
    if (!cmd->count && !cmd->aux && mark && (value->type == stNUMBER || value->type == stSWITCH_NUMBER) &&
        mark->type == stSWITCH_MARK) {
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
