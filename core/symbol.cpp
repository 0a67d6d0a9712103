// Variables and arrays: symbol lists, lookup, locals and statics, and the
// commands that read and write variables through their cached storage.
#include <cstring>

#include "fastpath.h"

SymbolList *symroot = nullptr;
SymbolList *symhead = nullptr;


namespace {

bool debugging() { return infolevel > NOTE; }

Symbol *find_in(SymbolList *list, const char *name, int type, int &visited) {
    for (Symbol *symbol = list->first; symbol; symbol = symbol->next) {
        ++visited;
        if (symbol->type == type && strcmp(symbol->name, name) == 0) return symbol;
    }
    return nullptr;
}

void append(SymbolList *list, Symbol *symbol) {
    if (list->last)
        list->last->next = symbol;
    else
        list->first = symbol;
    list->last = symbol;
}

Symbol *found(Symbol *symbol, int type, int visited, int lists) {
    if (debugging()) {
        const char *suffix = type == syARRAY ? "()" : "";
        if (symbol->link)
            errorf(DEBUG, "found symbol '%s%s', linked to %s after searching %d symbol(s) in %d stack(s)",
                   symbol->name, suffix, symbol->link->name, visited, lists);
        else
            errorf(DEBUG, "found symbol '%s%s' after searching %d symbol(s) in %d stack(s)", symbol->name, suffix,
                   visited, lists);
    }
    return symbol->link ? symbol->link : symbol;
}

Symbol *created(SymbolList *list, const char *name, int type, bool local) {
    Symbol *symbol = create_symbol(type, name);
    append(list, symbol);
    if (debugging())
        errorf(DEBUG, "created %s symbol %s%s", local ? "local" : "global", name, type == syARRAY ? "()" : "");
    return symbol;
}

// Storage of a numeric variable, resolved once per command.
inline double *number_storage(Command *cmd) {
    if (!cmd->symbol) cmd->symbol = &get_sym(cmd->name, syNUMBER, 3)->value;
    return static_cast<double *>(cmd->symbol);
}

inline char **string_storage(Command *cmd) {
    if (!cmd->symbol) cmd->symbol = &get_sym(cmd->name, sySTRING, 3)->pointer;
    return reinterpret_cast<char **>(cmd->symbol);
}

}  // namespace

Symbol *create_symbol(int type, const char *name) {
    Symbol *symbol = static_cast<Symbol *>(my_malloc(sizeof(Symbol)));
    symbol->type = type;
    symbol->link = nullptr;
    symbol->next = nullptr;
    symbol->name = my_strdup(name);
    symbol->pointer = nullptr;
    symbol->value = 0.0;
    return symbol;
}

void link_symbols(Symbol *symbol, Symbol *target) { symbol->link = target; }

Symbol *get_sym(const char *name, int type, int mode) {
    if (!name) return nullptr;
    SymbolList *list = symhead;
    if (mode == 1 && list->outer) list = list->outer;
    int visited = 0, lists = 1;
    if (Symbol *symbol = find_in(list, name, type, visited)) return found(symbol, type, visited, lists);
    if (mode == 4) return nullptr;
    if (mode == 2) return created(list, name, type, true);
    if (list != symroot) {
        ++lists;
        if (Symbol *symbol = find_in(symroot, name, type, visited)) return found(symbol, type, visited, lists);
    }
    if (mode == 3) return created(symroot, name, type, false);
    return nullptr;
}

void pushsymlist() {
    SymbolList *list = static_cast<SymbolList *>(my_malloc(sizeof(SymbolList)));
    list->first = list->last = nullptr;
    list->inner = nullptr;
    list->outer = symhead;
    if (symhead) symhead->inner = list;
    symhead = list;
    if (!symroot) symroot = list;
}

void popsymlist() {
    SymbolList *list = symhead;
    if (!list || list == symroot) return;
    int count = 0;
    for (Symbol *symbol = list->first; symbol;) {
        Symbol *next = symbol->next;
        freesym(symbol);
        my_free(symbol);
        symbol = next;
        ++count;
    }
    symhead = list->outer;
    symhead->inner = nullptr;
    my_free(list);
    if (debugging()) errorf(DEBUG, "removed symbol list with %d symbols", count);
}

void free_array(Array *array) {
    if (!array) return;
    if (array->dimensions > 0 && array->elements) {
        if (array->kind == 's') {
            long total = 1;
            for (int i = 0; i < array->dimensions; ++i) total *= array->bounds[i];
            char **texts = static_cast<char **>(array->elements);
            for (long i = 0; i < total; ++i) my_free(texts[i]);
        }
        my_free(array->elements);
    }
    my_free(array);
}

