// Helpers shared by the jump and structured-flow executors.
#pragma once

#include "orv.h"

// Where a resolved jump to `destination` continues from: marker commands
// right after it have nothing to do, so the run loop may start after them.
Command *jump_landing(Command *destination);
// The destination of an on-goto or on-gosub list (its SKIPPER) for a value.
Command *on_choice(Command *skipper, double value);
// Goes to that destination as the run loop would, leaving `current` where
// the run loop goes on after it (out of line: the fused evaluator calls it).
[[gnu::noinline]] void take_choice(Command *skipper, double value);
// What a resolved break or continue that leaves switch statements does
// before it goes to its target: their entries leave the stack.
void leave_crossed_switches(const Command *jump_cmd);
