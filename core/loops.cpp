// Structured flow at run time: decisions, on-goto lists, for loops, switch
// statements, and break/continue, which find their landing place once by
// walking the marker commands and then become quick gotos.
#include <climits>
#include <cmath>
#include <cstring>

#include "arithmetic.h"
#include "flow.h"
#include "maths.h"

namespace {

// Set by startfor for the increment that directly follows it, so that the
// first pass of a loop sees exactly its start value: start - step + step is
// not always start in floating point.
bool first_increment = false;
double first_value = 0.0;

int switch_delta(const Command *mark) { return (mark->aux & 15) - 2; }
int loop_delta(const Command *mark) { return ((mark->aux >> 4) & 15) - 2; }

bool owns_data(int type) { return type == stGOTO || type == stSTRING || type == stLABEL || type == stSWITCH_STRING; }

// Drops what a removed entry owns: a string's block stays with the node as
// its spare, for the next string pushed there.
static void release_switch_entry(StackEntry *entry) {
    if (entry->type == stSTRING && entry->data)
        string_entry_to_number(entry, 0.0);
    else if (entry->data && owns_data(entry->type))
        my_free(entry->data);
}

// Removes stack entries below the `keep` top ones: down to and including the
// nearest switch mark, or with `to_return` down to (not including) the
// nearest return address of a gosub or a subroutine call. Stops at the root.
void remove_switch_entries(int keep, bool to_return) {
    if (keep == 0 && !to_return) {
        // The usual end of a switch: nothing moves, the entries are dropped.
        StackEntry *entry = stackhead->next;
        if (!entry) return;
        while (entry->type != stROOT) {
            bool mark = entry->type == stSWITCH_MARK;
            release_switch_entry(entry);
            entry->data = nullptr;
            entry->type = stFREE;
            if (mark) {
                stackhead = entry;
                return;
            }
            entry = entry->next;
        }
        stackhead = entry->prev;
        return;
    }
    StackEntry *old_head = stackhead;
    StackEntry *first = stackhead->next;
    int kept = 0;
    while (kept < keep && first && first->type != stROOT) {
        first = first->next;
        ++kept;
    }
    if (!first) return;
    StackEntry *end = first;
    while (end->type != stROOT) {
        if (to_return) {
            if (end->type == stRETADD || end->type == stRETADDCALL) break;
        } else if (end->type == stSWITCH_MARK) {
            end = end->next;
            break;
        }
        end = end->next;
    }
    if (end == first) return;
    for (StackEntry *entry = first; entry != end; entry = entry->next) {
        release_switch_entry(entry);
        entry->data = nullptr;
        entry->type = stFREE;
    }
    // Move the kept entries down onto the removed ones, lowest first.
    StackEntry *target = end->prev, *source = first->prev;
    for (int i = 0; i < kept; ++i) {
        target->type = source->type;
        target->data = source->data;
        target->value = source->value;
        target = target->prev;
        source = source->prev;
    }
    // Nodes above the new top are spare; their old contents were released or moved.
    for (StackEntry *entry = target; entry != old_head; entry = entry->prev) {
        entry->type = stFREE;
        entry->data = nullptr;
    }
    stackhead = target;
}

// Removes the entries of `count` switch statements that a break or continue
// leaves. Entries of a caller (below a return address) are never touched,
// however the switch was entered.
void leave_switches(int count) {
    for (int i = 0; i < count; ++i) {
        StackEntry *entry = stackhead->next;
        while (entry && entry->type != stSWITCH_MARK && entry->type != stRETADD && entry->type != stRETADDCALL &&
               entry->type != stROOT)
            entry = entry->next;
        if (!entry || entry->type != stSWITCH_MARK) return;
        remove_switch_entries(0, false);
    }
}

int levels_of(const Command *cmd) { return cmd->count > 0 ? cmd->count : 1; }

}  // namespace

void decide(Command *) {
    if (pop(stNUMBER)->value != 0.0) current = current->next;
}

