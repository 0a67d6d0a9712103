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
Symbol *lookup(const char *key, const char *name, int type, SymbolSearch mode) {
    SymbolList *list = symhead;
    if (mode == gsFIND_IN_CALLER && list->outer) list = list->outer;
    int visited = 0, lists = 1;
    if (key) {
        if (Symbol *symbol = find_in(list, key, type, visited)) return found(symbol, type, visited, lists);
    } else {
        for (Symbol *symbol = list->first; symbol; symbol = symbol->next) ++visited;
    }
    if (mode == gsFIND_LOCAL) return nullptr;
    if (mode == gsMAKE_LOCAL) return created(list, key, name, type, true);
    if (list != symroot) {
        ++lists;
        if (key) {
            if (Symbol *symbol = find_in(symroot, key, type, visited)) return found(symbol, type, visited, lists);
        } else {
            for (Symbol *symbol = symroot->first; symbol; symbol = symbol->next) ++visited;
        }
    }
    if (mode == gsMAKE_GLOBAL) return created(symroot, key, name, type, false);
    return nullptr;
}

// Storage of a numeric variable, resolved once per command (until CLEARREFS).
// A command whose local is made in the body keeps what it finds before that
// (the global, as a search would have kept it until the next CLEARREFS, which
// forgets it). A parameter's slot is never empty when the body runs.
inline bool may_keep(const Command *cmd) { return cmd->frame_slot < 0 || cmd->frame_slot >= cmd->frame->entry_slots; }

// A command of a subroutine whose name no local of the subroutine has (it
// has a frame but no slot) can only ever find the global: a call's symbol
// list holds the subroutine's parameters, locals and statics, all of which
// have slots, and global symbols stay where they are for the whole run. So
// the storage found the first time is kept in `global`, and each search
// after a CLEARREFS takes it at once. The symbol found must lie in the
// global list itself, with nothing of its name in the call's list.
inline bool finds_only_globals(const Command *cmd) {
    return cmd->frame && cmd->frame_slot < 0 && symhead != symroot && symhead->owner == cmd->frame && !debugging();
}

void keep_global(Command *cmd, int type, const void *storage) {
    const char *key = command_key(cmd);
    int visited = 0;
    if (!key || find_in(symhead, key, type, visited)) return;
    Symbol *symbol = find_in(symroot, key, type, visited);
    if (!symbol || symbol->link) return;
    const void *kept = type == syARRAY    ? static_cast<const void *>(symbol)
                       : type == sySTRING ? static_cast<const void *>(&symbol->pointer)
                                          : &symbol->value;
    if (storage == kept) cmd->global = const_cast<void *>(storage);
}

__attribute__((noinline)) double *search_number(Command *cmd) {
    if (void *global = cmd->global) return static_cast<double *>(cmd->symbol = global);
    double *storage = &lookup(command_key(cmd), cmd->name, syNUMBER, gsMAKE_GLOBAL)->value;
    if (may_keep(cmd)) cmd->symbol = storage;
    if (finds_only_globals(cmd)) keep_global(cmd, syNUMBER, storage);
    return storage;
}

__attribute__((noinline)) char **search_string(Command *cmd) {
    if (void *global = cmd->global) return static_cast<char **>(cmd->symbol = global);
    char **storage = reinterpret_cast<char **>(&lookup(command_key(cmd), cmd->name, sySTRING, gsMAKE_GLOBAL)->pointer);
    if (may_keep(cmd)) cmd->symbol = storage;
    if (finds_only_globals(cmd)) keep_global(cmd, sySTRING, storage);
    return storage;
}

inline double *number_storage(Command *cmd) { return number_slot(cmd); }

inline char **string_storage(Command *cmd) { return string_slot(cmd); }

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

void keep_global_array(Command *cmd, Symbol *symbol) {
    if (finds_only_globals(cmd) && symbol->pointer) keep_global(cmd, syARRAY, symbol);
}

Symbol *create_symbol(int type, const char *name) { return make_symbol(type, nullptr, name); }

void link_symbols(Symbol *symbol, Symbol *target) { symbol->link = target; }

Symbol *get_sym(const char *name, int type, SymbolSearch mode) {
    if (!name) return nullptr;
    return lookup(name_key(name, false), name, type, mode);
}

