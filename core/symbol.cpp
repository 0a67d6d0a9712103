// Variables and arrays: symbol lists, lookup, locals and statics, and the
// commands that read and write variables through their cached storage.
#include <cstring>

#include "fastpath.h"

SymbolList *symroot = nullptr;
SymbolList *symhead = nullptr;

namespace {

bool debugging() { return infolevel > NOTE; }

// Every symbol name is kept once, in this table: symbols of the same name
// share one text, so a lookup compares pointers instead of texts.
struct NameSlot {
    const char *text;
    unsigned hash;
};
NameSlot *names = nullptr;
unsigned name_mask = 0, name_count = 0;

unsigned hash_of(const char *text) {
    unsigned hash = 2166136261u;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p)
        hash = (hash ^ *p) * 16777619u;
    return hash;
}

void grow_names() {
    unsigned room = name_mask ? (name_mask + 1) * 2 : 1024;
    NameSlot *slots = static_cast<NameSlot *>(my_malloc(sizeof(NameSlot) * room));
    memset(slots, 0, sizeof(NameSlot) * room);
    for (unsigned i = 0; name_mask && i <= name_mask; ++i) {
        if (!names[i].text) continue;
        unsigned at = names[i].hash & (room - 1);
        while (slots[at].text) at = (at + 1) & (room - 1);
        slots[at] = names[i];
    }
    my_free(names);
    names = slots;
    name_mask = room - 1;
}

// The kept text of `name`; null when no symbol was ever given that name
// and `add` is false.
const char *name_key(const char *name, bool add) {
    if (!names) grow_names();
    unsigned hash = hash_of(name);
    unsigned at = hash & name_mask;
    for (; names[at].text; at = (at + 1) & name_mask)
        if (names[at].hash == hash && strcmp(names[at].text, name) == 0) return names[at].text;
    if (!add) return nullptr;
    if ((name_count + 1) * 2 > name_mask) {
        grow_names();
        return name_key(name, true);
    }
    names[at].text = my_strdup(name);
    names[at].hash = hash;
    ++name_count;
    return names[at].text;
}

// The kept name of each command's name, by command serial number.
const char **command_keys = nullptr;
int command_key_room = 0;

__attribute__((noinline)) const char *command_key_slow(Command *cmd) {
    int serial = cmd->serial;
    if (serial < 0) return name_key(cmd->name, false);
    if (serial >= command_key_room) {
        int room = command_key_room ? command_key_room : 1024;
        while (room <= serial) room *= 2;
        command_keys = static_cast<const char **>(my_realloc(command_keys, sizeof(const char *) * room));
        memset(command_keys + command_key_room, 0, sizeof(const char *) * (room - command_key_room));
        command_key_room = room;
    }
    const char *&key = command_keys[serial];
    if (!key) key = name_key(cmd->name, false);
    return key;
}

inline const char *command_key(Command *cmd) {
    int serial = cmd->serial;
    if (serial >= 0 && serial < command_key_room)
        if (const char *key = command_keys[serial]) return key;
    return command_key_slow(cmd);
}

// Released symbols and symbol lists, kept for reuse.
Symbol *spare_symbols = nullptr;
SymbolList *spare_lists = nullptr;

Symbol *find_in(SymbolList *list, const char *key, int type, int &visited) {
    for (Symbol *symbol = list->first; symbol; symbol = symbol->next) {
        ++visited;
        if (symbol->name == key && symbol->type == type) return symbol;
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
            errorf(DEBUG, "found symbol '%s%s', linked to %s after searching %d symbol(s) in %d stack(s)", symbol->name,
                   suffix, symbol->link->name, visited, lists);
        else
            errorf(DEBUG, "found symbol '%s%s' after searching %d symbol(s) in %d stack(s)", symbol->name, suffix,
                   visited, lists);
    }
    return symbol->link ? symbol->link : symbol;
}

Symbol *make_symbol(int type, const char *key, const char *name);

Symbol *created(SymbolList *list, const char *key, const char *name, int type, bool local) {
    Symbol *symbol = make_symbol(type, key, name);
    append(list, symbol);
    if (debugging())
        errorf(DEBUG, "created %s symbol %s%s", local ? "local" : "global", name, type == syARRAY ? "()" : "");
    return symbol;
}

// get_sym with the name's kept text already looked up (null: never named).
Symbol *lookup(const char *key, const char *name, int type, int mode) {
    SymbolList *list = symhead;
    if (mode == 1 && list->outer) list = list->outer;
    int visited = 0, lists = 1;
    if (key) {
        if (Symbol *symbol = find_in(list, key, type, visited)) return found(symbol, type, visited, lists);
    } else {
        for (Symbol *symbol = list->first; symbol; symbol = symbol->next) ++visited;
    }
    if (mode == 4) return nullptr;
    if (mode == 2) return created(list, key, name, type, true);
    if (list != symroot) {
        ++lists;
        if (key) {
            if (Symbol *symbol = find_in(symroot, key, type, visited)) return found(symbol, type, visited, lists);
        } else {
            for (Symbol *symbol = symroot->first; symbol; symbol = symbol->next) ++visited;
        }
    }
    if (mode == 3) return created(symroot, key, name, type, false);
    return nullptr;
}