namespace {

// The destinations of an on-goto or on-gosub list: its gotos (or gosubs),
// each but the last followed by a FINDNOP, up to the list's NOP. Found once
// and kept in the SKIPPER's operand.
struct Choices {
    int count;
    Command *at[1];
};

[[gnu::noinline]] const Choices *find_choices(Command *cmd) {
    int count = 1;
    for (Command *choice = cmd->next;; ++count) {
        Command *next_pair = choice->next ? choice->next->next : nullptr;
        if (!next_pair || next_pair == cmdhead || next_pair->type == cNOP || choice->next->type != cFINDNOP) break;
        choice = next_pair;
    }
    Choices *choices = static_cast<Choices *>(my_malloc(sizeof(Choices) + sizeof(Command *) * (count - 1)));
    choices->count = count;
    Command *choice = cmd->next;
    for (int i = 0; i < count; ++i, choice = i < count ? choice->next->next : choice) choices->at[i] = choice;
    cmd->data = choices;
    return choices;
}

inline const Choices *choices_of(Command *cmd) {
    return cmd->data ? static_cast<const Choices *>(cmd->data) : find_choices(cmd);
}

[[gnu::noinline]] Command *find_nop(Command *cmd) {
    Command *at = cmd;
    while (at->next && at->next != cmdhead && at->type != cNOP) at = at->next;
    return cmd->target = at;
}

}  // namespace

[[gnu::noinline]] Command *on_choice(Command *skipper, double value) {
    const Choices *choices = choices_of(skipper);
    // Values below 2 (and NaN) choose the first destination, values beyond
    // the list the last; the whole part of any other picks its place.
    if (!(value >= 2.0)) return choices->at[0];
    if (value >= choices->count) return choices->at[choices->count - 1];
    return choices->at[static_cast<int>(value) - 1];
}

void take_choice(Command *skipper, double value) {
    // The goto or gosub chosen is taken at once.
    Command *choice = on_choice(skipper, value);
    int type = choice->type;
    if (type == cQGOTO || type == cGOTO || type == cQGOSUB || type == cGOSUB) {
        current = choice;
        jump(choice);
    } else {
        current = choice->prev;
    }
}

[[gnu::noinline]] void skipper(Command *cmd) {
    double value = pop(stNUMBER)->value;
    current = on_choice(cmd, value);
}

// After a gosub of the list has returned: on after the list.
[[gnu::noinline]] void findnop(Command *cmd) { current = cmd->target ? cmd->target : find_nop(cmd); }

// The first pass of a for loop is marked by an entry that resetskiponce
// pushes below the start, limit and step values, not by a flag in the
// command: a subroutine called from those expressions may run the same for
// statement (recursion) and would clear a shared flag before this pass
// reached it.
void skiponce(Command *) {
    StackEntry *step = stackhead->next;
    StackEntry *mark = step && step->next && step->next->next ? step->next->next->next : nullptr;
    if (!mark || mark->type != stFOR_FIRST_PASS) return;
    // Drop the mark: the three values move down by one entry.
    for (StackEntry *entry = mark; entry != step; entry = entry->prev) {
        entry->type = entry->prev->type;
        entry->data = entry->prev->data;
        entry->value = entry->prev->value;
    }
    step->type = stFREE;
    step->data = nullptr;
    stackhead = step;
    current = current->next;
}

void resetskiponce(Command *) {
    StackEntry *mark = push();
    mark->type = stFOR_FIRST_PASS;
    mark->value = 0.0;
}

void startfor(Command *) {
    StackEntry *step = stackhead->next;
    StackEntry *start = step->next->next;
    first_value = start->value;
    first_increment = true;
    push_number(start->value - step->value);
}

void forincrement(Command *) {
    StackEntry *top = stackhead->next;
    if (first_increment) {
        first_increment = false;
        top->value = first_value;
        return;
    }
    top->value += top->next->value;
}

void forcheck(Command *) {
    double value = pop(stNUMBER)->value;
    double step = pop(stNUMBER)->value;
    double limit = pop(stNUMBER)->value;
    StackEntry *start = stackhead->next;
    double from = start->value;
    start->type = stNUMBER;
    start->value = within(from, limit, step, value) ? 1.0 : 0.0;
}

void push_switch_mark(Command *) {
    StackEntry *entry = push();
    entry->type = stSWITCH_MARK;
    entry->value = 0.0;
}

