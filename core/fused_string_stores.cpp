// String assignments as one operation of a fused run (see
// fused_string_stores.h): how a statement's commands are recognised and
// lowered, and how the operation writes the text into its target.
#include "fused_string_stores.h"

#include "fused_elements.h"
#include "fused_values.h"

namespace fastpath {

namespace {

bool element_command(const Command *cmd) { return cmd->type == cDOARRAY || cmd->type == cFUNCTION_OR_ARRAY; }

// The numbers from `from` on, as far as a numeric run could take them
// without an index list of its own: returns the first command not taken, and
// in `values` how many numbers they leave (-1 when they reach below where
// they started), in `peak` the most they hold at once.
Command *numeric_span(Command *from, int &values, int &peak) {
    values = peak = 0;
    Command *cmd = from;
    for (; cmd && cmd != cmdhead; cmd = cmd->next) {
        int pops, pushes;
        bool ends;
        if (cmd->type == cPUSHFREE || element_command(cmd) || !effect(cmd, pops, pushes, ends) || ends) break;
        if (values < pops) {
            values = -1;
            return cmd;
        }
        values += pushes - pops;
        if (values > peak) peak = values;
    }
    return cmd;
}

// The read of a string element that closes an index list of `indices` numbers.
bool string_element_read(const Command *cmd, int indices) {
    if (!cmd || cmd == cmdhead || !cmd->name || indices < 1 || indices > MAX_DIMENSIONS) return false;
    if (cmd->type == cDOARRAY) return cmd->aux == 2 && (cmd->count <= 0 || cmd->count == indices);
    return cmd->type == cSTRINGFUNCTION_OR_ARRAY && !names_subroutine(cmd->name);
}

// A stretch of commands whose numbers the run's own operations compute.
struct Span {
    Command *from, *stop;
    int values, peak;
};

// Recognises the commands of one statement.
class StoreParser {
public:
    StringStore store{};
    Span spans[MAX_PIECES + 1];
    int span_count = 0;

    Command *parse(Command *first) {
        store.first = first;
        Command *cmd = first;
        bool element_target = false;
        int strings = 0;
        if (first->type == cFUNCTION) {
            // chr$ of the number already on top: the first operand.
            StringPiece &piece = store.pieces[store.count++];
            piece = StringPiece{};
            piece.cmd = first;
            piece.kind = 'c';
            piece.indices = 1;
            store.kept = 1;
            strings = 1;
            cmd = first->next;
        } else if (first->type == cPUSHFREE) {
            int values, peak;
            Command *stop = numeric_span(first->next, values, peak);
            if (!string_element_read(stop, values)) {
                // The free entry of the target's index list, followed by an
                // operand, or by the number of chr$ as the first operand.
                bool chr = stop && stop != cmdhead && stop->type == cFUNCTION && stop->count == fCHR;
                int indices = chr ? values - 1 : values;
                if (indices < 1 || indices > MAX_DIMENSIONS || stop == first->next || !stop || stop == cmdhead ||
                    (!chr && !may_start_string_store(stop->type)))
                    return nullptr;
                add_span(first->next, stop, values, peak);
                store.target_indices = indices;
                element_target = true;
                cmd = stop;
                if (chr) {
                    StringPiece &piece = store.pieces[store.count++];
                    piece = StringPiece{};
                    piece.cmd = stop;
                    piece.kind = 'c';
                    piece.indices = 1;
                    strings = 1;
                    cmd = stop->next;
                }
            }
        }
        for (;;) {
            if (!cmd || cmd == cmdhead) return nullptr;
            if (strings == 1 && ends_store(cmd, element_target)) break;
            if (cmd->type == cCONCAT && strings >= 2) {
                --strings;
                cmd = cmd->next;
                continue;
            }
            if (store.count == MAX_PIECES || span_count == MAX_PIECES + 1) return nullptr;
            cmd = piece(cmd, strings > 0);
            if (!cmd) return nullptr;
            ++strings;
        }
        store.target = cmd;
        store.values = store.kept;
        store.form = (store.count > 1 ? 2 : 0) | (store.slices ? 1 : 0);
        for (int i = 0; i < span_count; ++i) store.values += spans[i].values;
        return cmd;
    }

private:
    void add_span(Command *from, Command *stop, int values, int peak) {
        spans[span_count++] = Span{from, stop, values, peak};
    }