// The entry of a subroutine whose parameters are all plain numbers and
// strings: PUSHSYMLIST, CLEARREFS, NUMPARAM, then REQUIRE, MAKELOCAL and
// POPDBLSYM/POPSTRSYM for each parameter, REQUIRE of the free entry, POP.
// A call that supplies exactly such arguments makes the frame at once.
namespace {

constexpr int MAX_QUICK_PARAMS = 16;

struct FrameParam {
    int type;  // stNUMBER or stSTRING
    const char *key;
    int slot;
};

}  // namespace

struct FrameShape {
    Command *clear;  // the entry's CLEARREFS
    Command *last;   // the POP that ends the entry
    const char *count_key;
    int count_slot;
    int params;
    bool numbers;       // every parameter is a number
    bool disabled;      // the trace is on: calls take the plain way
    SymbolList *spare;  // lists of finished calls, kept for the next
    FrameParam param[MAX_QUICK_PARAMS];
};

namespace {

FrameShape **shapes = nullptr;  // by the serial number of the PUSHSYMLIST
int shape_room = 0;

}  // namespace

void pushsymlist() {
    SymbolList *list = spare_lists;
    if (list) {
        spare_lists = list->outer;
    } else {
        list = static_cast<SymbolList *>(my_malloc(sizeof(SymbolList)));
        list->slots = nullptr;
        list->slot_room = 0;
    }
    list->slot_count = 0;
    list->shape = nullptr;
    list->owner = nullptr;
    list->first = list->last = nullptr;
    list->inner = nullptr;
    list->outer = symhead;
    if (symhead) symhead->inner = list;
    symhead = list;
    if (!symroot) symroot = list;
}

void pushsymlist_for(Command *cmd) {
    pushsymlist();
    symhead->owner = cmd->frame;
    int count = cmd->frame_slot;
    if (count <= 0) return;
    SymbolList *list = symhead;
    if (list->slot_room < count) {
        my_free(list->slots);
        list->slots = static_cast<Symbol **>(my_malloc(sizeof(Symbol *) * count));
        list->slot_room = count;
    }
    for (int i = 0; i < count; ++i) list->slots[i] = nullptr;
    list->slot_count = count;
}

namespace {

void release(Symbol *symbol) {
    freesym(symbol);
    symbol->next = spare_symbols;
    spare_symbols = symbol;
}

}  // namespace

bool leave_kept_numbers() {
    SymbolList *list = symhead;
    FrameShape *shape = list->shape;
    // Only numbers in the list and no locals made since: nothing to release.
    // (The caller knows the trace is off.)
    if (!shape || !shape->numbers || list->own_last->next) return false;
    symhead = list->outer;
    symhead->inner = nullptr;
    list->outer = shape->spare;
    shape->spare = list;
    return true;
}

void popsymlist() {
    SymbolList *list = symhead;
    if (!list || list == symroot) return;
    bool traced = debugging();
    if (FrameShape *shape = list->shape; shape && !traced) {
        // Kept for the next call: the locals made since go, the parameters
        // give back their texts.
        Symbol *own = list->own_last;
        for (Symbol *symbol = own->next; symbol;) {
            Symbol *next = symbol->next;
            release(symbol);
            symbol = next;
        }
        own->next = nullptr;
        list->last = own;
        for (Symbol *symbol = shape->numbers ? nullptr : list->first; symbol; symbol = symbol->next)
            if (symbol->type == sySTRING) {
                my_free(symbol->pointer);
                symbol->pointer = nullptr;
            }
        symhead = list->outer;
        symhead->inner = nullptr;
        list->outer = shape->spare;
        shape->spare = list;
        return;
    }
    list->shape = nullptr;
    int count = 0;
    for (Symbol *symbol = list->first; symbol;) {
        Symbol *next = symbol->next;
        // A plain number owns nothing.
        if (traced || symbol->link || symbol->type != syNUMBER) freesym(symbol);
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

// Whether a named command may keep a symbol in its cache: not when it
// reaches a local through its frame slot, nor when it calls a subroutine.
bool keeps_reference(const Command *cmd) {
    // The trace counts every named command; so do the lists gathered once
    // the trace has been on (the commands then cache as they always did).
    if (infolevel > NOTE || !optimized) return true;
    if (cmd->frame_slot >= 0) return may_keep(cmd);
    switch (cmd->type) {
        case cCLEARREFS:
        case cCALL:
        case cQCALL: return false;
        case cARRAYLINK: return true;  // holds the array passed to the call (see linked_parameter)
        case cFUNCTION_OR_ARRAY:
        case cSTRINGFUNCTION_OR_ARRAY: return !names_subroutine(cmd->name);
        default: return true;
    }
}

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
        for (Command *named = cmd->next_named; named; named = named->next_named)
            if (keeps_reference(named)) refs->items[count++] = named;
        refs->count = count;
        refs->tail = tail;
    }
    return refs;
}

}  // namespace

