// Calls in the evaluator: a command run by its own executor in the middle
// of a run, calls of subroutines with numeric arguments, and their returns.
#pragma once

#include "fused_values.h"

namespace fastpath {

// oCALL: the command runs as itself on the real stack; false when the run
// has to stop (an error, or what it left is not all numbers).
FASTPATH_INLINE bool call_command(Fused *fused, const Op *op, double *v, int &d, int &mirrored) {
    write_back(v, d, mirrored);
    current = op->cmd;
    execute_original(fused, op->cmd);
    d += op->pushes - op->pops;
    mirrored = d;
    return endreason == erNONE && read_top(v, d);
}

// oUCALL: a call of a subroutine with the arguments on top; true when the
// subroutine's first run may go on here.
FASTPATH_INLINE bool call_subroutine(const Op *op, double *v, int d, int mirrored) {
    Command *cmd = op->cmd;
    int args = op->kind, first = d - args;
    current = cmd;
    // The values below the argument list go back to the stack.
    write_back(v, op->mode ? first : first - 1, mirrored);
    if (cmd->type == cQCALL && call_with_numbers(cmd, v + first, args)) return true;
    push()->type = stFREE;
    for (int i = first; i < d; ++i) push_number(v[i]);
    if (cmd->type == cQCALL)
        jump(cmd);
    else
        current = cmd->prev;  // the command runs as itself
    return false;
}

// oRETURN: the return of a number; true when the run after the call may go
// on here.
FASTPATH_INLINE bool return_value(const Op *op, double *v, int d, int mirrored) {
    if (d == 1 && return_number(op->cmd, v[0], mirrored)) return true;
    // The plain way out.
    write_back(v, d, mirrored);
    current = op->cmd->prev;
    return false;
}

}  // namespace fastpath
