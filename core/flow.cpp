// Jumps, gosub and subroutine calls, returns, parameters and return values,
// and compiling or executing subroutines by name at run time.
#include "flow.h"

#include <cstdlib>
#include <cstring>

#include "command_table.h"
#include "fastpath.h"

namespace {

// Search flags of search_label.
constexpr int FIND_SUB = 1, FIND_LINK = 2, FIND_LABEL = 4;

// Return addresses on the stack at most. Runaway recursion would otherwise
// grow the stack and the symbol lists until the machine runs out of memory.
constexpr long MAX_NESTING = 3000000;
long nesting = 0;

const char *jump_name(const Command *cmd) {
    if (cmd->data) return static_cast<const char *>(cmd->data);
    return cmd->name ? cmd->name : "";
}

// Pushes a return address holding `cmd`; false (and the run stops) when the
// nesting limit is reached.
bool push_return(Command *cmd, int type) {
    if (nesting >= MAX_NESTING) {
        errorf(ERROR, "too many nested subroutine calls or gosubs (more than %ld)", MAX_NESTING);
        return false;
    }
    ++nesting;
    StackEntry *entry = push();
    entry->type = type;
    entry->data = cmd;
    return true;
}

void swap_contents(StackEntry *a, StackEntry *b) {
    int type = a->type;
    void *data = a->data;
    double value = a->value;
    a->type = b->type;
    a->data = b->data;
    a->value = b->value;
    b->type = type;
    b->data = data;
    b->value = value;
}

const char *parameter_word(int type) {
    switch (type) {
        case stSTRING: return "string";
        case stNUMBER: return "number";
        case stSTRINGARRAYREF: return "string array";
        case stNUMBERARRAYREF: return "numeric array";
        case stFREE: return "nothing";
        default: return "something strange";
    }
}

const char *result_word(int kind) { return kind == 2 ? "a string" : "a number"; }

}  // namespace

Command *jump_landing(Command *destination) {
    Command *landing = destination;
    while (landing->next && landing->next != cmdhead && is_marker(landing->next->type)) landing = landing->next;
    return landing;
}

void reshufflestack(StackEntry *entry) {
    // Stack from the top: return address, last argument, ..., first argument,
    // free entry. Wanted: first argument, ..., last argument, free entry,
    // return address. Reversing the return address with the arguments and
    // then swapping it with the free entry gives exactly that.
    StackEntry *bottom = entry;
    while (bottom->next && bottom->next->type != stFREE) bottom = bottom->next;
    StackEntry *free_entry = bottom->next;
    if (!free_entry) return;  // no argument list: leave the address on top
    StackEntry *high = entry, *low = bottom;
    while (high != low) {
        swap_contents(high, low);
        high = high->next;
        if (high == low) break;
        low = low->prev;
    }
    swap_contents(bottom, free_entry);
}

int count_args(int skip_top) {
    StackEntry *entry = stackhead->next;
    if (skip_top && entry) entry = entry->next;
    int count = 0;
    bool numbers = true;
    for (; entry; entry = entry->next) {
        if (entry->type == stFREE) return numbers ? count : -count;
        if (entry->type == stROOT) break;
        if (entry->type != stNUMBER) numbers = false;
        ++count;
    }
    return -1;
}

void quick_call(Command *cmd) {
    if (nesting < MAX_NESTING)
        if (Command *last = enter_frame(cmd->target->next)) {
            push_return(cmd, stRETADDCALL);
            current = last;
            return;
        }
    if (push_return(cmd, stRETADDCALL)) {
        reshufflestack(stackhead->next);
        current = cmd->target;
    }
}

void quick_gosub(Command *cmd) {
    if (push_return(cmd, stRETADD)) current = cmd->target;
}

