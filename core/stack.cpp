// The value stack: every value moves through it, and at compile time it pairs
// the labels of control structures. Nodes are kept and reused, never freed.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "arithmetic.h"
#include "orv.h"

StackEntry *stackroot = nullptr;
StackEntry *stackhead = nullptr;
int labelcount = 0;

namespace {

// A reference to a whole array lends its name: the command's kept name,
// which lives as long as the program.
bool owns_text(int type) { return type == stSTRING || type == stLABEL || type == stGOTO; }

// Out of line: the stack grows rarely, and push is inlined in many places.
__attribute__((noinline)) StackEntry *new_node() {
    StackEntry *node = static_cast<StackEntry *>(my_malloc(sizeof(StackEntry)));
    node->type = stFREE;
    node->prev = node->next = nullptr;
    node->data = nullptr;
    node->value = 0.0;
    node->spare = nullptr;
    node->spare_room = 0;
    node->measured = nullptr;
    node->length = 0;
    return node;
}

// Texts up to this size are kept as spare blocks; larger ones are freed, so
// that the stack never holds much memory it does not use.
constexpr size_t SPARE_LIMIT = 4096;

// Keeps text as the node's spare block, or frees it.
inline void keep_spare(StackEntry *node, char *text) {
    if (!node->spare) {
        size_t room = my_block_room(text);
        if (room <= SPARE_LIMIT) {
            node->spare = text;
            node->spare_room = room;
            return;
        }
    }
    my_free(text);
}

char *new_label_name() {
    char *name = static_cast<char *>(my_malloc(20));
    snprintf(name, 20, "***%d", labelcount++);
    return name;
}

// Out of line: push is inlined into the numeric executors, which never get here.
__attribute__((noinline)) void release_data(StackEntry *node) {
    if (node->type == stSTRING)
        keep_spare(node, static_cast<char *>(node->data));
    else if (owns_text(node->type))
        my_free(node->data);
    node->data = nullptr;
}

}  // namespace

void init_stack() {
    stackroot = new_node();
    stackhead = stackroot;
    push()->type = stROOT;
}

const char *stack_type_name(int type) {
    static char other[30];
    switch (type) {
        case stGOTO: return "a goto";
        case stSTRING: return "a string";
        case stSTRINGARRAYREF: return "a reference to a string array";
        case stNUMBER: return "a number";
        case stNUMBERARRAYREF: return "a reference to a numeric array";
        case stLABEL: return "a label";
        case stRETADD: return "a return address for gosub";
        case stRETADDCALL: return "a return address for a subroutine";
        case stFREE: return "nothing";
        case stROOT: return "the root of the stack";
        case stANY: return "anything";
        case stSTRING_OR_NUMBER: return "a string or a number";
        case stSTRING_OR_NUMBER_ARRAYREF: return "reference to a string or an array";
        case stSWITCH_STRING: return "string for switch";
        case stSWITCH_NUMBER: return "number for switch";
        default: snprintf(other, sizeof other, "type %d", type); return other;
    }
}

StackEntry *push() {
    StackEntry *node = stackhead;
    if (node->data) release_data(node);
    node->measured = nullptr;
    if (!node->prev) {
        StackEntry *spare = new_node();
        spare->next = node;
        node->prev = spare;
    }
    stackhead = node->prev;
    return node;
}

namespace {

// pop's other cases: the loose expectations, then a mismatch, reported with
// a substitute of the expected type. Out of line, which keeps pop short.
__attribute__((noinline)) StackEntry *pop_other(StackEntry *entry, int expected) {
    int type = entry->type;
    if ((expected == stSTRING_OR_NUMBER && (type == stSTRING || type == stNUMBER)) ||
        (expected == stSTRING_OR_NUMBER_ARRAYREF && (type == stSTRINGARRAYREF || type == stNUMBERARRAYREF)))
        return entry;
    char message[200];
    snprintf(message, sizeof message, "expected %s but found %s", stack_type_name(expected), stack_type_name(type));
    if (expected == stNUMBER || expected == stSTRING || expected == stSTRING_OR_NUMBER) {
        StackEntry *substitute = push();
        if (expected == stNUMBER) {
            substitute->type = stNUMBER;
            substitute->value = 0.0;
        } else {
            substitute->type = stSTRING;
            substitute->data = my_strdup("");
        }
        pop(stANY);
        error(ERROR, message);
        return substitute;
    }
    error(FATAL, message);
    return entry;
}

}  // namespace

// Out of line, as it was before its report moved out: inlined into the
// evaluator of fused runs it would crowd out what that inlines.
__attribute__((noinline)) StackEntry *pop(int expected) {
    if (stackhead == stackroot) error(FATAL, "Popped too much.");
    stackhead = stackhead->next;
    StackEntry *entry = stackhead;
    if (entry->type == expected || expected == stANY) return entry;
    return pop_other(entry, expected);
}

