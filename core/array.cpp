// Arrays of numbers and strings with up to 10 dimensions: dim and
// re-dimensioning, element access, whole arrays passed by reference, and the
// size queries.
#include <climits>
#include <cmath>
#include <cstring>

#include "fastpath.h"
#include "maths.h"
#include "orv.h"

namespace {

// Elements an array may hold at most; keeps every offset within a long and
// every allocation size representable.
constexpr long MAX_ELEMENTS = INT_MAX;

// An index, bound or dimension as an int: truncated toward zero, clamping
// what does not fit; NaN gives INT_MIN, which no array accepts, so that it is
// reported as out of range instead of standing for 0.
int index_int(double value) {
    if (std::isnan(value)) return INT_MIN;
    value = maths::trunc(value);
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}

long element_count(const Array *array) {
    if (array->dimensions <= 0) return 0;
    long total = 1;
    for (int i = 0; i < array->dimensions; ++i) total *= array->bounds[i];
    return total;
}

// Releases the element block (and, for strings, every element).
void release_elements(Array *array) {
    if (!array->elements) return;
    if (array->kind == 's') {
        long total = element_count(array);
        char **texts = static_cast<char **>(array->elements);
        for (long i = 0; i < total; ++i) my_free(texts[i]);
    }
    my_free(array->elements);
    array->elements = nullptr;
}

// A block of `total` elements: zeros, or with `empty` set fresh empty strings.
void *new_elements(char kind, long total, bool empty) {
    size_t size = kind == 's' ? sizeof(char *) : sizeof(double);
    void *block = my_malloc(static_cast<size_t>(total > 0 ? total : 1) * size);
    if (kind == 's') {
        char **texts = static_cast<char **>(block);
        for (long i = 0; i < total; ++i) texts[i] = empty ? my_strdup("") : nullptr;
    } else {
        double *numbers = static_cast<double *>(block);
        for (long i = 0; i < total; ++i) numbers[i] = 0.0;
    }
    return block;
}

char kind_of_reference(int type) { return type == stSTRINGARRAYREF ? 's' : 'd'; }

bool declares_array(const Command *cmd) {
    return cmd->type == cARRAYLINK ||
           ((cmd->type == cMAKELOCAL || cmd->type == cMAKESTATIC) && cmd->count == syARRAY) ||
           (cmd->type == cDIM && (cmd->aux == 'd' || cmd->aux == 's'));
}

bool is_element(const Command *cmd) {
    return cmd->type == cDOARRAY || cmd->type == cFUNCTION_OR_ARRAY || cmd->type == cSTRINGFUNCTION_OR_ARRAY;
}

// Whether a declared name (a static's is compared up to its '@') is `name`.
bool same_array_name(const char *declared, const char *name) {
    size_t length = strcspn(declared, "@");
    return strncmp(declared, name, length) == 0 && (name[length] == '\0' || name[length] == '@');
}

// The links of the element commands from `push` (a subroutine's
// PUSHSYMLIST) to its END_FUNCTION, which it returns.
Command *link_parameters(Command *push) {
    Command *end = push;
    while (end != cmdhead && end->type != cEND_FUNCTION) end = end->next;
    for (Command *link = push; link != end; link = link->next) {
        if (link->type != cARRAYLINK || !link->name) continue;
        int declared = 0;
        for (Command *cmd = push; cmd != end; cmd = cmd->next)
            if (declares_array(cmd) && cmd->name && same_array_name(cmd->name, link->name)) ++declared;
        if (declared != 1) continue;
        for (Command *cmd = push; cmd != end; cmd = cmd->next) {
            if (!is_element(cmd) || !cmd->name || cmd->serial < 0 || strcmp(cmd->name, link->name) != 0) continue;
            if (cmd->serial >= parameter_link_room) {
                int room = parameter_link_room ? parameter_link_room : 1024;
                while (room <= cmd->serial) room *= 2;
                parameter_links = static_cast<Command **>(my_realloc(parameter_links, sizeof(Command *) * room));
                for (int i = parameter_link_room; i < room; ++i) parameter_links[i] = nullptr;
                parameter_link_room = room;
            }
            parameter_links[cmd->serial] = link;
        }
    }
    return end;
}

}  // namespace

Command **parameter_links = nullptr;
int parameter_link_room = 0;

