// Relational operators on numbers and strings, and/or/not, and the short
// cut of and/or that skips the right operand.
#include <cstring>

#include "builtins.h"

void dblrelop(Command *cmd) {
    double right = pop(stNUMBER)->value;
    double left = pop(stNUMBER)->value;
    bool holds;
    switch (cmd->type) {
        case cLT: holds = left < right; break;
        case cGT: holds = left > right; break;
        case cLE: holds = left <= right; break;
        case cGE: holds = left >= right; break;
        case cEQ: holds = left == right; break;
        case cNE: holds = left != right; break;
        default: holds = false; break;
    }
    push_number(holds ? 1 : 0);
}

void strrelop(Command *cmd) {
    const char *right = entry_text(pop(stSTRING));
    const char *left = entry_text(pop(stSTRING));
    int order = strcmp(left, right);
    bool holds;
    switch (cmd->type) {
        case cSTREQ: holds = order == 0; break;
        case cSTRNE: holds = order != 0; break;
        case cSTRLT: holds = order < 0; break;
        case cSTRLE: holds = order <= 0; break;
        case cSTRGT: holds = order > 0; break;
        case cSTRGE: holds = order >= 0; break;
        default: holds = false; break;
    }
    push_number(holds ? 1 : 0);
}

void boole(Command *cmd) {
    if (cmd->type == cNOT) {
        double value = pop(stNUMBER)->value;
        push_number(to_int(value) == 0 ? 1 : 0);
        return;
    }
    bool right = to_int(pop(stNUMBER)->value) != 0;
    bool left = to_int(pop(stNUMBER)->value) != 0;
    push_number((cmd->type == cAND ? (left && right) : (left || right)) ? 1 : 0);
}

void logical_shortcut(Command *cmd) {
    StackEntry *top = stackhead->next;
    double value = top && top->type == stNUMBER ? top->value : 0;
    bool taken = cmd->type == cORSHORT ? value != 0 : value == 0;
    if (taken) {
        if (infolevel >= DEBUG) error(DEBUG, "logical shortcut taken");
        push_number(value);
    } else {
        current = current->next;
    }
}