namespace {

void shape_entry(Command *push) {
    Command *clear = push->next, *count = clear->next;
    if (clear->type != cCLEARREFS || count->type != cNUMPARAM || count->frame_slot != 0 || push->serial < 0) return;
    FrameShape shape{};
    shape.clear = clear;
    shape.count_key = name_key(count->name, true);
    shape.count_slot = count->frame_slot;
    shape.numbers = true;
    Command *cmd = count->next;
    for (; cmd->type == cREQUIRE && cmd->count != stFREE; cmd = cmd->next->next->next) {
        Command *local = cmd->next, *store = local->next;
        int type = cmd->count;
        bool number = type == stNUMBER && local->count == syNUMBER && store->type == cPOPDBLSYM;
        bool text = type == stSTRING && local->count == sySTRING && store->type == cPOPSTRSYM;
        int slot = local->frame_slot;
        // Parameters take the slots after numparams in order; a repeated name
        // (an error the plain entry reports) does not.
        if (local->type != cMAKELOCAL || !(number || text) || slot != shape.params + 1 || store->frame_slot != slot ||
            shape.params == MAX_QUICK_PARAMS)
            return;
        shape.numbers = shape.numbers && number;
        shape.param[shape.params++] = FrameParam{type, name_key(local->name, true), slot};
    }
    if (cmd->type != cREQUIRE || cmd->next->type != cPOP) return;
    shape.last = cmd->next;
    if (push->serial >= shape_room) {
        int room = shape_room ? shape_room : 1024;
        while (room <= push->serial) room *= 2;
        shapes = static_cast<FrameShape **>(my_realloc(shapes, sizeof(FrameShape *) * room));
        memset(shapes + shape_room, 0, sizeof(FrameShape *) * (room - shape_room));
        shape_room = room;
    }
    if (!shapes[push->serial]) shapes[push->serial] = static_cast<FrameShape *>(my_malloc(sizeof(FrameShape)));
    *shapes[push->serial] = shape;
    push->frame->shape = shapes[push->serial];
}

// Variable names of a subroutine that live in its frame slots.
struct FrameLocal {
    const char *name;
    size_t length;  // a static's name is compared up to its '@'
    int type;
};

int variable_type(const Command *cmd) {
    switch (cmd->type) {
        case cPUSHDBLSYM:
        case cPOPDBLSYM:
        case cNUMPARAM: return syNUMBER;
        case cPUSHSTRSYM:
        case cPOPSTRSYM:
        case cPUSHSTRPTR: return sySTRING;
        case cMAKELOCAL:
        case cMAKESTATIC: return cmd->count == syNUMBER || cmd->count == sySTRING ? cmd->count : -1;
        default: return -1;
    }
}

size_t plain_length(const Command *cmd) {
    const char *at = cmd->type == cMAKESTATIC ? strchr(cmd->name, '@') : nullptr;
    return at ? static_cast<size_t>(at - cmd->name) : strlen(cmd->name);
}

int slot_of(const FrameLocal *locals, int count, const Command *cmd, int type) {
    size_t length = plain_length(cmd);
    for (int i = 0; i < count; ++i)
        if (locals[i].type == type && locals[i].length == length && memcmp(locals[i].name, cmd->name, length) == 0)
            return i;
    return -1;
}

// Gives the locals of the subroutine whose symbol list `push` makes their
// slots; returns the subroutine's END_FUNCTION.
Command *assign_slots(Command *push) {
    Command *end = push;
    while (end != cmdhead && end->type != cEND_FUNCTION) end = end->next;
    if (end == cmdhead) return end;
    FrameLocal *locals = nullptr;
    int count = 0, room = 0, entry_slots = -1;
    // The locals declared right after the entry, before any other command,
    // are made in every call before anything else of the body can run (the
    // body is entered only there): like the parameters, their slots are
    // never empty when a command of the body reads them.
    bool opening = false;
    for (Command *cmd = push; cmd != end; cmd = cmd->next) {
        // The entry ends with the check of the free entry and its POP.
        if (entry_slots < 0 && cmd->type == cPOP && cmd->prev->type == cREQUIRE && cmd->prev->count == stFREE) {
            entry_slots = count;
            opening = true;
            continue;
        }
        bool declares = cmd->type == cMAKELOCAL || cmd->type == cMAKESTATIC || cmd->type == cNUMPARAM;
        int type = variable_type(cmd);
        bool first_locals = opening && cmd->type == cMAKELOCAL && type >= 0 && cmd->name;
        opening = first_locals;
        if (!declares || type < 0 || !cmd->name || slot_of(locals, count, cmd, type) >= 0) continue;
        if (count == room) {
            room = room ? room * 2 : 8;
            locals = static_cast<FrameLocal *>(my_realloc(locals, sizeof(FrameLocal) * room));
        }
        locals[count++] = FrameLocal{cmd->name, plain_length(cmd), type};
        if (first_locals) entry_slots = count;
    }
    // Array names a call's list can hold: parameters, locals and statics.
    const char **arrays = nullptr;
    int array_count = 0;
    for (Command *cmd = push; cmd != end; cmd = cmd->next) {
        bool declares = cmd->type == cARRAYLINK ||
                        ((cmd->type == cMAKELOCAL || cmd->type == cMAKESTATIC) && cmd->count == syARRAY) ||
                        (cmd->type == cDIM && (cmd->aux == 'd' || cmd->aux == 's'));
        if (!declares || !cmd->name) continue;
        arrays = static_cast<const char **>(my_realloc(arrays, sizeof(const char *) * (array_count + 1)));
        arrays[array_count++] = cmd->name;
    }
    SubFrame *frame = static_cast<SubFrame *>(my_malloc(sizeof(SubFrame)));
    frame->clears = 1;  // above every command's `seen`
    frame->entry_slots = entry_slots < 0 ? 0 : entry_slots;
    frame->shape = nullptr;
    for (Command *cmd = push; cmd != end; cmd = cmd->next) {
        int type = variable_type(cmd);
        if (count && type >= 0 && cmd->name) cmd->frame_slot = slot_of(locals, count, cmd, type);
        // A variable of no local's name is marked too: it reaches a global.
        if (cmd->frame_slot >= 0 || cmd->type == cCLEARREFS || (type >= 0 && cmd->name)) cmd->frame = frame;
        // So is an element of an array of a name no parameter, local or
        // static of the subroutine has (the name of a static is compared up
        // to its '@').
        bool element =
            cmd->type == cDOARRAY || cmd->type == cFUNCTION_OR_ARRAY || cmd->type == cSTRINGFUNCTION_OR_ARRAY;
        bool declared = false;
        for (int i = 0; element && cmd->name && i < array_count && !declared; ++i) {
            size_t length = strcspn(arrays[i], "@");
            declared =
                strncmp(arrays[i], cmd->name, length) == 0 && (cmd->name[length] == '\0' || cmd->name[length] == '@');
        }
        if (element && cmd->name && !declared) cmd->frame = frame;
    }
    my_free(arrays);
    push->frame = frame;
    push->frame_slot = count;
    my_free(locals);
    shape_entry(push);
    // When none of its commands can keep a symbol, the subroutine's
    // CLEARREFS have nothing to forget.
    bool keeps = false;
    for (Command *cmd = push; cmd != end && !keeps; cmd = cmd->next) keeps = cmd->name && keeps_reference(cmd);
    for (Command *cmd = push; !keeps && cmd != end; cmd = cmd->next)
        if (cmd->type == cCLEARREFS) cmd->aux = NOTHING_TO_FORGET;
    return end;
}

}  // namespace