void link_array_parameters() {
    for (Command *cmd = cmdroot; cmd && cmd != cmdhead; cmd = cmd->next)
        if (cmd->type == cUSER_FUNCTION && cmd->next != cmdhead && cmd->next->type == cPUSHSYMLIST)
            cmd = link_parameters(cmd->next);
}

Array *create_array(char kind, int dimensions) {
    Array *array = static_cast<Array *>(my_malloc(sizeof(Array)));
    for (int &bound : array->bounds) bound = 0;
    array->dimensions = dimensions;
    array->elements = nullptr;
    array->kind = kind;
    return array;
}

long ind_to_off(const int *indices, const Array *array) {
    long offset = 0, factor = 1;
    for (int i = 0; i < MAX_DIMENSIONS && array->bounds[i]; ++i) {
        offset += indices[i] * factor;
        factor *= array->bounds[i];
    }
    return offset;
}

void off_to_ind(long offset, const Array *array, int *indices) {
    for (int i = 0; i < MAX_DIMENSIONS; ++i) {
        if (!array->bounds[i]) {
            indices[i] = 0;
            continue;
        }
        indices[i] = static_cast<int>(offset % array->bounds[i]);
        offset /= array->bounds[i];
    }
}

char **resize_string_array(Symbol *symbol, int elements) {
    Array *array = static_cast<Array *>(symbol->pointer);
    if (!array) {
        array = create_array('s', 1);
        symbol->pointer = array;
    }
    release_elements(array);
    for (int &bound : array->bounds) bound = 0;
    array->kind = 's';
    array->dimensions = 1;
    array->bounds[0] = elements > 0 ? elements : 1;
    array->elements = new_elements('s', array->bounds[0], true);
    return static_cast<char **>(array->elements);
}

void dim(Command *cmd) {
    if (cmd->count <= 0) {
        int count = count_args(0);
        if (count < 0) {
            error(ERROR, "only numerical indices allowed for arrays");
            return;
        }
        cmd->count = count;
    }
    int count = cmd->count;
    if (count == 0) {
        pop(stFREE);
        errorf(ERROR, "'%s()' needs at least one index to be dimensioned", strip(cmd->name));
        return;
    }
    bool local = cmd->aux == 'd' || cmd->aux == 's';
    char kind = (cmd->aux == 's' || cmd->aux == 'S') ? 's' : 'd';
    Symbol *symbol = static_cast<Symbol *>(cmd->symbol);
    if (!symbol) {
        // The conflict check walks the label chain; once per command is enough.
        if (!cmd->target) {
            if (search_label(cmd->name, 1 | 2)) {
                errorf(ERROR, "array '%s()' conflicts with user subroutine", strip(cmd->name));
                return;
            }
            cmd->target = cmd;
        }
        symbol = get_sym(cmd->name, syARRAY, local ? gsMAKE_LOCAL : gsMAKE_GLOBAL);
        cmd->symbol = symbol;
    }
    if (count > MAX_DIMENSIONS) {
        error(ERROR, "more than 10 indices");
        return;
    }
    Array *old = static_cast<Array *>(symbol->pointer);
    if (old && old->dimensions != count) {
        errorf(ERROR, "cannot change dimension of '%s()' from %d to %d", strip(cmd->name), old->dimensions, count);
        return;
    }
    int bounds[MAX_DIMENSIONS] = {};
    bool grew = !old, bad = false;
    long total = 1;
    for (int i = 0; i < count; ++i) {
        int bound = index_int(pop(stNUMBER)->value);
        if (bound < 1 && !bad) {
            errorf(ERROR, "array index %d is less or equal zero", count - i);
            bad = true;
        }
        long elements = bad ? 1 : static_cast<long>(bound) + 1;
        if (old && old->bounds[i] > elements) elements = old->bounds[i];
        if (!old || elements > old->bounds[i]) grew = true;
        if (!bad && elements > MAX_ELEMENTS / total) {
            errorf(ERROR, "array '%s()' is too large", strip(cmd->name));
            bad = true;
        }
        if (!bad) {
            bounds[i] = static_cast<int>(elements);
            total *= elements;
        }
    }
    pop(stFREE);
    if (bad || !grew) return;

    Array *array = create_array(kind, count);
    for (int i = 0; i < count; ++i) array->bounds[i] = bounds[i];
    array->elements = new_elements(kind, total, !old);
    if (old) {
        // Every old element moves to the same indices in the new block.
        long old_total = element_count(old);
        int indices[MAX_DIMENSIONS];
        for (long offset = 0; offset < old_total; ++offset) {
            off_to_ind(offset, old, indices);
            long moved = ind_to_off(indices, array);
            if (kind == 's')
                static_cast<char **>(array->elements)[moved] = static_cast<char **>(old->elements)[offset];
            else
                static_cast<double *>(array->elements)[moved] = static_cast<double *>(old->elements)[offset];
        }
        if (kind == 's') {
            char **texts = static_cast<char **>(array->elements);
            for (long i = 0; i < total; ++i)
                if (!texts[i]) texts[i] = my_strdup("");
        }
        my_free(old->elements);
        my_free(old);
    }
    symbol->pointer = array;
}