// Storage of a numeric variable, resolved once per command.
inline double *number_storage(Command *cmd) {
    if (!cmd->symbol) cmd->symbol = &lookup(command_key(cmd), cmd->name, syNUMBER, 3)->value;
    return static_cast<double *>(cmd->symbol);
}

inline char **string_storage(Command *cmd) {
    if (!cmd->symbol) cmd->symbol = &lookup(command_key(cmd), cmd->name, sySTRING, 3)->pointer;
    return reinterpret_cast<char **>(cmd->symbol);
}

// A new symbol; `key` is the name's kept text when known already.
Symbol *make_symbol(int type, const char *key, const char *name) {
    Symbol *symbol = spare_symbols;
    if (symbol)
        spare_symbols = symbol->next;
    else
        symbol = static_cast<Symbol *>(my_malloc(sizeof(Symbol)));
    symbol->type = type;
    symbol->link = nullptr;
    symbol->next = nullptr;
    symbol->name = const_cast<char *>(key ? key : name_key(name, true));
    symbol->pointer = nullptr;
    symbol->value = 0.0;
    return symbol;
}

}  // namespace

Symbol *create_symbol(int type, const char *name) { return make_symbol(type, nullptr, name); }

void link_symbols(Symbol *symbol, Symbol *target) { symbol->link = target; }

Symbol *get_sym(const char *name, int type, int mode) {
    if (!name) return nullptr;
    return lookup(name_key(name, false), name, type, mode);
}

void pushsymlist() {
    SymbolList *list = spare_lists;
    if (list)
        spare_lists = list->outer;
    else
        list = static_cast<SymbolList *>(my_malloc(sizeof(SymbolList)));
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
        symbol->next = spare_symbols;
        spare_symbols = symbol;
        symbol = next;
        ++count;
    }
    symhead = list->outer;
    symhead->inner = nullptr;
    list->outer = spare_lists;
    spare_lists = list;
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
    // The name is the shared kept text: it stays.
    symbol->name = nullptr;
}

namespace {

// The commands whose caches a CLEARREFS forgets, gathered once into an array:
// clearing through it needs no walk along the chain. The chain only grows at
// its end (code compiled at run time), which `tail` notices.
struct RefList {
    Command **items;
    int count;
    Command *tail;
};
RefList *ref_lists = nullptr;
int ref_list_room = 0;

RefList *refs_of(Command *cmd) {
    int serial = cmd->serial;
    if (serial < 0) return nullptr;
    if (serial >= ref_list_room) {
        int room = ref_list_room ? ref_list_room : 1024;
        while (room <= serial) room *= 2;
        ref_lists = static_cast<RefList *>(my_realloc(ref_lists, sizeof(RefList) * room));
        memset(ref_lists + ref_list_room, 0, sizeof(RefList) * (room - ref_list_room));
        ref_list_room = room;
    }
    RefList *refs = &ref_lists[serial];
    if (!refs->tail || refs->tail->next_named) {
        int count = 0;
        Command *tail = nullptr;
        for (Command *named = cmd->next_named; named; named = named->next_named) {
            ++count;
            tail = named;
        }
        if (!tail) return nullptr;
        my_free(refs->items);
        refs->items = static_cast<Command **>(my_malloc(sizeof(Command *) * count));
        count = 0;
        for (Command *named = cmd->next_named; named; named = named->next_named) refs->items[count++] = named;
        refs->count = count;
        refs->tail = tail;
    }
    return refs;
}

}  // namespace

void clearrefs(Command *cmd) {
    int count = 0;
    if (RefList *refs = refs_of(cmd)) {
        Command **items = refs->items;
        count = refs->count;
        for (int i = 0; i < count; ++i) items[i]->symbol = nullptr;
    }
    if (debugging()) errorf(DEBUG, "removed references from %d symbols", count);
}

void makelocal(Command *cmd) {
    if (!cmd->name) return;
    const char *key = command_key(cmd);
    if (lookup(key, cmd->name, cmd->count, 4)) {
        errorf(ERROR, "local variable '%s' already defined within this subroutine", strip(cmd->name));
        return;
    }
    // Not in this list (just searched): made here, as a search would.
    created(symhead, key, cmd->name, cmd->count, true);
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

char **resolve_string(Command *cmd) { return string_storage(cmd); }

Symbol *get_sym_of(Command *cmd, int type, int mode) {
    if (!cmd->name) return nullptr;
    return lookup(command_key(cmd), cmd->name, type, mode);
}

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
    // The entry lends the variable's own text; a variable never assigned
    // gets its empty text now, so that the lent text always has an owner.
    char **storage = string_storage(cmd);
    if (!*storage) *storage = my_strdup("");
    StackEntry *entry = push();
    entry->type = stSTRING;
    entry->data = *storage;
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