    // A left$, right$ or mid$ of the operand whose last command is `text`,
    // its numbers computed by the run: takes them and returns the function's
    // command; `text` otherwise.
    Command *slice_of(StringPiece &piece, Command *text) {
        if (span_count == MAX_PIECES + 1) return text;
        int values, peak;
        Command *stop = numeric_span(text->next, values, peak);
        if (stop == text->next || !stop || stop == cmdhead || stop->type != cFUNCTION || !slice_function(stop->count) ||
            values != function_arg_count(stop->count) - 1)
            return text;
        add_span(text->next, stop, values, peak);
        piece.slice = stop->count;
        store.slices = true;
        return stop;
    }

    static bool ends_store(const Command *cmd, bool element_target) {
        if (!cmd->name) return false;
        if (!element_target) return cmd->type == cPOPSTRSYM;
        return cmd->type == cDOARRAY && cmd->aux == 3;
    }

    // One operand starting at `cmd`; returns the command after it. chr$ of
    // a number is taken only after another operand (a statement's first
    // command starts its lowering).
    Command *piece(Command *cmd, bool after_operand) {
        StringPiece &piece = store.pieces[store.count];
        piece = StringPiece{};
        piece.cmd = cmd;
        switch (cmd->type) {
            case cPUSHSTR:
                piece.kind = 'k';
                piece.text = cmd->data ? static_cast<const char *>(cmd->data) : "";
                piece.length = strlen(piece.text);
                break;
            case cPUSHSTRSYM:
                if (!cmd->name) return nullptr;
                piece.kind = 'v';
                cmd = slice_of(piece, cmd);
                break;
            case cPUSHFREE: {
                int values, peak;
                Command *stop = numeric_span(cmd->next, values, peak);
                if (stop == cmd->next || !string_element_read(stop, values)) return nullptr;
                add_span(cmd->next, stop, values, peak);
                piece.kind = 'e';
                piece.cmd = stop;
                piece.indices = values;
                cmd = slice_of(piece, stop);
                break;
            }
            default: {
                if (!after_operand) return nullptr;
                int values, peak;
                Command *stop = numeric_span(cmd, values, peak);
                if (stop == cmd || values != 1 || !stop || stop == cmdhead || stop->type != cFUNCTION ||
                    stop->count != fCHR)
                    return nullptr;
                add_span(cmd, stop, 1, peak);
                piece.kind = 'c';
                piece.cmd = stop;
                piece.indices = 1;
                cmd = stop;
                break;
            }
        }
        ++store.count;
        return cmd->next;
    }
};

// The slot of the string element of `array` at the indices `at` (the first
// one lowest), within the bounds as doarray takes them; null otherwise.
FASTPATH_INLINE char **slot_within(const Array *array, const double *at, int indices) {
    long offset;
    if (!element_offset(array, at, indices, offset)) [[unlikely]]
        return nullptr;
    return static_cast<char **>(array->elements) + offset;
}

FASTPATH_INLINE const Array *string_array(const Symbol *symbol, int indices) {
    const Array *array = symbol ? static_cast<const Array *>(symbol->pointer) : nullptr;
    return array && array->kind == 's' && array->dimensions == indices ? array : nullptr;
}

// The element command's array found as doarray finds it (a first run, or
// after CLEARREFS), or null when doarray would do anything else.
[[gnu::noinline]] char **element_slot_found(Command *cmd, int mode, const double *at, int indices) {
    if (cmd->type != cDOARRAY || cmd->aux != mode) return nullptr;
    Symbol *symbol = resolve_array(cmd);
    if (!symbol) return nullptr;
    if (cmd->count <= 0) cmd->count = indices;
    if (cmd->count != indices) return nullptr;
    const Array *array = string_array(symbol, indices);
    return array ? slot_within(array, at, indices) : nullptr;
}

// The slot of the string element `cmd` stands for (`mode` 2 read, 3
// store) at the indices `at`; null when doarray would do anything else
// (report, convert the command, find no array).
FASTPATH_INLINE char **element_slot(Command *cmd, int mode, const double *at, int indices) {
    const Symbol *symbol = static_cast<const Symbol *>(cmd->symbol);
    if (!symbol || cmd->type != cDOARRAY || cmd->aux != mode || cmd->count != indices) [[unlikely]]
        return element_slot_found(cmd, mode, at, indices);
    const Array *array = string_array(symbol, indices);
    return array ? slot_within(array, at, indices) : nullptr;
}

}  // namespace

namespace {

Command *lower_parsed(StoreParser &parser, Command *first, Op *ops, int &count, int op_room, int value_room,
                      int &absorbed) {
    Command *last = parser.parse(first);
    if (!last) return nullptr;
    StringStore &store = parser.store;
    if (store.values > value_room || store.values > MAX_DEPTH / 2) return nullptr;
    int at = count, held = store.kept;
    for (int i = 0; i < parser.span_count; ++i) {
        const Span &span = parser.spans[i];
        // The numbers the run holds while it computes this span.
        if (held + span.peak > value_room) return nullptr;
        held += span.values;
        Op lowered[MAX_OPS];
        int n, depth, lowest;
        Command *end;
        collect_until(span.from, span.stop, lowered, n, depth, lowest, end);
        if (n < 1 || !end || end->next != span.stop || depth != span.values || lowest != 0 ||
            !all_quiet(lowered, lowered + n) || at + n + 1 > op_room)
            return nullptr;
        memcpy(ops + at, lowered, sizeof(Op) * n);
        at += n;
    }
    StringStore *kept = static_cast<StringStore *>(my_permanent(sizeof(StringStore)));
    *kept = store;
    Op op{};
    op.code = oSSET;
    op.cmd = first;
    op.last = last;
    op.strings = kept;
    ops[at++] = op;
    count = at;
    for (Command *cmd = first;; cmd = cmd->next) {
        ++absorbed;
        if (cmd == last) break;
    }
    return last;
}

}  // namespace

Command *lower_string_store(Command *first, Op *ops, int &count, int op_room, int value_room, int &absorbed) {
    StoreParser parser;
    return lower_parsed(parser, first, ops, count, op_room, value_room, absorbed);
}

Command *lower_string_store_at_chr(Command *chr, Op *ops, int &count, int op_room, int value_room, int &absorbed) {
    if (chr->type != cFUNCTION || chr->count != fCHR) return nullptr;
    StoreParser parser;
    return lower_parsed(parser, chr, ops, count, op_room, value_room, absorbed);
}

namespace {

// The text and length of one operand (`chr` room for chr$'s character), and
// in `base` the whole text a slice is taken of (the text itself otherwise);
// false when its command has to run as itself. A slice's text does not end
// at its length.
template <bool Slices>
FASTPATH_INLINE bool piece_text(const StringPiece &piece, const double *&numbers, char *chr, const char *&text,
                                size_t &length, const char *&base) {
    switch (piece.kind) {
        case 'k':
            base = text = piece.text;
            length = piece.length;
            return true;
        case 'v': {
            const char *own = *string_slot(piece.cmd);
            base = text = own ? own : "";
            if (Slices && piece.slice) {
                slice_text(piece.slice, numbers, text, length);
                return true;
            }
            length = strlen(text);
            return true;
        }
        case 'e': {
            char **slot = element_slot(piece.cmd, 2, numbers, piece.indices);
            if (!slot) [[unlikely]]
                return false;
            numbers += piece.indices;
            base = text = *slot ? *slot : "";
            if (Slices && piece.slice) {
                slice_text(piece.slice, numbers, text, length);
                return true;
            }
            length = strlen(text);
            return true;
        }
        default: {
            // chr$: as the function converts, or it reports.
            double x = *numbers++;
            double k = maths::floor(x);
            if (!(k >= 0 && k <= 255)) [[unlikely]]
                return false;
            chr[0] = static_cast<char>(static_cast<int>(k));
            chr[1] = '\0';
            base = text = chr;
            length = k != 0 ? 1 : 0;
            return true;
        }
    }
}

FASTPATH_INLINE char **target_slot(const StringStore *store, const double *at) {
    return store->target_indices ? element_slot(store->target, 3, at, store->target_indices)
                                 : string_slot(store->target);
}

// One operand: copied over the target's text when its block has room.
template <bool Slices>
FASTPATH_INLINE bool move_string(const Op *op, const double *at) {
    const StringStore *store = op->strings;
    const double *numbers = at + store->target_indices;
    char chr[2];
    const char *text, *base;
    size_t length;
    if (!piece_text<Slices>(store->pieces[0], numbers, chr, text, length, base)) [[unlikely]]
        return false;
    char **slot = target_slot(store, at);
    if (!slot) [[unlikely]]
        return false;
    char *old = *slot;
    if (!Slices && old == text) return true;  // the same text (a$ = a$)
    if (old && length < my_block_room(old)) {
        if (!Slices) {
            memcpy(old, text, length + 1);
            return true;
        }
        // A slice of the target's own text moves within it (a$ = mid$(a$, 2)).
        memmove(old, text, length);
        old[length] = '\0';
        return true;
    }
    current = op->last;  // a failing allocation is reported at the statement
    char *copy = static_cast<char *>(my_malloc(length + 1));
    memcpy(copy, text, length);
    copy[length] = '\0';
    *slot = copy;
    if (old) drop_text(old);
    return true;
}

}  // namespace

namespace {

// A concatenation; `Slices` when an operand is a slice, which may lie within
// the target's own text.
template <bool Slices>
bool store_pieces(const Op *op, const double *at) {
    const StringStore *store = op->strings;
    const double *numbers = at + store->target_indices;
    const char *texts[MAX_PIECES], *bases[MAX_PIECES];
    size_t lengths[MAX_PIECES];
    char chars[MAX_PIECES][2];
    size_t total = 0;
    int count = store->count;
    for (int i = 0; i < count; ++i) {
        if (!piece_text<Slices>(store->pieces[i], numbers, chars[i], texts[i], lengths[i], bases[i])) [[unlikely]]
            return false;
        total += lengths[i];
    }
    char **slot = target_slot(store, at);
    if (!slot) [[unlikely]]
        return false;
    char *old = *slot;
    // Whether an operand after the first one reads the target's own text.
    bool aliased = false;
    for (int i = 1; i < count; ++i) aliased = aliased || (Slices ? bases[i] : texts[i]) == old;
    bool sliced = false;
    if (Slices) {
        // A slice of the target's own text anywhere but at its start, first:
        // the text is built in a new block.
        if (old && bases[0] == old && texts[0] != old) aliased = true;
        for (int i = 1; i < count; ++i) sliced = sliced || (bases[i] == old && store->pieces[i].slice);
    }
    size_t from = 0;
    int start = 0;
    char *text, *dropped = nullptr;
    // A failing allocation is reported at the statement.
    current = op->last;
    if (old && texts[0] == old) {
        // The target's text comes first: the rest is appended to it.
        if (count == 1) return true;
        from = lengths[0];
        start = 1;
        // In place unless a later operand reads the target's text where the
        // rest is written: a slice of it, or all of it after a shorter first part.
        bool moves = sliced || (aliased && store->pieces[0].slice);
        if (total + 1 <= my_block_room(old) && !moves) {
            text = old;
        } else if (!aliased) {
            text = static_cast<char *>(my_realloc(old, total + 1));
        } else {
            text = static_cast<char *>(my_malloc(total + 1));
            memcpy(text, old, from);
            dropped = old;
        }
    } else if (old && !aliased && total + 1 <= my_block_room(old)) {
        text = old;
    } else {
        text = static_cast<char *>(my_malloc(total + 1));
        dropped = old;
    }
    for (int i = start; i < count; ++i) {
        if (lengths[i]) memcpy(text + from, texts[i], lengths[i]);
        from += lengths[i];
    }
    text[total] = '\0';
    *slot = text;
    // Only now: an operand may have been read from the old text.
    if (dropped) drop_text(dropped);
    return true;
}

}  // namespace

bool store_string(const Op *op, const double *at) {
    int form = op->strings->form;
    if (form == 0) return move_string<false>(op, at);
    if (form == 2) return store_pieces<false>(op, at);
    return form == 1 ? move_string<true>(op, at) : store_pieces<true>(op, at);
}

void leave_string_store(const Op *op, const double *v, int d, int mirrored) {
    write_back(v, d - op->strings->values + op->strings->kept, mirrored);
    Command *first = op->cmd;
    if (first->type != cFUSED) {
        current = first->prev;
        return;
    }
    // The head of a run runs as itself here (the run loop would enter the run again).
    Fused *own = static_cast<Fused *>(first->data);
    first->type = own->type;
    first->data = own->data;
    switch (first->type) {
        case cPUSHFREE: push()->type = stFREE; break;
        case cPUSHSTR: pushstr(first); break;
        default: pushstrsym(first); break;
    }
    first->type = cFUSED;
    first->data = own;
    current = first;
}

}  // namespace fastpath