namespace {

// A string element read (mode 2) or written (mode 3) once the command knows
// its array: the indices are read where they lie on the stack. False, with
// nothing changed, when anything is out of the ordinary (an index that is
// not a number or out of range, a count that does not match): the general
// path then reports it.
bool string_element(Command *cmd, Array *array, int mode) {
    int count = cmd->count;
    if (count <= 0 || count != array->dimensions) return false;
    StackEntry *value = nullptr, *entry = stackhead->next;
    if (mode == 3) {
        if (entry->type != stSTRING) return false;
        value = entry;
        entry = entry->next;
    }
    long offset = 0, factor = 1;
    for (int i = 0; i < count; ++i, entry = entry->next) {
        if (entry->type != stNUMBER) return false;
        double number = entry->value;
        int bound = array->bounds[i];
        // Within range, truncated toward zero as index_int does.
        if (!(number > -1.0 && number < static_cast<double>(bound))) return false;
        offset += static_cast<long>(static_cast<int>(number)) * factor;
        factor *= bound;
    }
    if (entry->type != stFREE) return false;
    char **slot = static_cast<char **>(array->elements) + offset;
    // The entries above the free one are taken; the free one becomes the result.
    stackhead = entry;
    if (mode == 2) {
        const char *text = *slot;
        push_string(text);
        return true;
    }
    char *text = static_cast<char *>(value->data);
    value->data = nullptr;
    char *old = *slot;
    *slot = text ? text : my_strdup("");
    drop_text(old);
    return true;
}

}  // namespace

__attribute__((noinline)) Symbol *resolve_array(Command *cmd) {
    if (Symbol *symbol = static_cast<Symbol *>(cmd->symbol)) return symbol;
    if (Symbol *global = static_cast<Symbol *>(cmd->global)) return static_cast<Symbol *>(cmd->symbol = global);
    Symbol *symbol = linked_parameter(cmd);
    // The command's kept name spares hashing the name on every search.
    if (!symbol) symbol = get_sym_of(cmd, syARRAY, gsFIND);
    Array *found = symbol ? static_cast<Array *>(symbol->pointer) : nullptr;
    if (!found || (found->kind == 's') != (cmd->aux >= 2)) return nullptr;
    cmd->symbol = symbol;
    keep_global_array(cmd, symbol);
    return symbol;
}

