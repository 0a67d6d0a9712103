// What the run loop, the fast path and the jump walks know of each command
// type and function kind, generated from the rows of core/commands.def and
// core/functions.def (the tables hold one entry per row, so they cannot
// drift from the enums).
#pragma once

#include "orv.h"

// Flags of a command type; what each means is told in core/commands.def.
enum CommandFlag : unsigned char {
    cfMARKER = 1,
    cfSTAYS = 2,
    cfRUN = 4,
    cfENDS = 8,
    cfSEQUENCE = 16,
    cfLEADS = 32,
    cfGUI = 64,
};
// A stack effect that the command's operands or the stack decide.
constexpr int VARIES = -1;

struct CommandTraits {
    unsigned char flags;
    signed char pops, pushes;
};

inline constexpr CommandTraits command_traits[] = {
#define COMMAND(type, trace, run, pops, pushes, flags) {flags, pops, pushes},
#include "commands.def"
#undef COMMAND
};
static_assert(sizeof command_traits / sizeof *command_traits == cFUSED + 1, "one entry per command type");

inline bool command_has(int type, unsigned flag) { return command_traits[type].flags & flag; }
// Commands that do nothing when run.
inline bool is_marker(int type) { return command_has(type, cfMARKER); }
inline bool is_gui_command(int type) { return command_has(type, cfGUI); }

// The GUI rows are one block, so the GUI engineers' table can stand apart.
constexpr bool gui_rows_contiguous() {
    int first = -1, last = -1, count = 0;
    for (int type = 0; type <= cFUSED; ++type)
        if (command_traits[type].flags & cfGUI) {
            if (first < 0) first = type;
            last = type;
            ++count;
        }
    return count > 0 && count == last - first + 1;
}
static_assert(gui_rows_contiguous(), "the GUI command rows are one block");

// Flags of a function kind; what each means is told in core/functions.def.
enum FunctionFlag : unsigned char {
    fkPURE = 1,
    fkGUI = 2,
};

struct FunctionTraits {
    unsigned char arguments;
    unsigned char flags;
};

inline constexpr FunctionTraits function_traits[] = {
#define FUNCTION(kind, arguments, flags) {arguments, flags},
#include "functions.def"
#undef FUNCTION
};
static_assert(sizeof function_traits / sizeof *function_traits == FUNCTION_KINDS, "one entry per function kind");

inline bool function_has(int kind, unsigned flag) {
    return static_cast<unsigned>(kind) < FUNCTION_KINDS && (function_traits[kind].flags & flag);
}