void assign_frame_slots() {
    for (Command *cmd = cmdroot; cmd && cmd != cmdhead; cmd = cmd->next)
        if (cmd->type == cUSER_FUNCTION && cmd->next != cmdhead && cmd->next->type == cPUSHSYMLIST)
            cmd = assign_slots(cmd->next);
}

namespace {

FrameShape *shape_at(const Command *push) {
    FrameShape *shape = push->frame ? push->frame->shape : nullptr;
    return shape && !shape->disabled ? shape : nullptr;
}

// A frame being opened: its parameters are set one after the other.
struct Opening {
    SymbolList *list;
    Symbol *kept;  // the next parameter of a kept list; null when made anew
};

// The symbol list of a call of `shape`'s subroutine with its numparams:
// the list the last finished call left, or a new one.
Opening open_frame(Command *push, FrameShape *shape) {
    forget_refs(shape->clear);
    SymbolList *list = shape->spare;
    Symbol *count;
    if (list) {
        shape->spare = list->outer;
        list->inner = nullptr;
        list->outer = symhead;
        symhead->inner = list;
        symhead = list;
        // numparams and the parameters take the first slots, set below.
        for (int i = shape->params + 1; i < list->slot_count; ++i) list->slots[i] = nullptr;
        count = list->first;
    } else {
        pushsymlist_for(push);
        list = symhead;
        list->shape = shape;
        count = make_symbol(syNUMBER, shape->count_key, nullptr);
        append(list, count);
        list->own_last = count;
    }
    count->value = shape->params;
    list->slots[shape->count_slot] = count;
    return Opening{list, list->own_last == count ? nullptr : count->next};
}

inline Symbol *parameter(Opening &frame, const FrameParam &param, int type) {
    Symbol *symbol = frame.kept;
    if (symbol) {
        frame.kept = symbol->next;
    } else {
        symbol = make_symbol(type, param.key, nullptr);
        append(frame.list, symbol);
        frame.list->own_last = symbol;
    }
    frame.list->slots[param.slot] = symbol;
    return symbol;
}

}  // namespace

