// Variables and arrays: symbol lists, lookup, locals and statics, and the
// commands that read and write variables through their cached storage.
#include <cstring>

#include "fastpath.h"
#include "structure.h"

SymbolList *symroot = nullptr;
bool trace_may_start = true;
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
// strings (see SubEntry): a call that supplies exactly such arguments makes
// the frame at once, with numparams, the parameters and the body's first
// locals.
namespace {

constexpr int MAX_QUICK_SLOTS = 16;

struct FrameParam {
    int type;  // stNUMBER or stSTRING
    const char *key;
    int slot;
};

// An array parameter: its symbol links to the array passed; it has no slot
// of its own and lies in the list's slots after the slotted ones.
struct FrameArray {
    int type;  // stNUMBERARRAYREF or stSTRINGARRAYREF
    const char *key;
    Command *link;  // the ARRAYLINK, whose cache holds the array passed
    // The element commands of the subroutine that reach the parameter
    // through the link (see linked_parameter), gathered at the first call.
    Command **elements;
    int element_count;
    // The name of the array last passed here (a reference lends its
    // command's kept name, one text per name) and its key.
    const char *passed_name;
    const char *passed_key;
};

// A parameter by position: an index into `param` or into `array`.
struct FrameArg {
    int type;
    int index;
    int at;  // where enter_frame keeps its stack entry: `index`, or from the top for an array
};

}  // namespace

