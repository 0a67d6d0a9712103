// The optimiser's view of the run loop: fused commands and the cached
// storage helpers they share with the plain executors.
#pragma once

#include "orv.h"

// cFUSED, the internal command type of a fused run, lies above the real
// command types and never shows in a trace: the optimiser only runs, and
// fused commands only execute, while the trace is off (`unfuse_all` undoes
// the fusion when the trace is switched on at run time).

// Rewrites runs of plain numeric commands of the program into fused commands.
void optimize_program();
// Executes a fused command; leaves `current` on the last command it stood for.
void run_fused(Command *cmd);
// Gives every fused command its own type and operand back.
void unfuse_all();
extern int fused_count;
// Whether optimize_program changed anything that unfuse_all gives back.
extern bool optimized;

// Marks (in `aux`) a CLEARREFS of a subroutine whose commands keep no symbols.
constexpr int NOTHING_TO_FORGET = 1;

// The commands whose caches a CLEARREFS forgets, gathered once into an array
// (by the CLEARREFS's serial number): clearing through it needs no walk
// along the chain. The chain only grows at its end (code compiled at run
// time), which `tail` notices.
struct RefList {
    Command **items;
    int count;
    Command *tail;
};
extern RefList *ref_lists;
extern int ref_list_room;

// The list of `clear` when it is gathered and still whole; null otherwise.
inline RefList *gathered_refs(const Command *clear) {
    unsigned serial = static_cast<unsigned>(clear->serial);
    if (serial >= static_cast<unsigned>(ref_list_room)) return nullptr;
    RefList *refs = &ref_lists[serial];
    return refs->tail && !refs->tail->next_named ? refs : nullptr;
}
// Clears the caches of `clear`'s list, gathering it first (trace off).
void forget_gathering(Command *clear);

// CLEARREFS, in short where the trace is off and there is nothing to forget.
inline void forget_refs(Command *clear) {
    if (clear->aux != NOTHING_TO_FORGET || infolevel > NOTE)
        clearrefs(clear);
    else if (clear->frame)
        ++clear->frame->clears;
}
// The same, also clearing a gathered list in line (for the quick ways into
// and out of a call).
inline void forget_refs_quickly(Command *clear) {
    if (infolevel > NOTE) {
        clearrefs(clear);
        return;
    }
    if (clear->frame) ++clear->frame->clears;
    if (clear->aux == NOTHING_TO_FORGET) return;
    if (RefList *refs = gathered_refs(clear))
        for (Command **item = refs->items, **end = item + refs->count; item != end; ++item) (*item)->symbol = nullptr;
    else
        forget_gathering(clear);
}

// Gives the variables of each subroutine's parameters, locals and statics
// a frame slot, so that the subroutine's own commands reach them directly;
// drop_frame_slots takes them back (before the trace is switched on).
void assign_frame_slots();
// Whether the trace can be switched on while the program runs (set by
// assign_frame_slots): by a poke with a text (which may name the
// infolevel), or by code compiled at run time. Until it is, which
// CLEARREFS forgot a cache, and the `seen` of a command reaching its slot,
// show nowhere.
extern bool trace_may_start;
void drop_frame_slots();
// Makes the frame of a subroutine call at once when the subroutine (whose
// symbol list `push` makes) has plain parameters and the stack holds exactly
// such arguments: takes them and returns the last command of the entry.
// Returns null, having changed nothing, when the plain entry has to run.
Command *enter_frame(Command *push);
// The same for arguments that are all numbers, given in order.
Command *enter_frame_numbers(Command *push, const double *values, int count);
// Leaves the symbol list of a call whose kept frame holds only numbers and
// has had no locals made (popsymlist, in short, for use while the trace is
// off); false, having changed nothing, when popsymlist has to run.
bool leave_kept_numbers();
// Calls subroutine `call` (a QCALL) with these numbers as its arguments, at
// once; false, having changed nothing, when it cannot be done this way.
bool call_with_numbers(Command *call, const double *values, int count);
// Returns `value` from a subroutine whose exit (CLEARREFS `clear`,
// POPSYMLIST, RETVAL, RET_FROM_FUN) follows, when the return address lies
// below the top `mirrored` entries of the stack (which are dropped).
bool return_number(Command *clear, double value, int mirrored);
// Whether `name` is a subroutine: a call of it is then made, not an array read.
bool names_subroutine(const char *name);
// Returns from a subroutine at once (CLEARREFS `clear`, POPSYMLIST, RETVAL
// `retval`, RET_FROM_FUN) when the value to return lies above the return
// address; false, having changed nothing, when the plain commands must run.
bool leave_call(Command *clear, Command *retval);
// PUSHSTRSYM of a parameter or first local right before its subroutine's
// way out: the variable's text goes onto the stack as it is (the way out
// releases the variable next).
void push_string_result(Command *cmd);

