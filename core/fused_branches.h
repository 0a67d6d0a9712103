// Where the evaluator goes after decisions, short cuts and jumps, and how it
// leaves a run for the run loop (or goes on in the next run at once).
#pragma once

#include "fused_values.h"

namespace fastpath {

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

// Where the run loop goes on after a decision that was false, or a loop
// that ended: at the command after it, usually a goto, taken here at once
// when it is resolved already.
inline void fall_through(Command *decide) {
    Command *next = decide->next;
    if (next && next->type == cQGOTO)
        current = landing(next->target);
    else
        current = decide;
}

// A loop's next pass (past its SKIPONCE) and a short cut taken go the way
// of the goto after their command without running it; the plain goto would
// have made itself quick. The operation notes it (in `pushes`, which these
// operations do not use) and resolve_taken_gotos makes the goto quick when
// the plain commands take over.
inline void went_past(const Op *op) { const_cast<Op *>(op)->pushes = 1; }

// The decision on the top value of a run of its own.
FASTPATH_INLINE Way decide(const Op *op, double *v, int &d, int mirrored, Command *head) {
    double value = v[--d];
    if (value != 0.0 && op->mode && d == 0 && mirrored == 0) return wNEXT;
    write_back(v, d, mirrored);
    if (value != 0.0)
        current = op->cmd->next;
    else
        fall_through(op->cmd);
    // A false decision that leads back to this run's start (a loop's next
    // pass): go on here.
    if (value == 0.0 && leads_to(current, head)) return wRESTART;
    return wRETURN;
}

// The short cut of an and/or at the end of a run.
FASTPATH_INLINE void short_cut(const Op *op, double *v, int d, int mirrored) {
    double value = v[d - 1];
    bool taken = op->cmd->type == cORSHORT ? value != 0 : value == 0;
    if (taken) v[d++] = value;
    write_back(v, d, mirrored);
    current = taken ? op->cmd : op->cmd->next;
}

// The short cut of an and/or inside a run: true when it skips (by
// `op->kind` operations).
FASTPATH_INLINE bool skips(const Op *op, double *v, int d) {
    double value = v[d - 1];
    // An or skips on a true value, an and on a false one.
    if ((value != 0) == (op->mode != 0)) {
        // The short cut's own way: the and/or of the value with itself.
        went_past(op);
        v[d - 1] = truth(value) ? 1 : 0;
        return true;
    }
    return false;
}

// A goto at the end of a run; true when it leads back to this run's start.
FASTPATH_INLINE bool go_to(const Op *op, double *v, int d, int mirrored, Command *head) {
    write_back(v, d, mirrored);
    Command *jump_cmd = op->cmd;
    if (jump_cmd->type == cQGOTO) {
        current = landing(jump_cmd->target);
        // Back to the start of this run (a loop): no need to leave it.
        if (leads_to(current, head)) return true;
    } else {
        current = jump_cmd;
        jump(jump_cmd);
    }
    return false;
}

// Where a resolved break or continue that leaves switches goes on in the
// segment, or null (not one, or its target lies outside).
[[gnu::noinline]] inline const Op *leaving_switches_to(const Op *op, const Fused *fused, const Op *base) {
    Command *jump_cmd = op->cmd;
    if ((jump_cmd->type != cBREAK && jump_cmd->type != cCONTINUE) || !jump_cmd->target) return nullptr;
    int at = find_entry(fused->segment, jump_cmd->target->next);
    return at >= 0 ? base + at : nullptr;
}

// A goto inside a segment, resolved the first time it runs: from then on it
// jumps at once (wGO) or leaves the segment at once (wAT, as oOUT).
FASTPATH_INLINE Way resolve_jump(const Op *op, const Fused *fused, const Op *base, const void *const *labels, double *v,
                                 int d, int mirrored) {
    Command *jump_cmd = op->cmd;
    if (jump_cmd->type != cQGOTO) {
        if (const Op *to = leaving_switches_to(op, fused, base)) {
            // From now on it leaves the switches where it stands.
            Op *own = const_cast<Op *>(op);
            own->to = to;
            own->code = oLEAVESW;
            own->addr = labels[oLEAVESW];
            return wAT;
        }
        // Not resolved yet, or a break or continue that leaves a switch:
        // its own executor runs it.
        write_back(v, d, mirrored);
        current = jump_cmd->prev;
        return wRETURN;
    }
    Command *target = jump_cmd->target;
    if (target != op->cmd2) {
        int at = find_entry(fused->segment, target->next);
        Op *own = const_cast<Op *>(op);
        own->cmd2 = target;
        if (at < 0) {
            // From now on it leaves at once.
            own->code = oOUT;
            own->addr = labels[oOUT];
            return wAT;
        }
        // A resolved goto keeps its target: from now on it jumps at once,
        // past a resolved jump it lands on.
        own->to = base[at].code == oGO ? base[at].to : base + at;
        own->code = oGO;
        own->addr = labels[oGO];
    }
    return wGO;
}

}  // namespace fastpath