void switch_compare(Command *) {
    StackEntry *value = pop(stANY);
    StackEntry *selector = stackhead->next;
    int result = 0;
    if ((selector->type == stSTRING || selector->type == stSWITCH_STRING) && value->type == stSTRING) {
        if (selector->type == stSWITCH_STRING)
            result = 1;
        else
            result = strcmp(selector->data ? static_cast<char *>(selector->data) : "",
                            value->data ? static_cast<char *>(value->data) : "") == 0;
    } else if ((selector->type == stNUMBER || selector->type == stSWITCH_NUMBER) && value->type == stNUMBER) {
        result = selector->type == stSWITCH_NUMBER ? 1 : selector->value == value->value;
    } else {
        error(ERROR, "Cannot mix strings and numbers in a single switch statement");
    }
    push_number(result);
}

void next_case(Command *) {
    StackEntry *top = stackhead->next;
    top->type = (top->type == stSTRING || top->type == stSWITCH_STRING) ? stSWITCH_STRING : stSWITCH_NUMBER;
}

void clean_switch_mark(Command *cmd) { remove_switch_entries(cmd->count, cmd->aux != 0); }

void leave_crossed_switches(const Command *jump_cmd) { leave_switches(jump_cmd->aux); }

void mybreak(Command *cmd) {
    if (cmd->target) {
        // Resolved before; it stayed slow because it leaves switch statements.
        leave_switches(cmd->aux);
        current = cmd->target;
        return;
    }
    int loops = cmd->type == cBREAK ? levels_of(cmd) : 0;
    int switches = 0;
    // Nesting relative to the break: a closing marker below the lowest level
    // seen so far ends an enclosing construct; if that is a switch whose
    // clean-up we pass, its entries must go from the stack.
    int depth = 0, lowest = 0, crossed = 0;
    bool enclosing_end = false;
    Command *here = cmd->next;
    for (; here && here != cmdhead; here = here->next) {
        if (here->type == cBREAK_MARK) {
            int sd = switch_delta(here), ld = loop_delta(here);
            if (loops == 0) switches += sd;
            loops += ld;
            if (infolevel >= DEBUG)
                errorf(DEBUG, "searching break-mark: diff(%d,%d), total(%d,%d)", sd, ld, switches, loops);
            depth += ld;
            enclosing_end = depth < lowest;
            if (enclosing_end) lowest = depth;
        } else if (here->type == cBREAK_HERE) {
            if (loops == 0 && switches == 0) break;
        } else if (here->type == cCLEAN_SWITCH_MARK && enclosing_end && !here->aux) {
            ++crossed;
            enclosing_end = false;
        } else {
            enclosing_end = false;
        }
    }
    if (!here || here == cmdhead) error(FATAL, "break has left program");
    cmd->target = here = jump_landing(here);
    if (crossed) {
        cmd->aux = crossed;
    } else {
        cmd->type = cQGOTO;
        if (infolevel >= DEBUG) error(DEBUG, "converting cBREAK to cQGOTO");
    }
    leave_switches(crossed);
    current = here;
}

void mycontinue(Command *cmd) {
    if (cmd->target) {
        leave_switches(cmd->aux);
        current = cmd->target;
        return;
    }
    int count = -levels_of(cmd);
    // An opening marker above the highest level seen so far starts an
    // enclosing construct. An enclosing switch does not count as a loop for
    // continue, and its entries must go from the stack.
    int depth = 0, highest = 0, crossed = 0;
    Command *here = cmd->prev;
    for (; here; here = here->prev) {
        if (here->type == cBREAK_MARK) {
            int ld = loop_delta(here);
            count += ld;
            depth += ld;
            if (depth > highest) {
                highest = depth;
                if (here->next && here->next->type == cCONTINUE_CORRECTION) {
                    --count;
                    ++crossed;
                }
            }
        } else if (here->type == cCONTINUE_HERE && count == 0) {
            break;
        }
    }
    if (!here) error(FATAL, "continue has left program");
    cmd->target = here = jump_landing(here);
    if (crossed) {
        cmd->aux = crossed;
    } else {
        cmd->type = cQGOTO;
        if (infolevel >= DEBUG) error(DEBUG, "converting cCONTINUE to cQGOTO");
    }
    leave_switches(crossed);
    current = here;
}
