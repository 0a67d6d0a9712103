// Built-in functions that only read a string variable given as their first
// argument (len(s$), mid$(s$, i, 1), instr(s$, "x") ...) get the variable's
// own text lent instead of a copy: scanning a long text character by
// character no longer copies the whole text for every character.
//
// The lending is decided before the run, on the commands of the call: the
// variable's push (PUSHSTRSYM) is marked, and so is the function, when every
// command between them is one that can neither fail, change a string nor run
// other code (pushes of numbers, texts and variables, +, -, * and negation).
// The entry of a lent text holds no data of its own (core/stack.cpp), so
// that nothing the stack does to it can release the variable's text. The
// trace shows the copies again: unlend_string_arguments, called when the
// trace is switched on during the run, takes the marks off.
#include <vector>

#include "builtins.h"
#include "command_table.h"

namespace {

std::vector<Command *> lending;  // the marked commands

// The functions that read their first argument and never change it.
bool reads_first_argument(int kind) {
    switch (kind) {
        case fLEN:
        case fASC:
        case fVAL:
        case fINSTR:
        case fINSTR3:
        case fRINSTR:
        case fRINSTR3:
        case fLEFT:
        case fRIGHT:
        case fMID:
        case fMID2: return true;
        default: return false;
    }
}

// Values a command pops and pushes, for the commands allowed between the
// variable's push and the function; false for any other.
bool harmless(const Command *cmd, int &pops, int &pushes) {
    switch (cmd->type) {
        case cPUSHDBL:
        case cPUSHDBLSYM:
        case cPUSHSTR:
        case cPUSHSTRSYM: pops = 0, pushes = 1; return true;
        case cDBLADD:
        case cDBLMIN:
        case cDBLMUL: pops = 2, pushes = 1; return true;
        case cNEGATE: pops = 1, pushes = 1; return true;
        default: return false;
    }
}

// The push of the function's first argument when it is a string variable
// with only harmless commands after it, else null.
Command *lendable_push(Command *function) {
    int wanted = function_arg_count(function->count);  // values still to be found, going back
    int steps = 0;
    for (Command *cmd = function->prev; cmd && cmd != cmdroot && steps < 32; cmd = cmd->prev, ++steps) {
        if (wanted == 1 && cmd->type == cPUSHSTRSYM) return cmd->aux == 0 && cmd->name ? cmd : nullptr;
        int pops, pushes;
        if (!harmless(cmd, pops, pushes) || pushes > wanted) return nullptr;
        wanted += pops - pushes;
        if (wanted < 1) return nullptr;
    }
    return nullptr;
}

}  // namespace

void lend_string_arguments() {
    for (Command *cmd = cmdroot; cmd && cmd != cmdhead; cmd = cmd->next) {
        if (cmd->type != cFUNCTION || cmd->aux != 0 || !reads_first_argument(cmd->count)) continue;
        if (Command *push = lendable_push(cmd)) {
            push->aux = LEND_TEXT;
            cmd->aux = LEND_TEXT;
            lending.push_back(push);
            lending.push_back(cmd);
        }
    }
}

void unlend_string_arguments() {
    for (Command *cmd : lending) cmd->aux = 0;
    lending.clear();
}