void swap() {
    StackEntry *top = stackhead->next;
    if (!top || !top->next) {
        error(ERROR, "Nothing to swap on stack !");
        return;
    }
    StackEntry *below = top->next;
    // Exchange the contents rather than relinking: the nodes stay in place.
    StackEntry saved = *top;
    top->type = below->type;
    top->data = below->data;
    top->value = below->value;
    below->type = saved.type;
    below->data = saved.data;
    below->value = saved.value;
}

void duplicate() {
    double value = stackhead->next->value;
    push_number(value);
}

void push_number(double value) {
    StackEntry *entry = push();
    entry->type = stNUMBER;
    entry->value = value;
}

void push_string_n(const char *text, size_t length) {
    StackEntry *entry = push();
    entry->type = stSTRING;
    char *copy;
    if (entry->spare && length < entry->spare_room) {
        copy = entry->spare;
        entry->spare = nullptr;
    } else {
        copy = static_cast<char *>(my_malloc(length + 1));
    }
    if (length) memcpy(copy, text, length);
    copy[length] = '\0';
    entry->data = copy;
    entry->measured = copy;
    entry->length = length;
}

void push_string(const char *text) { push_string_n(text ? text : "", text ? strlen(text) : 0); }

// Out of line, so that the copying pushes around it stay as short as they were.
__attribute__((noinline)) void push_lent_string(const char *text) {
    StackEntry *entry = push();
    entry->type = stSTRING;
    entry->data = nullptr;  // nothing for the stack to release
    entry->measured = text;
    entry->length = LENT_LENGTH;
}

const char *lent_string(const StackEntry *entry) {
    return !entry->data && entry->length == LENT_LENGTH ? static_cast<const char *>(entry->measured) : nullptr;
}

void drop_text(char *text) {
    if (text) keep_spare(stackhead, text);
}

void string_entry_to_number(StackEntry *entry, double value) {
    if (entry->type == stSTRING && entry->data) keep_spare(entry, static_cast<char *>(entry->data));
    entry->data = nullptr;
    entry->type = stNUMBER;
    entry->value = value;
}

void push_string_owned(char *text) {
    StackEntry *entry = push();
    entry->type = stSTRING;
    entry->data = text;
}

void push_string_owned_n(char *text, size_t length) {
    StackEntry *entry = push();
    entry->type = stSTRING;
    entry->data = text;
    entry->measured = text;
    entry->length = length;
}

void pushdbl(Command *cmd) { push_number(*static_cast<double *>(cmd->data)); }

void pushstr(Command *cmd) { push_string(static_cast<const char *>(cmd->data)); }

void negate() {
    StackEntry *top = stackhead->next;
    top->value = -top->value;
}

double quotient_by_zero() {
    if (infolevel >= NOTE) errorf(NOTE, "Division by zero, set to %g", DBL_MAX);
    return DBL_MAX;
}

void dblbin(Command *cmd) {
    double right = pop(stNUMBER)->value;
    double left = pop(stNUMBER)->value;
    double result = 0.0;
    switch (cmd->type) {
        case cDBLADD: result = left + right; break;
        case cDBLMIN: result = left - right; break;
        case cDBLMUL: result = left * right; break;
        case cDBLDIV: result = quotient(left, right); break;
        case cDBLPOW:
            if (!real_power(left, right)) {
                error(ERROR, "result is not a real number");
                push();  // the entry is left as it was
                return;
            }
            result = power(left, right);
            break;
        default: break;
    }
    push_number(result);
}

Command *create_pushdbl(double value) {
    Command *cmd = add_command(cPUSHDBL, nullptr);
    double *number = static_cast<double *>(my_permanent(sizeof(double)));
    *number = value;
    cmd->data = number;
    return cmd;
}

Command *create_pushstr(const char *text) {
    Command *cmd = add_command(cPUSHSTR, nullptr);
    cmd->data = my_strdup(text);
    return cmd;
}

Command *create_dblbin(char op) {
    int type;
    switch (op) {
        case '+': type = cDBLADD; break;
        case '-': type = cDBLMIN; break;
        case '*': type = cDBLMUL; break;
        case '/': type = cDBLDIV; break;
        case '^': type = cDBLPOW; break;
        default: return nullptr;
    }
    return add_command(type, nullptr);
}

void pushlabel() {
    char *name = new_label_name();
    create_goto(name);
    StackEntry *entry = push();
    entry->type = stLABEL;
    entry->data = name;
}

void poplabel() {
    StackEntry *entry = pop(stLABEL);
    create_label(static_cast<char *>(entry->data), cLABEL);
}

void pushgoto() {
    char *name = new_label_name();
    create_label(name, cLABEL);
    StackEntry *entry = push();
    entry->type = stGOTO;
    entry->data = name;
}

void popgoto() {
    StackEntry *entry = pop(stGOTO);
    create_goto(static_cast<char *>(entry->data));
}

void storelabel() {
    StackEntry *entry = push();
    entry->type = stLABEL;
    entry->data = new_label_name();
}

void matchgoto() { create_goto(static_cast<char *>(stackhead->next->data)); }

void pushname(const char *name) { push_string(name); }