// The symbol in the current frame's slot of a command that names a
// subroutine local; null when the local has not been made (yet).
inline Symbol *frame_symbol(const Command *cmd) {
    int slot = cmd->frame_slot;
    return slot < symhead->slot_count ? symhead->slots[slot] : nullptr;
}

// Storage of the numeric variable of a PUSHDBLSYM or POPDBLSYM command:
// its frame slot, or resolved once (core/symbol.cpp) and kept until
// CLEARREFS forgets it.
double *resolve_number(Command *cmd);
// get_sym for the name of a command, without hashing the name each time.
Symbol *get_sym_of(Command *cmd, int type, SymbolSearch mode);
// A command that names a subroutine local fills its cache only with what it
// found while the local's slot was still empty (see search_number), so the
// cache is looked at first: a variable of the main program costs no more.
// For an element command of a subroutine that names one of its array
// parameters (and nothing else of the subroutine declares that name): the
// parameter's ARRAYLINK, by the element command's serial number
// (link_array_parameters fills it in).
extern Command **parameter_links;
extern int parameter_link_room;

// What the search for an element command's array finds, when the command
// names an array parameter whose ARRAYLINK has run since the subroutine's
// last CLEARREFS: the link keeps it in its cache. Both caches are forgotten
// by the same CLEARREFS (they belong to one subroutine), so while the
// link's is set, the call in progress is the one that made it; and in that
// call the parameter's name finds nothing else.
inline Symbol *linked_parameter(const Command *cmd) {
    int serial = cmd->serial;
    if (serial < 0 || serial >= parameter_link_room || infolevel > NOTE) return nullptr;
    const Command *link = parameter_links[serial];
    return link ? static_cast<Symbol *>(link->symbol) : nullptr;
}

// The symbol of a command that names one of the slots a call fills before
// its body runs (numparams, the parameters, the first locals): a body is
// entered only through its entry (its labels are its own), so while one of
// its commands runs, the current symbol list is its call's and that slot is
// filled. `seen` keeps what the command's cache would hold, had it searched
// (see keep_as_searched).
inline Symbol *filled_slot(Command *cmd, const SubFrame *frame, int slot) {
    cmd->seen = frame->clears;
    return symhead->slots[slot];
}

inline void *storage_of(Symbol *symbol, int type) {
    return type == syNUMBER ? static_cast<void *>(&symbol->value) : static_cast<void *>(&symbol->pointer);
}

// The storage of a variable of a subroutine that its command's cache does
// not hold: its slot, or the global it keeps; null when it has to be found
// by name.
inline void *frame_storage(Command *cmd, int type) {
    int slot = cmd->frame_slot;
    if (slot >= 0) {
        const SubFrame *frame = cmd->frame;
        if (slot < frame->entry_slots) return storage_of(filled_slot(cmd, frame, slot), type);
        if (Symbol *symbol = frame_symbol(cmd)) {
            cmd->seen = frame->clears;
            return storage_of(symbol, type);
        }
    } else if (void *global = cmd->global) {
        return cmd->symbol = global;
    }
    return nullptr;
}

inline double *number_slot(Command *cmd) {
    if (double *slot = static_cast<double *>(cmd->symbol)) return slot;
    if (void *storage = frame_storage(cmd, syNUMBER)) return static_cast<double *>(storage);
    return resolve_number(cmd);
}

// Storage of the string variable of a PUSHSTRSYM or POPSTRSYM command.
char **resolve_string(Command *cmd);
inline char **string_slot(Command *cmd) {
    if (char **slot = static_cast<char **>(cmd->symbol)) return slot;
    if (void *storage = frame_storage(cmd, sySTRING)) return static_cast<char **>(storage);
    return resolve_string(cmd);
}