Command *enter_frame(Command *push) {
    FrameShape *shape = shape_at(push);
    if (!shape) return nullptr;
    // The arguments lie last one on top, above the free entry.
    StackEntry *args[MAX_QUICK_PARAMS];
    StackEntry *entry = stackhead->next;
    for (int i = shape->params - 1; i >= 0; --i) {
        if (entry->type != shape->param[i].type) return nullptr;
        args[i] = entry;
        entry = entry->next;
    }
    if (entry->type != stFREE) return nullptr;
    Opening frame = open_frame(push, shape);
    for (int i = 0; i < shape->params; ++i) {
        const FrameParam &param = shape->param[i];
        if (param.type == stNUMBER) {
            parameter(frame, param, syNUMBER)->value = args[i]->value;
        } else {
            // The text moves from the stack entry to the variable.
            char *text = static_cast<char *>(args[i]->data);
            args[i]->data = nullptr;
            parameter(frame, param, sySTRING)->pointer = text ? text : my_strdup("");
        }
    }
    stackhead = entry;  // the arguments and the free entry are taken
    return shape->last;
}

Command *enter_frame_numbers(Command *push, const double *values, int count) {
    FrameShape *shape = shape_at(push);
    if (!shape || !shape->numbers || shape->params != count) return nullptr;
    if (SymbolList *list = shape->spare) {
        // A kept list, as open_frame and parameter take it back: numparams
        // and the parameters follow each other from its first symbol on.
        forget_refs(shape->clear);
        shape->spare = list->outer;
        list->inner = nullptr;
        list->outer = symhead;
        symhead->inner = list;
        symhead = list;
        Symbol **slots = list->slots;
        for (int i = count + 1; i < list->slot_count; ++i) slots[i] = nullptr;
        Symbol *symbol = list->first;
        symbol->value = count;
        slots[0] = symbol;
        for (int i = 0; i < count; ++i) {
            symbol = symbol->next;
            slots[i + 1] = symbol;
            symbol->value = values[i];
        }
        return shape->last;
    }
    Opening frame = open_frame(push, shape);
    for (int i = 0; i < count; ++i) parameter(frame, shape->param[i], syNUMBER)->value = values[i];
    return shape->last;
}

namespace {

// The nearest call of `frame`'s subroutine in progress.
SymbolList *nearest_call(const SubFrame *frame) {
    for (SymbolList *list = symhead; list; list = list->outer)
        if (list->owner == frame) return list;
    return nullptr;
}

// What the cache of a command reaching its local through a slot would hold,
// had it searched: the local, when it reached it since the subroutine's last
// CLEARREFS; nothing otherwise.
void keep_as_searched(Command *cmd) {
    if (cmd->symbol || !cmd->frame || cmd->seen != cmd->frame->clears) return;
    SymbolList *list = nearest_call(cmd->frame);
    Symbol *local = list && cmd->frame_slot < list->slot_count ? list->slots[cmd->frame_slot] : nullptr;
    if (!local) return;
    if (variable_type(cmd) == sySTRING)
        cmd->symbol = &local->pointer;
    else
        cmd->symbol = &local->value;
}

}  // namespace

