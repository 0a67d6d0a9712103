// The optimiser's view of the run loop: fused commands and the cached
// storage helpers they share with the plain executors.
#pragma once

#include "orv.h"

// Internal command type of a fused run. It lies above the real command types
// and never shows in a trace: the optimiser only runs, and fused commands
// only execute, while the trace is off (`unfuse_all` undoes the fusion when
// the trace is switched on at run time).
constexpr int cFUSED = COMMAND_TYPES;

// Rewrites runs of plain numeric commands of the program into fused commands.
void optimize_program();
// Executes a fused command; leaves `current` on the last command it stood for.
void run_fused(Command *cmd);
// Gives every fused command its own type and operand back.
void unfuse_all();
extern int fused_count;

// Storage of the numeric variable of a PUSHDBLSYM or POPDBLSYM command,
// resolved once (core/symbol.cpp) and kept until CLEARREFS forgets it.
double *resolve_number(Command *cmd);
// get_sym for the name of a command, without hashing the name each time.
Symbol *get_sym_of(Command *cmd, int type, int mode);
inline double *number_slot(Command *cmd) {
    double *slot = static_cast<double *>(cmd->symbol);
    return slot ? slot : resolve_number(cmd);
}

// Storage of the string variable of a PUSHSTRSYM or POPSTRSYM command.
char **resolve_string(Command *cmd);
inline char **string_slot(Command *cmd) {
    char **slot = static_cast<char **>(cmd->symbol);
    return slot ? slot : resolve_string(cmd);
}
