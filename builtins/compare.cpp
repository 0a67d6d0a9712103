// Relational operators on numbers and strings, and/or/not, and the short
// cut of and/or that skips the right operand.
#include <cstring>

#include "builtins.h"

// Takes the two numbers on top of the stack and returns where the result
// goes: in place of the lower one when both are numbers, else (after pop has
// reported the mismatch) in a fresh entry.
inline double *two_numbers(double &left, double &right) {
    StackEntry *top = stackhead->next;
    StackEntry *below = top ? top->next : nullptr;
    if (below && top->type == stNUMBER && below->type == stNUMBER) {
        right = top->value;
        left = below->value;
        stackhead = top;
        return &below->value;
    }
    right = pop(stNUMBER)->value;
    left = pop(stNUMBER)->value;
    push_number(0);
    return &stackhead->next->value;
}

void dblrelop(Command *cmd) {
    double left, right;
    double *result = two_numbers(left, right);
    int relation;
    switch (cmd->type) {
        case cLT: relation = rLT; break;
        case cGT: relation = rGT; break;
        case cLE: relation = rLE; break;
        case cGE: relation = rGE; break;
        case cEQ: relation = rEQ; break;
        default: relation = rNE; break;
    }
    *result = relation_holds(relation, left, right) ? 1 : 0;
}

void strrelop(Command *cmd) {
    StackEntry *top = stackhead->next;
    StackEntry *below = top ? top->next : nullptr;
    StackEntry *result = nullptr;
    int order;
    if (below && top->type == stSTRING && below->type == stSTRING) {
        // Compared where they lie; the lower entry takes the result. Texts
        // of different lengths are not equal, whatever their bytes.
        bool equality = cmd->type == cSTREQ || cmd->type == cSTRNE;
        bool measured = below->data && top->data && below->measured == below->data && top->measured == top->data;
        if (equality && measured && below->length != top->length)
            order = 1;
        else
            order = strcmp(entry_text(below), entry_text(top));
        stackhead = top;
        result = below;
    } else {
        const char *right = entry_text(pop(stSTRING));
        const char *left = entry_text(pop(stSTRING));
        order = strcmp(left, right);
    }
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
    if (result)
        string_entry_to_number(result, holds ? 1 : 0);
    else
        push_number(holds ? 1 : 0);
}

void boole(Command *cmd) {
    if (cmd->type == cNOT) {
        StackEntry *top = stackhead->next;
        if (top && top->type == stNUMBER) {
            top->value = truth(top->value) ? 0 : 1;
            return;
        }
        double value = pop(stNUMBER)->value;
        push_number(truth(value) ? 0 : 1);
        return;
    }
    double left, right;
    double *result = two_numbers(left, right);
    bool a = truth(left), b = truth(right);
    *result = (cmd->type == cAND ? (a && b) : (a || b)) ? 1 : 0;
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
