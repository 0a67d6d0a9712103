// Lowering stretches of runs into segments: the runs and the commands
// between them that only steer, laid out as one array of operations, and
// runs joined to the run after them.
#include "fused.h"
#include "fused_string_tests.h"
#include "fused_switch.h"

namespace fastpath {

// A run that ends in a decision or a for loop's next pass goes on, when the
// decision holds, at the command after the goto that follows it: when a
// numeric run starts there, its operations are joined to this run's.
Fused *joined(Fused *fused) {
    if (!numeric(fused) || fused->preload || fused->own_count < 1 || fused->count != fused->own_count) return nullptr;
    const Op &ending = fused->ops[fused->own_count - 1];
    if (ending.code != oDECIDE && ending.code != oFORLOOP) return nullptr;
    for (int i = 0; i < fused->own_count; ++i)
        if (fused->ops[i].code == oCALL) return nullptr;
    Command *decide = ending.code == oDECIDE ? ending.cmd : ending.last;
    Command *jump_cmd = decide->next;
    if (!jump_cmd || jump_cmd == cmdhead || (jump_cmd->type != cGOTO && jump_cmd->type != cQGOTO)) return nullptr;
    Command *next = jump_cmd->next;
    if (!next || next == cmdhead || next->type != cFUSED || next == fused->head) return nullptr;
    Fused *body = static_cast<Fused *>(next->data);
    if (!numeric(body) || body->preload || body->segment) return nullptr;
    int count = fused->own_count + body->own_count + 1;
    Fused *result = static_cast<Fused *>(my_malloc(sizeof(Fused) + sizeof(Op) * count));
    memcpy(result, fused, sizeof(Fused));
    memcpy(result->ops, fused->ops, sizeof(Op) * fused->own_count);
    result->ops[fused->own_count - 1].mode = 1;
    memcpy(result->ops + fused->own_count, body->ops, sizeof(Op) * body->own_count);
    // Where the joined operations run out, the run loop goes on after them.
    Op leave{};
    leave.code = oLEAVE;
    leave.last = body->last;
    result->count = count;
    result->base = result->start = result->ops;
    result->ops[count - 1] = leave;
    result->ops[count] = Op{};
    result->ops[count].code = oEND;
    return result;
}

// A segment is a stretch of numeric runs and the commands between them that
// only steer (markers, gotos, break, continue, a for loop's first-pass mark),
// laid out in one array of operations in list order. Decisions, loop passes
// and gotos whose destination lies in the stretch go on there at once
// instead of going back to the run loop; every run in it becomes an entry
// into the segment at its first operation.

// The operation the segment goes on at when control comes to `cmd`, or -1.
int find_entry(const Segment *segment, const Command *cmd) {
    if (!cmd || cmd == cmdhead) return -1;
    int low = 0, high = segment->entry_count - 1;
    while (low <= high) {
        int middle = (low + high) / 2, serial = segment->entries[middle].serial;
        if (serial == cmd->serial) return segment->entries[middle].at;
        if (serial < cmd->serial)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return -1;
}

// The form of a comparison that decides at once; -2 for such a form itself.
int branch_form(int code) {
    if (code >= oLT && code <= oNE) return oBLT + (code - oLT);
    if (code >= oLTK && code <= oNEK) return oBLTK + (code - oLTK);
    if (code >= oBLT && code <= oBNEK) return -2;
    if (code >= oBVLTK && code <= oBVNEK) return -2;
    return -1;
}

// Whether an and/or short cut of the run goes on at its operation `at`.
bool skipped_to(const Fused *fused, int at) {
    for (int i = 0; i < at; ++i)
        if (fused->ops[i].code == oSKIPIF && i + fused->ops[i].kind == at) return true;
    return false;
}

// Whether the operation at `at` of a run pushes one variable or constant
// and nothing jumps into the run after it: then it is a whole operand.
bool leaf_operand(const Fused *fused, const Op *ops, int count, int at, int loop_at) {
    int code = ops[count - 1].code;
    if (count - 1 < at || (code != oK && code != oV && code != oVF && code != oVFN)) return false;
    for (int position = count - 1 - at; position <= loop_at; ++position)
        if (skipped_to(fused, position)) return false;
    return true;
}

// Takes the operands of a for loop's pass (`op`, the run's operation
// `loop_at`) that are variables or constants off the end of the segment's
// operations, so that the pass reads them itself.
void take_operands(Op &op, const Fused *fused, Op *ops, int &count, int at, int loop_at) {
    Pass pass{};
    int held = 0, left = count;
    bool constant_step = op.code == oLOOPK;
    if (constant_step) {
        pass.step_k = op.k;
        held = 1;
    } else if (leaf_operand(fused, ops, left, at, loop_at)) {
        const Op &step = ops[--left];
        constant_step = step.code == oK;
        if (constant_step)
            pass.step_k = step.k;
        else
            pass.step = step.cmd;
        held = 1;
    }
    Command **operands[] = {&pass.limit, &pass.from};
    double *constants[] = {&pass.limit_k, &pass.from_k};
    for (int i = 0; held >= 1 && held <= 2 && leaf_operand(fused, ops, left, at, loop_at); ++i, ++held) {
        const Op &operand = ops[--left];
        if (operand.code == oK)
            *constants[i] = operand.k;
        else
            *operands[i] = operand.cmd;
    }
    // A constant step alone is oLOOPK's.
    if (held == 0 || (held == 1 && constant_step)) return;
    count = left;
    const ForLoop *loop = for_loop_of(op.cmd);
    pass.store = loop->store;
    pass.check = loop->check_load;
    pass.held = held;
    pass.start_at = at;
    op.pass = static_cast<Pass *>(my_malloc(sizeof(Pass)));
    *op.pass = pass;
    bool up = constant_step && pass.step_k > 0;
    op.code = held == 1 ? oFOR1 : held == 2 ? (up ? oFORUP2 : oFOR2) : (up ? oFORUP3 : oFOR3);
    if (op.code == oFORUP3 && !pass.from && pass.limit) op.code = oFORKV;
}

bool segment_jump(int type) {
    return type == cGOTO || type == cQGOTO || type == cBREAK || type == cMINOR_BREAK || type == cCONTINUE;
}

// A run a segment can take: numeric, taking nothing from below, and leaving
// nothing where control may go elsewhere.
bool segment_run(const Command *cmd) {
    if (cmd->type != cFUSED) return false;
    const Fused *fused = static_cast<const Fused *>(cmd->data);
    if (!numeric(fused) || fused->preload || fused->segment || fused->own_count < 1) return false;
    int code = fused->ops[fused->own_count - 1].code;
    if (code == oSHORT) return false;
    return fused->depth == 0 || (code != oDECIDE && code != oGOTO && code != oFORLOOP);
}

// Whether a command between runs only steers, and so can be part of a
// segment: a marker, a jump or a for loop's first-pass mark.
bool steers(int type) {
    return is_marker(type) || segment_jump(type) || type == cRESETSKIPONCE || type == cNEXT_CASE ||
           type == cCLEAN_SWITCH_MARK;
}

// A sequence run (a switch's entry, a case test, a read, a subroutine's way
// in) runs by its own commands where it lies in a segment.
bool segment_sequence(const Command *cmd) {
    if (cmd->type != cFUSED) return false;
    const Fused *fused = static_cast<const Fused *>(cmd->data);
    if (!fused->sequence || fused->append || fused->segment) return false;
    // A subroutine's way out (`mode` 1) runs as its own run.
    for (int i = 0; i < fused->count; ++i)
        if (fused->ops[i].mode == 1) return false;
    return true;
}

// A segment being built: its operations, its entries and the commands of
// the runs that become entries.
struct SegmentBuilder {
    Op *ops = nullptr;
    Entry *entries = nullptr;
    Command **heads = nullptr;
    int count = 0, room = 0, entry_count = 0, entry_room = 0, runs = 0, head_room = 0;

    Command *add_run(Command *cmd, int at, bool &leaves);
    Command *add_sequence(Command *cmd);
    Command *bridge(Command *cmd);
    bool lower_ending(Op &op, const Fused *fused, int i, int at);
    void fold_comparison(const Op &op, const Fused *fused, int i, int at);
    void add_steering(Command *cmd);
    void add_entry(const Command *cmd, int at);
    void discard();
    Segment *finish();
    void resolve_ways(const Segment *segment);
    void choose_loop_form(Op &op, int i);
    void make_entries(const Segment *segment, Command *last);
};

// Adds the operations of the run `cmd` (starting at `at`); returns the
// command its stretch ends at, and whether numbers it leaves end the segment.
Command *SegmentBuilder::add_run(Command *cmd, int at, bool &leaves) {
    const Fused *fused = static_cast<const Fused *>(cmd->data);
    for (int i = 0; i < fused->own_count; ++i) {
        grow(ops, count, room);
        Op op = fused->ops[i];
        if (i == fused->own_count - 1 && (op.code == oDECIDE || op.code == oGOTO || op.code == oFORLOOP) &&
            lower_ending(op, fused, i, at))
            continue;
        ops[count++] = op;
    }
    Command *end = is_pass(ops[count - 1].code) ? ops[count - 1].last : fused->last;
    // Numbers it leaves are for the command after the segment (a
    // return leaves none: it never goes on there).
    leaves = fused->depth != 0 && ops[count - 1].code != oRETURN;
    grow(heads, runs, head_room);
    heads[runs++] = cmd;
    return end;
}

// The entry of a switch on a text variable whose first case test has a
// table (see build_switch_entry) becomes one operation.
void text_switch(Op &op, const Fused *fused) {
    if (fused->type != cPUSH_SWITCH_MARK || fused->count != 5) return;
    Command *selector = fused->ops[1].cmd, *compare = fused->ops[3].cmd;
    if (selector->type != cPUSHSTRSYM || compare->type != cSWITCH_COMPARE) return;
    const CaseTest *test = case_test_of(compare);
    if (!test || !test->table || test->decide != fused->last || own_type(test->value) != cPUSHSTR) return;
    op.code = oSWITCHS;
    op.cmd = selector;
}

Command *SegmentBuilder::add_sequence(Command *cmd) {
    const Fused *fused = static_cast<const Fused *>(cmd->data);
    grow(ops, count, room);
    Op op{};
    op.code = oSEQ;
    op.cmd = cmd;
    op.last = fused->last;
    text_switch(op, fused);
    ops[count++] = op;
    return fused->last;
}

// Commands the segment cannot take, followed by more it can: the segment
// leaves for the run loop where they start and goes on after them, so that
// jumps to what follows (the end of a switch after a case body of plain
// commands, the loop around it) stay in the segment. Returns the command it
// goes on at, or null when nothing the segment can take follows.
Command *SegmentBuilder::bridge(Command *cmd) {
    Command *resume = cmd;
    while (resume && resume != cmdhead && !segment_run(resume) && !segment_sequence(resume) && !steers(resume->type))
        resume = resume->next;
    if (!resume || resume == cmdhead) return nullptr;
    grow(ops, count, room);
    Op op{};
    op.code = oOUT;
    op.cmd = op.last = cmd;
    op.cmd2 = cmd->prev;
    op.kind = -1;
    ops[count++] = op;
    return resume;
}

// The run's last operation `op` (its operation `i`) as it goes on in the
// segment: a decision becomes a branch, a goto a jump and a for loop's next
// pass a pass with the operands it can take in; true when it has been
// folded into the comparison before it instead.
bool SegmentBuilder::lower_ending(Op &op, const Fused *fused, int i, int at) {
    op.code = op.code == oDECIDE ? oBRANCH : op.code == oGOTO ? oJUMP : oLOOP;
    op.mode = 0;
    op.to = nullptr;
    if (op.code == oJUMP) op.cmd2 = nullptr;
    if (op.code == oLOOP && count - 1 > at && ops[count - 1].code == oK && !skipped_to(fused, i - 1)) {
        // A constant step is part of the pass.
        op.code = oLOOPK;
        op.k = ops[--count].k;
    }
    if (op.code == oLOOP || op.code == oLOOPK) take_operands(op, fused, ops, count, at, i);
    if (op.code == oBRANCH && i > 0 && !skipped_to(fused, i) && decides_string_test(ops[count - 1], op)) return true;
    if (op.code == oBRANCH && i > 0 && branch_form(ops[count - 1].code) >= 0 && !skipped_to(fused, i)) {
        fold_comparison(op, fused, i, at);
        return true;
    }
    return false;
}

// The comparison before the branch `op` decides at once; a comparison of a
// variable with a constant becomes one operation.
void SegmentBuilder::fold_comparison(const Op &op, const Fused *fused, int i, int at) {
    Op &compare = ops[count - 1];
    compare.code = static_cast<unsigned char>(branch_form(compare.code));
    compare.cmd = op.cmd;
    compare.last = op.last;
    compare.to = nullptr;
    int code = compare.code;
    if (code >= oBLTK && code <= oBNEK && count - 2 >= at &&
        (ops[count - 2].code == oV || ops[count - 2].code == oVF || ops[count - 2].code == oVFN) &&
        !skipped_to(fused, i - 1)) {
        Op &load = ops[count - 2];
        load.code = static_cast<unsigned char>(oBVLTK + (code - oBLTK));
        load.k = compare.k;
        load.last = compare.last;
        load.to = nullptr;
        --count;
    }
}

// A command that only steers: a jump or a first-pass mark gets its
// operation, a marker none.
void SegmentBuilder::add_steering(Command *cmd) {
    if (is_marker(cmd->type)) return;
    grow(ops, count, room);
    Op op{};
    switch (cmd->type) {
        case cRESETSKIPONCE: op.code = oMARK; break;
        case cNEXT_CASE: op.code = oNEXTCASE; break;
        case cCLEAN_SWITCH_MARK: op.code = oCLEANSW; break;
        default: op.code = oJUMP; break;
    }
    op.cmd = cmd;
    op.last = cmd;
    op.kind = -1;
    ops[count++] = op;
}

void SegmentBuilder::add_entry(const Command *cmd, int at) {
    grow(entries, entry_count, entry_room);
    entries[entry_count++] = {cmd->serial, at};
}

void SegmentBuilder::discard() {
    my_free(ops);
    my_free(entries);
    my_free(heads);
}

// Closes the operations and records the segment.
Segment *SegmentBuilder::finish() {
    grow(ops, count, room);
    ops[count] = Op{};
    ops[count].code = oEND;
    Segment *segment = static_cast<Segment *>(my_malloc(sizeof(Segment)));
    segment->entries = entries;
    segment->entry_count = entry_count;
    segment->ops = ops;
    segment->count = count;
    grow(all_segments, segment_count, segment_room);
    all_segments[segment_count++] = segment;
    return segment;
}

// Where decisions and loop passes go on when they hold: after the goto
// that follows them.
void SegmentBuilder::resolve_ways(const Segment *segment) {
    for (int i = 0; i < count; ++i) {
        Op &op = ops[i];
        if (op.code == oSWITCH || op.code == oSWITCHS) {
            resolve_switch(op, segment, ops);
            continue;
        }
        if (op.code != oBRANCH && !is_pass(op.code) && branch_form(op.code) != -2 && op.code != oSTRBR) continue;
        Command *decide = op.last;
        Command *jump_cmd = decide->next;
        int at = jump_cmd && jump_cmd != cmdhead ? find_entry(segment, jump_cmd->next) : -1;
        op.to = at >= 0 ? ops + at : nullptr;
        choose_loop_form(op, i);
    }
}

// A pass (operation `i`) whose body is one constant element store, or one
// decision on an element, runs as a store or scan loop.
void SegmentBuilder::choose_loop_form(Op &op, int i) {
    if (op.pass && op.pass->held >= 2 && op.to && op.to->code == oASETVK && op.to[1].code == oJUMP) {
        // The start is taken in, or one b op k (or b op c) alone before the pass.
        int start = op.pass->start_at;
        int code = ops[start].code;
        if (op.pass->held == 3 ? start == i : start + 1 == i && code >= oPADDK && code <= oPMODK) op.code = oFORSET;
    }
    if (op.pass && op.pass->held == 3 && op.pass->start_at == i && op.to && op.to->code == oAGETV &&
        op.to[1].code >= oBLTK && op.to[1].code <= oBNEK && op.to[2].code == oJUMP)
        op.code = oFORSCAN;
}

// Each run becomes an entry into the segment.
void SegmentBuilder::make_entries(const Segment *segment, Command *last) {
    for (int i = 0; i < runs; ++i) {
        Command *head = heads[i];
        Fused *own = static_cast<Fused *>(head->data);
        Fused *entry = static_cast<Fused *>(my_malloc(sizeof(Fused)));
        memcpy(entry, own, sizeof(Fused));
        entry->count = entry->own_count = 0;
        entry->segment = segment;
        entry->base = ops;
        entry->start = ops + find_entry(segment, head);
        entry->last = last;
        head->data = entry;
        all_fused[own->slot] = entry;
        my_free(own);
    }
    my_free(heads);
}

// Builds the segment that starts at the run `first`; returns the command
// after it (after the run alone when no segment is worth it).
Command *build_segment(Command *first) {
    SegmentBuilder builder;
    Command *cmd = first, *last = nullptr;
    bool leaves = false;
    while (!leaves && cmd && cmd != cmdhead) {
        int at = builder.count;
        Command *end = cmd;
        if (segment_run(cmd))
            end = builder.add_run(cmd, at, leaves);
        else if (segment_sequence(cmd))
            end = builder.add_sequence(cmd);
        else if (steers(cmd->type))
            builder.add_steering(cmd);
        else if (Command *resume = builder.bridge(cmd))
            end = resume->prev;
        else
            break;
        builder.add_entry(cmd, at);
        last = end;
        cmd = end->next;
    }
    if (builder.runs < 2) {
        builder.discard();
        return static_cast<Fused *>(first->data)->last->next;
    }
    Segment *segment = builder.finish();
    builder.resolve_ways(segment);
    builder.make_entries(segment, last);
    return cmd;
}

}  // namespace fastpath