void freesym(Symbol *symbol) {
    if (symbol->link) {
        if (debugging()) errorf(DEBUG, "removing linked symbol '%s'", symbol->name);
    } else if (symbol->type == sySTRING) {
        if (debugging()) errorf(DEBUG, "removing string symbol '%s'", symbol->name);
        my_free(symbol->pointer);
    } else if (symbol->type == syARRAY) {
        if (debugging()) errorf(DEBUG, "removing array symbol '%s()'", symbol->name);
        free_array(static_cast<Array *>(symbol->pointer));
    } else if (symbol->type == syNUMBER) {
        if (debugging()) errorf(DEBUG, "removing numeric symbol '%s'", symbol->name);
    }
    symbol->pointer = nullptr;
    my_free(symbol->name);
    symbol->name = nullptr;
}

void clearrefs(Command *cmd) {
    int count = 0;
    for (Command *named = cmd->next_named; named; named = named->next_named) {
        named->symbol = nullptr;
        ++count;
    }
    if (debugging()) errorf(DEBUG, "removed references from %d symbols", count);
}

void makelocal(Command *cmd) {
    if (get_sym(cmd->name, cmd->count, 4)) {
        errorf(ERROR, "local variable '%s' already defined within this subroutine", strip(cmd->name));
        return;
    }
    get_sym(cmd->name, cmd->count, 2);
}

void makestatic(Command *cmd) {
    char plain[STRING_BUFFER_SIZE];
    snprintf(plain, sizeof plain, "%s", cmd->name);
    if (char *at = strchr(plain, '@')) *at = '\0';
    if (get_sym(plain, cmd->count, 4)) {
        errorf(ERROR, "static variable '%s' already defined within this subroutine", strip(cmd->name));
        return;
    }
    Symbol *storage = get_sym(cmd->name, cmd->count, 3);
    Symbol *local = get_sym(plain, cmd->count, 2);
    link_symbols(local, storage);
}

double *resolve_number(Command *cmd) { return number_storage(cmd); }

void pushdblsym(Command *cmd) { push_number(*number_storage(cmd)); }

void popdblsym(Command *cmd) { *number_storage(cmd) = pop(stNUMBER)->value; }

void pushstrsym(Command *cmd) {
    char *text = *string_storage(cmd);
    push_string(text ? text : "");
}

void popstrsym(Command *cmd) {
    char **storage = string_storage(cmd);
    StackEntry *entry = pop(stSTRING);
    // Take the popped text over instead of copying it: the stack entry would
    // release it at the next push anyway.
    char *text = static_cast<char *>(entry->data);
    entry->data = nullptr;
    my_free(*storage);
    *storage = text ? text : my_strdup("");
}

void pushstrptr(Command *cmd) {
    char *text = *string_storage(cmd);
    StackEntry *entry = push();
    entry->type = stSTRING;
    entry->data = text ? text : my_strdup("");
}

void dump_sym() {
    error(DUMP, "head of symbol stack");
    for (SymbolList *list = symhead; list; list = list->outer) {
        char line[STRING_BUFFER_SIZE];
        size_t used = 0;
        line[0] = '\0';
        for (Symbol *symbol = list->first; symbol && used < sizeof line - 1; symbol = symbol->next) {
            const char *kind = symbol->type == sySTRING   ? " STRING:"
                               : symbol->type == syNUMBER ? " NUMBER:"
                               : symbol->type == syFREE   ? " FREE:"
                                                          : " ARRAY:";
            used += snprintf(line + used, sizeof line - used, "%s%s", kind, symbol->name);
        }
        error(DUMP, line);
    }
    error(DUMP, "root of symbol stack");
}

char *dotify(const char *name, int add_sub) {
    static char buffer[200];
    if (strchr(name, '.'))
        snprintf(buffer, sizeof buffer, "%s", name);
    else
        snprintf(buffer, sizeof buffer, "%s.%s", currlib ? currlib->name : "main", name);
    if (add_sub && !strchr(buffer, '@') && current_function) {
        size_t used = strlen(buffer);
        snprintf(buffer + used, sizeof buffer - used, "@%s", current_function);
    }
    return buffer;
}

char *strip(const char *name) {
    static char buffer[300];
    if (infolevel >= DEBUG) {
        snprintf(buffer, sizeof buffer, "%s", name);
        return buffer;
    }
    const char *dot = strchr(name, '.');
    snprintf(buffer, sizeof buffer, "%s", dot ? dot + 1 : name);
    if (char *at = strchr(buffer, '@')) *at = '\0';
    return buffer;
}