void doarray(Command *cmd) {
    int mode = cmd->aux;
    Symbol *symbol = static_cast<Symbol *>(cmd->symbol);
    if (symbol && (mode == 2 || mode == 3) && string_element(cmd, static_cast<Array *>(symbol->pointer), mode)) return;
    bool string_mode = mode >= 2;
    if (!symbol) symbol = resolve_array(cmd);
    if (!symbol) {
        errorf(ERROR, "'%s()' is neither array nor subroutine", strip(cmd->name));
        return;
    }
    Array *array = static_cast<Array *>(symbol->pointer);
    bool write = mode == 1 || mode == 3;
    if (cmd->count <= 0) {
        int count = count_args(write ? 1 : 0);
        if (count < 0) {
            error(ERROR, "only numerical indices allowed for arrays");
            return;
        }
        cmd->count = count;
    }
    int count = cmd->count;
    if (count == 0 && !write) {
        // The whole array, to be passed to a subroutine.
        pop(stFREE);
        StackEntry *entry = push();
        entry->type = string_mode ? stSTRINGARRAYREF : stNUMBERARRAYREF;
        entry->data = cmd->name;  // lent: a command's name is kept for the program's life
        return;
    }
    if (array->dimensions == 0) {
        errorf(ERROR, "array parameter '%s()' has not been supplied", strip(cmd->name));
        return;
    }
    if (count != array->dimensions) {
        errorf(ERROR, "%d indices supplied, %d expected for '%s()'", count, array->dimensions, strip(cmd->name));
        return;
    }
    double number = 0.0;
    char *text = nullptr;
    if (mode == 1) {
        number = pop(stNUMBER)->value;
    } else if (mode == 3) {
        StackEntry *entry = pop(stSTRING);
        // Take the popped text over; the stack would release it at the next push.
        text = static_cast<char *>(entry->data);
        entry->data = nullptr;
        if (!text) text = my_strdup("");
    }
    long offset = 0, factor = 1;
    bool bad = false;
    for (int i = 0; i < count; ++i) {
        int index = index_int(pop(stNUMBER)->value);
        int bound = array->bounds[i];
        if (index < 0 || index >= bound) {
            if (!bad) errorf(ERROR, "index %d (=%d) out of range", count - i, index);
            bad = true;
        }
        offset += static_cast<long>(index) * factor;
        factor *= bound;
    }
    pop(stFREE);
    if (bad) {
        my_free(text);
        if (mode == 0) push_number(0.0);
        if (mode == 2 || mode == 4) push_string("");
        return;
    }
    switch (mode) {
        case 0: push_number(static_cast<double *>(array->elements)[offset]); break;
        case 1: static_cast<double *>(array->elements)[offset] = number; break;
        case 2: push_string(static_cast<char **>(array->elements)[offset]); break;
        case 3: {
            char **slot = static_cast<char **>(array->elements) + offset;
            drop_text(*slot);
            *slot = text;
            break;
        }
        case 4: {
            // The element's own text, changed in place by the caller.
            StackEntry *entry = push();
            entry->type = stSTRING;
            entry->data = static_cast<char **>(array->elements)[offset];
            break;
        }
        default: my_free(text); break;
    }
}

void pusharrayref(Command *cmd) {
    StackEntry *entry = push();
    entry->type = cmd->count;
    entry->data = cmd->name;  // lent, as in doarray
}

void arraylink(Command *cmd) {
    StackEntry *reference = pop(cmd->count);
    const char *name = static_cast<const char *>(reference->data);
    Symbol *passed = name ? get_sym(name, syARRAY, gsFIND_IN_CALLER) : nullptr;
    if (get_sym_of(cmd, syARRAY, gsFIND_LOCAL)) {
        errorf(ERROR, "'%s()' already defined within this subroutine", strip(cmd->name));
        return;
    }
    Symbol *parameter = get_sym_of(cmd, syARRAY, gsMAKE_LOCAL);
    if (passed && passed->pointer) {
        link_symbols(parameter, passed);
        cmd->symbol = passed;  // what a search of the name finds in this call
        return;
    }
    // Nothing passed: a dummy array stands in until the caller supplies one.
    if (infolevel >= DEBUG) {
        error(DEBUG, "creating dummy array");
        errorf(DEBUG, "creating 0-dimensional dummy array '%s()'", cmd->name);
    }
    parameter->pointer = create_array(kind_of_reference(cmd->count), 0);
    cmd->symbol = parameter;
}

void query_array(Command *cmd) {
    int dimension = 0;
    bool size = cmd->type == cARRAYSIZE;
    if (size) dimension = index_int(pop(stNUMBER)->value);
    StackEntry *reference = pop(stSTRING_OR_NUMBER_ARRAYREF);
    Symbol *symbol = static_cast<Symbol *>(cmd->symbol);
    if (!symbol) {
        const char *name = reference->data ? static_cast<const char *>(reference->data) : "";
        symbol = get_sym(name, syARRAY, gsFIND);
        if (!symbol || !symbol->pointer) {
            errorf(ERROR, "array '%s()' is not defined", strip(name));
            push_number(0.0);
            return;
        }
        cmd->symbol = symbol;
    }
    Array *array = static_cast<Array *>(symbol->pointer);
    if (!size) {
        push_number(array->dimensions);
    } else if (dimension < 1 || dimension > array->dimensions) {
        errorf(ERROR, "only indices between 1 and %d allowed", array->dimensions);
        push_number(0.0);
    } else {
        push_number(array->bounds[array->dimensions - dimension] - 1);
    }
}