void jump(Command *cmd) {
    switch (cmd->type) {
        case cQGOTO: current = cmd->target; return;
        case cQGOSUB: quick_gosub(cmd); return;
        case cQCALL: quick_call(cmd); return;
        case cGOSUB:
            if (!push_return(cmd, stRETADD)) return;
            break;
        case cCALL:
            if (!push_return(cmd, stRETADDCALL)) return;
            reshufflestack(stackhead->next);
            break;
        default: break;
    }

    bool is_call = cmd->type == cCALL;
    const char *name = jump_name(cmd);
    Command *destination = search_label(name, FIND_SUB | FIND_LINK | FIND_LABEL);
    if (!destination && is_call) {
        // An exported library subroutine is reachable by its plain name.
        if (const char *dot = strchr(name, '.')) {
            char linked[300];
            if (snprintf(linked, sizeof linked, "main%s", dot) < static_cast<int>(sizeof linked))
                destination = search_label(linked, FIND_LINK);
        }
    }
    if (!destination) {
        bool private_label = strchr(name, '@') != nullptr;
        errorf(ERROR, "can't find %s '%s'%s", is_call ? "subroutine" : "label", strip(name),
               private_label ? " (not in this sub)" : "");
        return;
    }
    cmd->target = jump_landing(destination);
    switch (cmd->type) {
        case cGOTO: cmd->type = cQGOTO; break;
        case cGOSUB: cmd->type = cQGOSUB; break;
        case cCALL: cmd->type = cQCALL; break;
        default: break;
    }
    // A goto must stay within its switch statement (checked while `current`
    // is still the goto, so that the message names the goto's line).
    int from = cmd->switch_id, to = destination->switch_id;
    if (cmd->type == cQGOTO && from != to) {
        if (!from)
            error(ERROR, "cannot jump into switch-statement");
        else if (!to)
            error(ERROR, "cannot jump out of switch-statement");
        else
            error(ERROR, "cannot jump between switch statements");
        return;
    }
    current = cmd->target;
}

void myreturn(Command *cmd) {
    bool from_sub = cmd->type == cRET_FROM_FUN;
    StackEntry *top = stackhead->next;
    if (!top || top->type != (from_sub ? stRETADDCALL : stRETADD)) {
        error(ERROR, from_sub ? "RETURN from a subroutine without CALL" : "RETURN without GOSUB");
        return;
    }
    pop(stANY);
    --nesting;
    current = static_cast<Command *>(top->data);
}

bool names_subroutine(const char *name) { return name && search_label(name, FIND_SUB | FIND_LINK); }

bool call_with_numbers(Command *call, const double *values, int count) {
    if (nesting >= MAX_NESTING) return false;
    Command *last = enter_frame_numbers(call->target->next, values, count);
    if (!last) return false;
    // The return address, as push_return makes it (push in short when the
    // spare entry owns nothing).
    ++nesting;
    StackEntry *entry = stackhead;
    if (entry->prev && !entry->data)
        stackhead = entry->prev;
    else
        entry = push();
    entry->type = stRETADDCALL;
    entry->data = call;
    current = last;
    return true;
}

bool return_number(Command *clear, double value, int mirrored) {
    // The mirrored entries are numbers: the root lies below them.
    StackEntry *address = stackhead->next;
    for (int i = 0; i < mirrored; ++i) address = address->next;
    if (!address || address->type != stRETADDCALL || infolevel >= DEBUG) return false;
    forget_refs_quickly(clear);
    if (!leave_kept_numbers()) popsymlist();
    --nesting;
    current = static_cast<Command *>(address->data);
    address->type = stNUMBER;
    address->value = value;
    address->data = nullptr;
    stackhead = address->prev;
    return true;
}

bool leave_call(Command *clear, Command *retval) {
    StackEntry *value = stackhead->next;
    StackEntry *address = value->next;
    if (retval->count != retval->aux || !address || address->type != stRETADDCALL || infolevel >= DEBUG) return false;
    forget_refs_quickly(clear);
    if (!leave_kept_numbers()) popsymlist();
    --nesting;
    current = static_cast<Command *>(address->data);
    // The value takes the return address's place, as RETVAL and
    // RET_FROM_FUN would leave it.
    address->type = value->type;
    address->value = value->value;
    address->data = value->data;
    value->data = nullptr;
    stackhead = value;
    return true;
}