void drop_frame_slots() {
    // Calls in progress may hold their shape: it stays, switched off.
    for (int i = 0; i < shape_room; ++i)
        if (shapes[i]) shapes[i]->disabled = true;
    // The commands go on as if they had searched all along.
    for (Command *cmd = cmdroot; cmd && cmd != cmdhead; cmd = cmd->next)
        if (cmd->frame_slot >= 0 && cmd->type != cPUSHSYMLIST) keep_as_searched(cmd);
    for (Command *cmd = cmdroot; cmd && cmd != cmdhead; cmd = cmd->next) {
        // Globals are searched for again, as the trace shows every search.
        if (cmd->frame_slot < 0 && cmd->type != cCLEARREFS) cmd->frame = nullptr;
        cmd->global = nullptr;
        cmd->frame_slot = -1;
        if (cmd->type == cCLEARREFS) cmd->aux = 0;
    }
    // The gathered lists left those commands out: gather them again.
    for (int i = 0; i < ref_list_room; ++i) ref_lists[i].tail = nullptr;
}

void clearrefs(Command *cmd) {
    if (cmd->frame) ++cmd->frame->clears;
    if (cmd->aux == NOTHING_TO_FORGET && !debugging()) return;
    int count = 0;
    if (RefList *refs = refs_of(cmd)) {
        Command **items = refs->items;
        count = refs->count;
        for (int i = 0; i < count; ++i) items[i]->symbol = nullptr;
    }
    if (debugging()) errorf(DEBUG, "removed references from %d symbols", count);
}

namespace {

inline void fill_slot(const Command *cmd, Symbol *symbol) {
    int slot = cmd->frame_slot;
    if (slot >= 0 && slot < symhead->slot_count) symhead->slots[slot] = symbol;
}

}  // namespace

void makelocal(Command *cmd) {
    if (!cmd->name) return;
    const char *key = command_key(cmd);
    // In its own call's list the name's symbol is there exactly when its
    // slot is filled (parameters, locals and statics fill their slot when
    // made), so the slot answers what the search of the list would.
    int slot = cmd->frame_slot;
    bool made = slot >= 0 && symhead->owner == cmd->frame && slot < symhead->slot_count
                    ? symhead->slots[slot] != nullptr
                    : lookup(key, cmd->name, cmd->count, gsFIND_LOCAL) != nullptr;
    if (made) {
        errorf(ERROR, "local variable '%s' already defined within this subroutine", strip(cmd->name));
        return;
    }
    // Not in this list (just searched): made here, as a search would.
    fill_slot(cmd, created(symhead, key, cmd->name, cmd->count, true));
}

Symbol *local_symbol(Command *cmd, int type) {
    if (cmd->frame_slot >= 0)
        if (Symbol *symbol = frame_symbol(cmd)) return symbol;
    Symbol *symbol = get_sym_of(cmd, type, gsMAKE_LOCAL);
    if (symbol) fill_slot(cmd, symbol);
    return symbol;
}

void makestatic(Command *cmd) {
    char plain[STRING_BUFFER_SIZE];
    snprintf(plain, sizeof plain, "%s", cmd->name);
    if (char *at = strchr(plain, '@')) *at = '\0';
    if (get_sym(plain, cmd->count, gsFIND_LOCAL)) {
        errorf(ERROR, "static variable '%s' already defined within this subroutine", strip(cmd->name));
        return;
    }
    Symbol *storage = get_sym(cmd->name, cmd->count, gsMAKE_GLOBAL);
    Symbol *local = get_sym(plain, cmd->count, gsMAKE_LOCAL);
    link_symbols(local, storage);
    fill_slot(cmd, storage);
}

double *resolve_number(Command *cmd) { return search_number(cmd); }

char **resolve_string(Command *cmd) { return search_string(cmd); }

Symbol *get_sym_of(Command *cmd, int type, SymbolSearch mode) {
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