struct FrameShape {
    Command *clear;  // the entry's CLEARREFS
    Command *last;   // the entry's POP, or the last of the first locals
    const char *count_key;
    int count_slot;
    int params;         // the parameters of numbers and strings
    int arrays;         // the array parameters
    int args;           // all parameters, in order in `arg`
    int locals;         // the first locals, after the parameters in `param`
    int filled;         // slots made at once: numparams, parameters, first locals
    int number_params;  // the parameters when all are numbers (-1 otherwise, or disabled)
    bool numbers;       // every parameter is a number
    bool strings;       // a parameter or first local is a string
    bool disabled;      // the trace is on: calls take the plain way
    bool gathered;      // the array parameters' element commands are gathered
    SymbolList *spare;  // lists of finished calls, kept for the next
    FrameParam param[MAX_QUICK_SLOTS];
    FrameArray array[MAX_QUICK_SLOTS];
    FrameArg arg[MAX_QUICK_SLOTS];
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
    if (!shape || shape->strings || list->last != list->own_last) return false;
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
        // and first locals give back their texts.
        Symbol *own = list->own_last;
        for (Symbol *symbol = own->next; symbol;) {
            Symbol *next = symbol->next;
            release(symbol);
            symbol = next;
        }
        own->next = nullptr;
        list->last = own;
        for (Symbol *symbol = shape->strings ? list->first : nullptr; symbol; symbol = symbol->next)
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

RefList *ref_lists = nullptr;
int ref_list_room = 0;

namespace {

// The commands outside every subroutine, by serial number (up to
// `outside_room`). They run only while the global list is the current one
// (a subroutine's labels are its own, and the main program's are not the
// subroutines'), so a variable or array they name always finds the same
// global symbol.
unsigned char *outside_subs = nullptr;
int outside_room = 0;

bool names_variable(const Command *cmd) {
    switch (cmd->type) {
        case cPUSHDBLSYM:
        case cPOPDBLSYM:
        case cPUSHSTRSYM:
        case cPOPSTRSYM:
        case cPUSHSTRPTR:
        case cDOARRAY: return true;
        default: return false;
    }
}

// A variable or array element whose search always finds the same global
// symbol: of the main program, or of a subroutine that has nothing of its
// name (the frame of such a command says so, see assign_slots: a call's
// list holds only the names its subroutine declares, which all have
// slots, or arrays declared in it).
bool finds_one_global(const Command *cmd) {
    if (!names_variable(cmd) || cmd->frame_slot >= 0) return false;
    if (cmd->frame) return true;
    int serial = cmd->serial;
    return serial >= 0 && serial < outside_room && outside_subs[serial];
}

// Whether a named command may keep a symbol in its cache: not when it
// reaches a local through its frame slot, nor when it calls a subroutine.
// While the trace cannot be switched on, a command whose search always
// finds the same global keeps it across CLEARREFS: it is left out of the
// lists.
bool keeps_reference(const Command *cmd) {
    // The trace counts every named command; so do the lists gathered once
    // the trace has been on (the commands then cache as they always did).
    if (infolevel > NOTE || !optimized) return true;
    if (!trace_may_start && finds_one_global(cmd)) return false;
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

// Gathers (again, when the chain grew) the list of the CLEARREFS with
// this serial number.
__attribute__((noinline)) RefList *gather_refs(Command *cmd, int serial) {
    if (serial >= ref_list_room) {
        int room = ref_list_room ? ref_list_room : 1024;
        while (room <= serial) room *= 2;
        ref_lists = static_cast<RefList *>(my_realloc(ref_lists, sizeof(RefList) * room));
        memset(ref_lists + ref_list_room, 0, sizeof(RefList) * (room - ref_list_room));
        ref_list_room = room;
    }
    RefList *refs = &ref_lists[serial];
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
    return refs;
}

inline RefList *refs_of(Command *cmd) {
    int serial = cmd->serial;
    if (serial < 0) return nullptr;
    if (RefList *refs = gathered_refs(cmd)) return refs;
    return gather_refs(cmd, serial);
}

__attribute__((noinline)) void traced_clearrefs(Command *cmd) {
    int count = 0;
    if (RefList *refs = refs_of(cmd)) {
        count = refs->count;
        for (int i = 0; i < count; ++i) refs->items[i]->symbol = nullptr;
    }
    errorf(DEBUG, "removed references from %d symbols", count);
}

}  // namespace

void forget_gathering(Command *cmd) {
    if (RefList *refs = refs_of(cmd))
        for (Command **item = refs->items, **end = item + refs->count; item != end; ++item) (*item)->symbol = nullptr;
}

namespace {

void shape_entry(Command *push) {
    const SubEntry *entry = sub_entry_of(push);
    if (!entry || !entry->pop || entry->count->frame_slot != 0 || push->serial < 0) return;
    FrameShape shape{};
    shape.clear = entry->clear;
    shape.count_key = name_key(entry->count->name, true);
    shape.count_slot = 0;
    shape.numbers = true;
    if (entry->param_count > MAX_QUICK_SLOTS) return;
    for (int i = 0; i < entry->param_count; ++i) {
        const SubParam &param = entry->params[i];
        if (param.kind == stNUMBERARRAYREF || param.kind == stSTRINGARRAYREF) {
            // An array parameter whose name repeats (an error the plain
            // entry reports) takes the plain entry.
            Command *link = param.declare;
            if (!link || link->type != cARRAYLINK || !link->name || link->count != param.kind) return;
            const char *key = name_key(link->name, true);
            for (int j = 0; j < shape.arrays; ++j)
                if (strcmp(shape.array[j].link->name, link->name) == 0) return;
            shape.numbers = false;
            shape.arg[shape.args++] = FrameArg{param.kind, shape.arrays, MAX_QUICK_SLOTS - 1 - shape.arrays};
            shape.array[shape.arrays++] = FrameArray{param.kind, key, link, nullptr, 0, nullptr, nullptr};
            continue;
        }
        if (param.kind != stNUMBER && param.kind != stSTRING) return;
        int slot = param.declare->frame_slot;
        // Parameters take the slots after numparams in order; a repeated name
        // (an error the plain entry reports) does not.
        if (slot != shape.params + 1 || param.store->frame_slot != slot || shape.params == MAX_QUICK_SLOTS) return;
        shape.numbers = shape.numbers && param.kind == stNUMBER;
        shape.strings = shape.strings || param.kind == stSTRING;
        shape.arg[shape.args++] = FrameArg{param.kind, shape.params, shape.params};
        shape.param[shape.params++] = FrameParam{param.kind, name_key(param.declare->name, true), slot};
    }
    shape.last = entry->pop;
    // The first locals come with the frame, up to one that repeats a name
    // (its MAKELOCAL then runs and reports).
    for (int i = 0; i < entry->local_count; ++i) {
        Command *local = entry->locals[i];
        int slot = local->frame_slot, at = shape.params + shape.locals;
        if (slot != at + 1 || at == MAX_QUICK_SLOTS) break;
        int type = local->count == sySTRING ? stSTRING : stNUMBER;
        shape.strings = shape.strings || type == stSTRING;
        shape.param[at] = FrameParam{type, name_key(local->name, true), slot};
        ++shape.locals;
        shape.last = local;
    }
    shape.filled = 1 + shape.params + shape.locals;
    shape.number_params = shape.numbers ? shape.params : -1;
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
    // The entry and the body's first locals (see SubEntry) are made in
    // every call before anything else of the body can run (the body is
    // entered only there): their slots are never empty when a command of
    // the body reads them.
    const SubEntry *entry = sub_entry_of(push);
    const Command *entry_end = !entry || !entry->pop ? nullptr
                               : entry->local_count  ? entry->locals[entry->local_count - 1]
                                                     : entry->pop;
    for (Command *cmd = push; cmd != end; cmd = cmd->next) {
        bool declares = cmd->type == cMAKELOCAL || cmd->type == cMAKESTATIC || cmd->type == cNUMPARAM;
        int type = variable_type(cmd);
        if (declares && type >= 0 && cmd->name && slot_of(locals, count, cmd, type) < 0) {
            if (count == room) {
                room = room ? room * 2 : 8;
                locals = static_cast<FrameLocal *>(my_realloc(locals, sizeof(FrameLocal) * room));
            }
            locals[count++] = FrameLocal{cmd->name, plain_length(cmd), type};
        }
        if (cmd == entry_end) entry_slots = count;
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
    trace_may_start = false;
    if (commandcount > outside_room) {
        my_free(outside_subs);
        outside_subs = static_cast<unsigned char *>(my_malloc(commandcount));
        outside_room = commandcount;
    }
    memset(outside_subs, 0, outside_room);
    for (Command *cmd = cmdroot; cmd && cmd != cmdhead; cmd = cmd->next)
        if ((cmd->type == cPOKE && cmd->aux == 's') || cmd->type == cCOMPILE) trace_may_start = true;
    for (Command *cmd = cmdroot; cmd && cmd != cmdhead; cmd = cmd->next) {
        if (cmd->type == cUSER_FUNCTION) {
            Command *end = cmd;
            while (end != cmdhead && end->type != cEND_FUNCTION) end = end->next;
            if (cmd->next != cmdhead && cmd->next->type == cPUSHSYMLIST) assign_slots(cmd->next);
            cmd = end;
            if (cmd == cmdhead) break;
            continue;
        }
        if (cmd->serial >= 0 && cmd->serial < outside_room) outside_subs[cmd->serial] = 1;
    }
}

namespace {

FrameShape *shape_at(const Command *push) {
    FrameShape *shape = push->frame ? push->frame->shape : nullptr;
    return shape && !shape->disabled ? shape : nullptr;
}

// The symbol list of a call of `shape`'s subroutine: the list the last
// finished call left, or a new one. Its first slots (`filled`) hold
// numparams, the parameters and the first locals, in the order the plain
// entry makes them; nothing in a call changes a filled slot, so a kept
// list's are still in place. The other slots are empty.
__attribute__((noinline)) SymbolList *new_frame(Command *push, FrameShape *shape) {
    pushsymlist_for(push);
    SymbolList *list = symhead;
    list->shape = shape;
    // The array parameters' symbols lie after the slots.
    int room = list->slot_count + shape->arrays;
    if (list->slot_room < room) {
        Symbol **slots = static_cast<Symbol **>(my_malloc(sizeof(Symbol *) * room));
        for (int i = 0; i < list->slot_count; ++i) slots[i] = list->slots[i];
        my_free(list->slots);
        list->slots = slots;
        list->slot_room = room;
    }
    Symbol *count = make_symbol(syNUMBER, shape->count_key, nullptr);
    append(list, count);
    list->slots[shape->count_slot] = count;
    for (int i = 0; i < shape->args; ++i) {
        const FrameArg &arg = shape->arg[i];
        if (arg.type == stNUMBER || arg.type == stSTRING) {
            const FrameParam &param = shape->param[arg.index];
            Symbol *symbol = make_symbol(param.type == stNUMBER ? syNUMBER : sySTRING, param.key, nullptr);
            append(list, symbol);
            list->slots[param.slot] = symbol;
        } else {
            Symbol *symbol = make_symbol(syARRAY, shape->array[arg.index].key, nullptr);
            append(list, symbol);
            list->slots[list->slot_count + arg.index] = symbol;
        }
    }
    for (int i = shape->params, made = shape->params + shape->locals; i < made; ++i) {
        const FrameParam &param = shape->param[i];
        Symbol *symbol = make_symbol(param.type == stNUMBER ? syNUMBER : sySTRING, param.key, nullptr);
        append(list, symbol);
        list->slots[param.slot] = symbol;
    }
    list->own_last = list->last;
    return list;
}

inline SymbolList *open_frame(Command *push, FrameShape *shape) {
    forget_refs_quickly(shape->clear);
    SymbolList *list = shape->spare;
    if (list) {
        shape->spare = list->outer;
        list->inner = nullptr;
        list->outer = symhead;
        symhead->inner = list;
        symhead = list;
        for (int i = shape->filled; i < list->slot_count; ++i) list->slots[i] = nullptr;
    } else {
        list = new_frame(push, shape);
    }
    list->slots[shape->count_slot]->value = shape->args;
    return list;
}

// The first locals start as MAKELOCAL makes them: a number is 0, a string
// has no text yet (a kept list's texts went at its return).
inline void reset_locals(Symbol **slots, const FrameShape *shape) {
    for (int i = shape->params + 1; i < shape->filled; ++i) slots[i]->value = 0.0;
}

// The values of the numbers and strings passed go to their parameters; the
// arguments and the free entry below them are taken from the stack.
inline Command *take_arguments(SymbolList *list, const FrameShape *shape, StackEntry *const *args, StackEntry *entry) {
    Symbol **slots = list->slots;
    for (int i = 0; i < shape->params; ++i) {
        Symbol *symbol = slots[shape->param[i].slot];
        if (shape->param[i].type == stNUMBER) {
            symbol->value = args[i]->value;
        } else {
            // The text moves from the stack entry to the variable.
            char *text = static_cast<char *>(args[i]->data);
            args[i]->data = nullptr;
            symbol->pointer = text ? text : my_strdup("");
        }
    }
    reset_locals(slots, shape);
    stackhead = entry;
    return shape->last;
}

}  // namespace

namespace {

__attribute__((noinline)) void gather_elements(Command *push, FrameShape *shape) {
    shape->gathered = true;
    Command *end = push;
    while (end != cmdhead && end->type != cEND_FUNCTION) end = end->next;
    for (int i = 0; i < shape->arrays; ++i) {
        FrameArray &array = shape->array[i];
        for (Command *cmd = push; cmd != end; cmd = cmd->next) {
            int serial = cmd->serial;
            if (serial < 0 || serial >= parameter_link_room || parameter_links[serial] != array.link) continue;
            array.elements =
                static_cast<Command **>(my_realloc(array.elements, sizeof(Command *) * (array.element_count + 1)));
            array.elements[array.element_count++] = cmd;
        }
    }
}

// The element commands of the array parameters get the arrays passed in
// their caches at once, where each would find it at its first search in
// this call (the search of the parameter's name finds the array passed,
// of the command's kind as resolve_array checks). A cache filled before it
// is used shows only in the trace, so this is done only while the trace
// cannot be switched on.
void bind_elements(Command *push, FrameShape *shape, Symbol *const *passed) {
    if (!shape->gathered) gather_elements(push, shape);
    for (int i = 0; i < shape->arrays; ++i) {
        const Array *array = static_cast<const Array *>(passed[i]->pointer);
        bool strings = array->kind == 's';
        const FrameArray &parameter = shape->array[i];
        for (int j = 0; j < parameter.element_count; ++j) {
            Command *cmd = parameter.elements[j];
            if (cmd->type == cDOARRAY && (cmd->aux >= 2) == strings) cmd->symbol = passed[i];
        }
    }
}

}  // namespace

Command *enter_frame(Command *push) {
    FrameShape *shape = shape_at(push);
    if (!shape) return nullptr;
    // The arguments lie last one on top, above the free entry.
    StackEntry *args[MAX_QUICK_SLOTS];
    StackEntry *entry = stackhead->next;
    if (!shape->arrays) {
        for (int i = shape->params - 1; i >= 0; --i) {
            if (entry->type != shape->param[i].type) return nullptr;
            args[i] = entry;
            entry = entry->next;
        }
        if (entry->type != stFREE) return nullptr;
        return take_arguments(open_frame(push, shape), shape, args, entry);
    }
    for (int i = shape->args - 1; i >= 0; --i) {
        const FrameArg &arg = shape->arg[i];
        if (entry->type != arg.type) return nullptr;
        args[arg.at] = entry;
        entry = entry->next;
    }
    if (entry->type != stFREE) return nullptr;
    // The arrays passed, found as the plain entry finds them from inside the
    // call (in the caller's list, then the globals), by the names' kept
    // texts where the references still carry them; a name that finds no
    // array takes the plain entry (its dummy array).
    Symbol *passed[MAX_QUICK_SLOTS];
    for (int i = 0; i < shape->arrays; ++i) {
        const StackEntry *reference = args[MAX_QUICK_SLOTS - 1 - i];
        const char *name = static_cast<const char *>(reference->data);
        FrameArray &parameter = shape->array[i];
        if (name && name != parameter.passed_name) {
            // A name no symbol ever had may get one later: not kept.
            parameter.passed_key = name_key(name, false);
            parameter.passed_name = parameter.passed_key ? name : nullptr;
        }
        Symbol *array = !name                           ? nullptr
                        : name == parameter.passed_name ? lookup(parameter.passed_key, name, syARRAY, gsFIND)
                                                        : get_sym(name, syARRAY, gsFIND);
        if (!array || !array->pointer) return nullptr;
        passed[i] = array;
    }
    SymbolList *list = open_frame(push, shape);
    Symbol **slots = list->slots;
    for (int i = 0, arrays = shape->arrays; i < arrays; ++i) {
        link_symbols(slots[list->slot_count + i], passed[i]);
        shape->array[i].link->symbol = passed[i];  // what a search of the name finds in this call
    }
    if (!trace_may_start) bind_elements(push, shape, passed);
    return take_arguments(list, shape, args, entry);
}

Command *enter_frame_numbers(Command *push, const double *values, int count) {
    FrameShape *shape = push->frame ? push->frame->shape : nullptr;
    if (!shape || shape->number_params != count) return nullptr;
    // The parameters take the slots after numparams in order.
    Symbol **slots = open_frame(push, shape)->slots;
    for (int i = 0; i < count; ++i) slots[i + 1]->value = values[i];
    reset_locals(slots, shape);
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
        if (shapes[i]) {
            shapes[i]->disabled = true;
            shapes[i]->number_params = -1;
        }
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

__attribute__((noinline)) void clearrefs(Command *cmd) {
    if (cmd->frame) ++cmd->frame->clears;
    if (debugging())
        traced_clearrefs(cmd);
    else if (cmd->aux != NOTHING_TO_FORGET)
        forget_gathering(cmd);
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

// Flattened, so that the copying push, the common case, is inlined here whole.
__attribute__((flatten)) void pushstrsym(Command *cmd) {
    char *text = *string_storage(cmd);
    if (__builtin_expect(cmd->aux == LEND_TEXT, 0)) {
        push_lent_string(text ? text : "");
        return;
    }
    push_string(text ? text : "");
}

void push_string_result(Command *cmd) {
    char **storage = string_storage(cmd);
    char *text = *storage;
    if (!text) {
        push_string("");
        return;
    }
    *storage = nullptr;
    push_string_owned(text);
}

void popstrsym(Command *cmd) {
    char **storage = string_storage(cmd);
    StackEntry *entry = pop(stSTRING);
    // Take the popped text over instead of copying it: the stack entry would
    // release it at the next push anyway.
    char *text = static_cast<char *>(entry->data);
    entry->data = nullptr;
    drop_text(*storage);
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
