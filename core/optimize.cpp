// The pass before the run loop that fuses runs of plain numeric commands
// (constants, variables, arithmetic, comparisons, stores, for-loop passes,
// decisions) into fused commands, and the way back when the trace is
// switched on. The runs are lowered in lower_runs.cpp, laid out in segments
// in lower_segments.cpp and evaluated in run_fused.cpp.
//
// The command list stays the program's truth: the first command of a run
// becomes the fused command (its own type and operand are kept in the fused
// record), and the commands it stands for stay linked, unchanged, so that
// walks over the list (break, continue, on-goto lists) see what they always
// saw. A run never contains a label or any other command that control can
// reach other than from its predecessor, and the fused command leaves
// `current` on the last command it executed, so the run loop's normal advance
// goes on after it. Whenever the fast way does not apply (an operand below
// the run is not a number), the first command runs as itself and the rest of
// the run follows as plain commands.
#include "case_table.h"
#include "fused.h"

int fused_count = 0;
bool optimized = false;

namespace fastpath {

Fused **all_fused = nullptr;
int fused_room = 0;
Segment **all_segments = nullptr;
int segment_count = 0, segment_room = 0;
bool threaded = false;

namespace {

// The gotos that passes and short cuts went past become quick, as they
// would have made themselves (see went_past).
void resolve_taken_gotos(const Op *op, const Op *end) {
    for (; op != end; ++op) {
        bool pass = is_pass(op->code) || op->code == oFORLOOP;
        if ((!pass && op->code != oSKIPIF) || !op->pushes) continue;
        Command *jump_cmd = pass ? loop_of(op)->jump : short_cut_of(op->cmd)->jump;
        if (jump_cmd->type != cGOTO) continue;
        Command *at = current;
        jump(jump_cmd);
        current = at;
    }
}

}  // namespace
}  // namespace fastpath

using namespace fastpath;

void optimize_program() {
    if (infolevel > NOTE || plain_engine) return;
    optimized = true;
    lend_string_arguments();
    assign_frame_slots();
    link_array_parameters();
    for (Command *cmd = cmdroot; cmd && cmd != cmdhead;) {
        if (cmd->type == cFUSED) {
            Fused *fused = static_cast<Fused *>(cmd->data);
            cmd = fused->last->next;
            continue;
        }
        cmd = build_run(cmd);
    }
    for (Command *cmd = cmdroot; cmd && cmd != cmdhead;) {
        if (segment_run(cmd))
            cmd = build_segment(cmd);
        else
            cmd = cmd->next;
    }
    for (int i = 0; i < fused_count; ++i) {
        if (Fused *longer = joined(all_fused[i])) {
            longer->head->data = longer;
            my_free(all_fused[i]);
            all_fused[i] = longer;
        }
    }
}

void unfuse_all() {
    resolve_passed_case_jumps();
    unlend_string_arguments();
    for (int i = 0; i < fused_count; ++i)
        if (all_fused[i]->numeric) resolve_taken_gotos(all_fused[i]->ops, all_fused[i]->ops + all_fused[i]->count);
    for (int i = 0; i < segment_count; ++i)
        resolve_taken_gotos(all_segments[i]->ops, all_segments[i]->ops + all_segments[i]->count);
    for (int i = 0; i < fused_count; ++i) {
        Fused *fused = all_fused[i];
        fused->head->type = fused->type;
        fused->head->data = fused->data;
        my_free(fused);
    }
    fused_count = 0;
    for (int i = 0; i < segment_count; ++i) {
        for (int j = 0; j < all_segments[i]->count; ++j) my_free(all_segments[i]->ops[j].pass);
        my_free(all_segments[i]->ops);
        my_free(all_segments[i]->entries);
        my_free(all_segments[i]);
    }
    segment_count = 0;
    threaded = false;
    drop_frame_slots();
    optimized = false;
}