void require(Command *cmd) {
    StackEntry *top = stackhead->next;
    int supplied = top ? top->type : stROOT;
    int expected = cmd->count;
    if (supplied == expected) return;
    if (supplied == stFREE) {
        // Missing argument: the parameter gets a default.
        StackEntry *entry = push();
        entry->type = expected;
        entry->value = 0.0;
        if (expected == stSTRING) entry->data = my_strdup("");
        return;
    }
    errorf(ERROR, "invalid subroutine call: %s expected, %s supplied", parameter_word(expected),
           parameter_word(supplied));
}

void numparam(Command *cmd) {
    int count = count_args(0);
    local_symbol(cmd, syNUMBER)->value = std::abs(count);
}

void retval(Command *cmd) {
    int supplied = cmd->count, declared = cmd->aux;
    if (supplied != declared) {
        if (supplied)
            errorf(ERROR, "subroutine returns %s but should return %s", result_word(supplied), result_word(declared));
        else if (declared == 2)
            push_string("");
        else
            push_number(0.0);
    }
    if (infolevel >= DEBUG) {
        StackEntry *top = stackhead->next;
        if (top->type == stNUMBER)
            errorf(DEBUG, "subroutine returns number %g", top->value);
        else if (top->type == stSTRING)
            errorf(DEBUG, "subroutine returns string '%s'", top->data ? static_cast<char *>(top->data) : "");
        else
            errorf(DEBUG, "subroutine returns something strange (%d)", top->type);
    }
    swap();
}

void function_or_array(Command *cmd) {
    if (search_label(cmd->name, FIND_SUB | FIND_LINK)) {
        // The name stays in `name` as well: diagnostics of calls in progress show it.
        cmd->type = cCALL;
        cmd->data = my_strdup(cmd->name);
        if (infolevel >= DEBUG) error(DEBUG, "converting FUNCTION_OR_ARRAY to FUNCTION");
    } else {
        cmd->aux = cmd->type == cSTRINGFUNCTION_OR_ARRAY ? 2 : 0;
        cmd->type = cDOARRAY;
        cmd->count = -1;
        if (infolevel >= DEBUG) error(DEBUG, "converting FUNCTION_OR_ARRAY to ARRAY");
    }
}

void execute(Command *cmd) {
    StackEntry *free_entry = stackhead->next, *first = nullptr;
    while (free_entry && free_entry->type != stFREE && free_entry->type != stROOT) {
        first = free_entry;
        free_entry = free_entry->next;
    }
    if (!free_entry || free_entry->type != stFREE || !first || first->type != stSTRING) {
        error(ERROR, "need a string as a function name");
        return;
    }
    const char *name = first->data ? static_cast<const char *>(first->data) : "";
    size_t length = strlen(name);
    bool string_name = length && name[length - 1] == '$';
    if (cmd->type == cEXECUTE2 && !string_name) {
        errorf(ERROR, "expecting the name of a string function (not '%s')", name);
        return;
    }
    if (cmd->type == cEXECUTE && string_name) {
        errorf(ERROR, "expecting the name of a numeric function (not '%s')", name);
        return;
    }
    const char *prefix = cmd->data ? static_cast<const char *>(cmd->data) : "";
    size_t prefix_length = strlen(prefix);
    char *full = static_cast<char *>(my_malloc(prefix_length + length + 1));
    memcpy(full, prefix, prefix_length);
    memcpy(full + prefix_length, name, length + 1);
    // The name's entry becomes the free entry that ends the real arguments.
    my_free(first->data);
    first->data = nullptr;
    first->type = stFREE;
    Command *sub = search_label(full, FIND_SUB);
    if (!sub) {
        errorf(ERROR, "subroutine '%s' not defined", full);
        my_free(full);
        return;
    }
    my_free(full);
    if (!push_return(cmd, stRETADDCALL)) return;
    reshufflestack(stackhead->next);
    current = sub;
}

void compile(Command *cmd) {
    StackEntry *entry = pop(stSTRING);
    // The parser uses the stack for its labels: keep our own copy of the text.
    char *text = my_strdup(entry->data ? static_cast<const char *>(entry->data) : "");
    int saved_line = yylineno;
    yylineno = cmd->line;
    open_string(text);
    if (yyparse() && errorlevel > ERROR) error(ERROR, "Couldn't parse program");
    add_command(cEND, nullptr);
    yylineno = saved_line;
    my_free(text);
}
