// A pass before the run loop that fuses runs of plain numeric commands
// (constants, variables, arithmetic, comparisons, stores, for-loop checks,
// decisions) into one command evaluated on a small local stack of doubles.
//
// The command list stays the program's truth: the first command of a run
// becomes the fused command (its own type and operand are kept in the fused
// record), and the commands it stands for stay linked, unchanged, so that
// walks over the list (break, continue, on-goto lists) see what they always
// saw. A run never contains a label or any other command that control can
// reach other than from its predecessor, and the fused command leaves
// `current` on the last command it executed, so the run loop's normal advance
// goes on after it. Whenever the fast way does not apply (an operand below
// the run is not a number), the first command runs as itself and the rest of
// the run follows as plain commands.
#include <malloc.h>

#include <cfloat>
#include <cmath>
#include <cstring>

#include "arithmetic.h"
#include "builtins.h"
#include "command_table.h"
#include "fastpath.h"
#include "maths.h"
#include "structure.h"

int fused_count = 0;
bool optimized = false;
#ifdef ORV_FUZZ
extern long fuzz_budget;  // core/commands.cpp
#endif

namespace {

// The operations in the order of their codes; the dispatch table of the
// evaluator is made from the same list.
#define FUSED_OPERATIONS(X)                                                                      \
    X(oK)  /* push constant */                                                                   \
    X(oV)  /* push variable */                                                                   \
    X(oST) /* pop into variable */                                                               \
    X(oADD)                                                                                      \
    X(oSUB)                                                                                      \
    X(oMUL)                                                                                      \
    X(oDIV)                                                                                      \
    X(oPOW)                                                                                      \
    X(oNEG)                                                                                      \
    X(oLT)                                                                                       \
    X(oGT)                                                                                       \
    X(oLE)                                                                                       \
    X(oGE)                                                                                       \
    X(oEQ)                                                                                       \
    X(oNE)                                                                                       \
    X(oAND)                                                                                      \
    X(oOR)                                                                                       \
    X(oNOT)                                                                                      \
    X(oFN)       /* numeric built-in function computed here */                                   \
    X(oFORCHECK) /* for-loop bounds check */                                                     \
    X(oCALL)     /* any other command: run its own executor on the real stack */                 \
    X(oFREE)     /* the free entry that starts an index list */                                  \
    X(oARRAY)    /* element of a numeric array: read (mode 0) or assign (mode 1) */              \
    X(oGOTO)     /* a goto, ends the run */                                                      \
    X(oMOD)      /* mod(x, y) */                                                                 \
    X(oFORLOOP)  /* the next pass of a for loop, ends the run */                                 \
    X(oDECIDE)   /* ends the run */                                                              \
    X(oSHORT)    /* and/or short cut, ends the run */                                            \
    /* operand folded into the operation */                                                      \
    X(oADDK)                                                                                     \
    X(oSUBK)                                                                                     \
    X(oMULK)                                                                                     \
    X(oADDV)                                                                                     \
    X(oSUBV)                                                                                     \
    X(oMULV)                                                                                     \
    X(oLTK)                                                                                      \
    X(oGTK)                                                                                      \
    X(oLEK)                                                                                      \
    X(oGEK)                                                                                      \
    X(oEQK)                                                                                      \
    X(oNEK)                                                                                      \
    X(oDIVK)   /* division by a constant that is not zero */                                     \
    X(oLEAVE)  /* end of a run joined to another: the run loop goes on after it */               \
    X(oSKIPIF) /* and/or short cut within the run: skips the right operand */                    \
    /* The forms of a segment (runs laid out with the commands between them): */                 \
    X(oJUMP)   /* a goto, break or continue; `cmd2` the target `to` was found for */             \
    X(oBRANCH) /* a decision: the goto after it when false, `to` when true */                    \
    X(oLOOP)   /* a for loop's next pass: `to` when it goes on */                                \
    X(oMARK)   /* the first-pass mark of a for loop (RESETSKIPONCE) */                           \
    /* Elements of a one-dimensional numeric array (`kind` 1, `mode` as oARRAY): */              \
    X(oAGET1) /* read, the index on the stack above the free entry */                            \
    X(oASET1) /* assign, the index and the value on the stack */                                 \
    X(oAGETV) /* read at the index in the variable of `cmd2` (free entry and index folded in) */ \
    X(oAGETX) /* read, the index on the stack without the free entry */                          \
    X(oASETX) /* assign, the index and the value on the stack without the free entry */          \
    /* A comparison and the decision after it, in a segment (as oBRANCH). */                     \
    X(oBLT)                                                                                      \
    X(oBGT)                                                                                      \
    X(oBLE)                                                                                      \
    X(oBGE)                                                                                      \
    X(oBEQ)                                                                                      \
    X(oBNE)                                                                                      \
    X(oBLTK)                                                                                     \
    X(oBGTK)                                                                                     \
    X(oBLEK)                                                                                     \
    X(oBGEK)                                                                                     \
    X(oBEQK)                                                                                     \
    X(oBNEK)                                                                                     \
    /* a variable compared with a constant and decided on: `cmd` the variable */                 \
    X(oBVLTK)                                                                                    \
    X(oBVGTK)                                                                                    \
    X(oBVLEK)                                                                                    \
    X(oBVGEK)                                                                                    \
    X(oBVEQK)                                                                                    \
    X(oBVNEK)                                                                                    \
    X(oGO)     /* a resolved jump of a segment: goes on at `to` */                               \
    X(oLOOPK)  /* oLOOP with a constant step `k` */                                              \
    X(oASETVK) /* assign the constant `k` at the index in the variable of `cmd2` */              \
    X(oMODK)   /* mod(x, k) */                                                                   \
    /* push b op k and b op c: `cmd` b, `k` or `cmd2` c */                                       \
    X(oPADDK)                                                                                    \
    X(oPSUBK)                                                                                    \
    X(oPMULK)                                                                                    \
    X(oPDIVK)                                                                                    \
    X(oPADDV)                                                                                    \
    X(oPSUBV)                                                                                    \
    X(oPMULV)                                                                                    \
    X(oPMODK)                                                                                    \
    /* a = b op k and a = b op c: `cmd` b, `k` or `cmd2` c, `last` the store into a */           \
    X(oSADDK)                                                                                    \
    X(oSSUBK)                                                                                    \
    X(oSMULK)                                                                                    \
    X(oSDIVK)                                                                                    \
    X(oSADDV)                                                                                    \
    X(oSSUBV)                                                                                    \
    X(oSMULV)                                                                                    \
    X(oSMODK)                                                                                    \
    X(oVF)      /* push a subroutine local: `kind` its frame slot */                             \
    X(oOUT)     /* a resolved goto of a segment to `cmd2` outside it */                          \
    X(oUCALL)   /* call of a subroutine with the numbers above the free entry (`mode` 1: no free \
                   entry below them), ends the run */                                            \
    X(oRETURN)  /* return of the number on top from a subroutine, ends the run */                \
    X(oFOR1)    /* oLOOP whose step is a variable, taken from the pass (`pass`) */               \
    X(oFOR2)    /* oLOOP whose limit and step are taken from the pass */                         \
    X(oFOR3)    /* oLOOP whose start, limit and step are taken from the pass */                  \
    X(oFORUP2)  /* oFOR2 with a constant step above zero */                                      \
    X(oFORUP3)  /* oFOR3 with a constant step above zero */                                      \
    X(oFORKV)   /* oFORUP3 from a constant to a variable */                                      \
    X(oFORSET)  /* oFOR2 or oFOR3 whose body is one oASETVK: runs the loop itself */             \
    X(oFORSCAN) /* oFOR3 whose body decides on an element: runs the loop */                      \
    X(oEND)     /* end of the operations */

enum OpCode : unsigned char {
#define AS_CODE(name) name,
    FUSED_OPERATIONS(AS_CODE)
#undef AS_CODE
};

// What a for loop's pass in a segment reads without the stack: its last
// operands (each a constant or a variable) and the commands that store and
// check the loop variable.
struct Pass {
    Command *from, *limit, *step;  // variables; null for a constant
    double from_k, limit_k, step_k;
    Command *store, *check;
    int held;      // operands taken in: 1 to 3
    int start_at;  // the first operation of the pass's run in the segment
};

struct Op {
    const void *addr;  // the evaluator's code for `code` (filled in when the operations first run)
    unsigned char code;
    signed char pops, pushes;  // effect of an oCALL on the real stack (see vector_of for elements;
                               // went_past for passes and short cuts)
    signed char mode;          // mode of oARRAY; or/and of oSKIPIF; a joined run's decision
    int kind;                  // function kind of oFN; number of indices of oARRAY
    double k;                  // constant of oK and the ...K forms
    Command *cmd;              // the command (its variable for oV, oST and ...V)
    Command *last;             // last command the op stands for (for errors and bail-outs)
    Command *cmd2;             // oFORLOOP: the loop variable's push after the increment label
    const Op *to;              // in a segment: where a branch goes on, null when outside
    Pass *pass;                // oFOR1 to oFORSET: the operands taken in
};

struct Fused {
    bool sequence;   // commands run by their own executors, one after the other
    bool numeric;    // neither a sequence nor an append: operations to evaluate
    int append;      // a$ = a$ + ...: 0 no, 'k' literal, 'v' variable, 'c' chr$ of the ops
    Command *tail;   // the literal's or variable's command, or chr$'s
    Command *store;  // POPSTRSYM of the variable
    Command *head;
    int type;       // the head's own type
    void *data;     // and operand
    int preload;    // numbers taken from the real stack at the start
    int absorbed;   // commands the run stands for, head included
    Command *last;  // last command of the run
    int count;
    int own_count;                  // operations of its own commands (a joined run follows them)
    int depth;                      // numbers its operations leave (preload 0)
    int slot;                       // index in all_fused
    const struct Segment *segment;  // the segment it enters, or null
    const Op *base;                 // operations: its own, or its segment's
    const Op *start;                // where it starts in them
    Op ops[1];
};

// Command positions of a segment, in list order: the operation each starts at.
struct Entry {
    int serial;
    int at;
};

struct Segment {
    Entry *entries;
    int entry_count;
    Op *ops;
    int count;  // operations before the closing oEND
};

constexpr int MAX_DEPTH = 32;
constexpr int MAX_PRELOAD = 4;
constexpr int MAX_OPS = 256;

Fused **all_fused = nullptr;
int fused_room = 0;
Segment **all_segments = nullptr;
int segment_count = 0, segment_room = 0;

// mod(x, k) of a mod operation; `mode` tells whether k is a whole divisor.
inline double modulo_by(const Op &op, double x) { return op.mode ? modulo_whole(x, op.k) : modulo(x, op.k); }

// Stack effect of a command that may join a run (the cfRUN rows of the
// command table); false for any other. `ends` is set for the commands that
// end a run.
bool effect(const Command *cmd, int &pops, int &pushes, bool &ends) {
    const CommandTraits &traits = command_traits[cmd->type];
    ends = false;
    pops = 0;
    pushes = 0;
    if (!(traits.flags & cfRUN)) return false;
    // Whether it joins depends on its operands for these.
    switch (cmd->type) {
        case cPUSHDBL:
            if (!cmd->data) return false;
            break;
        case cPUSHDBLSYM:
        case cPOPDBLSYM:
            if (!cmd->name) return false;
            break;
        case cFUNCTION:
            if (!pure_function(cmd->count)) return false;
            pops = function_arg_count(cmd->count);
            pushes = 1;
            return true;
        case cDOARRAY:
            if (cmd->aux != 0 && cmd->aux != 1) return false;
            return true;  // the stack effect depends on the index list
        case cFUNCTION_OR_ARRAY: return true;
        default: break;
    }
    ends = traits.flags & cfENDS;
    pops = traits.pops;
    pushes = traits.pushes;
    return true;
}

int plain_code(int type) {
    switch (type) {
        case cDBLADD: return oADD;
        case cDBLMIN: return oSUB;
        case cDBLMUL: return oMUL;
        case cDBLDIV: return oDIV;
        case cDBLPOW: return oPOW;
        case cLT: return oLT;
        case cGT: return oGT;
        case cLE: return oLE;
        case cGE: return oGE;
        case cEQ: return oEQ;
        case cNE: return oNE;
        case cAND: return oAND;
        case cOR: return oOR;
        case cNEGATE: return oNEG;
        case cNOT: return oNOT;
        case cFORCHECK: return oFORCHECK;
        case cDECIDE: return oDECIDE;
        case cGOTO:
        case cQGOTO: return oGOTO;
        case cANDSHORT:
        case cORSHORT: return oSHORT;
        default: return oCALL;
    }
}

// The form of a binary operation with a constant or variable right operand.
int folded_code(int code, bool constant) {
    if (constant) {
        switch (code) {
            case oADD: return oADDK;
            case oSUB: return oSUBK;
            case oMUL: return oMULK;
            case oLT: return oLTK;
            case oGT: return oGTK;
            case oLE: return oLEK;
            case oGE: return oGEK;
            case oEQ: return oEQK;
            case oNE: return oNEK;
            default: return -1;
        }
    }
    switch (code) {
        case oADD: return oADDV;
        case oSUB: return oSUBV;
        case oMUL: return oMULV;
        default: return -1;
    }
}

// Runs one command of a run by its own executor.
void execute_plain(Command *cmd) {
    switch (cmd->type) {
        case cPUSHDBL: pushdbl(cmd); break;
        case cPUSHDBLSYM: pushdblsym(cmd); break;
        case cPUSHSTRSYM: pushstrsym(cmd); break;
        case cPOPDBLSYM: popdblsym(cmd); break;
        case cDBLADD:
        case cDBLMIN:
        case cDBLMUL:
        case cDBLDIV:
        case cDBLPOW: dblbin(cmd); break;
        case cNEGATE: negate(); break;
        case cLT:
        case cGT:
        case cLE:
        case cGE:
        case cEQ:
        case cNE: dblrelop(cmd); break;
        case cAND:
        case cOR:
        case cNOT: boole(cmd); break;
        case cFUNCTION: function(cmd); break;
        case cFORCHECK: forcheck(cmd); break;
        case cFORINCREMENT: forincrement(cmd); break;
        case cDECIDE: decide(cmd); break;
        case cANDSHORT:
        case cORSHORT: logical_shortcut(cmd); break;
        default: break;
    }
}

// Runs a command of a run by its own executor, a fused head (this run's or,
// in a segment, another's) as itself.
void execute_original(Fused *, Command *cmd) {
    if (cmd->type != cFUSED) {
        execute_plain(cmd);
        return;
    }
    Fused *own = static_cast<Fused *>(cmd->data);
    cmd->type = own->type;
    cmd->data = own->data;
    execute_plain(cmd);
    // The executor may have left the run (an error); the fused form stays.
    cmd->type = cFUSED;
    cmd->data = own;
}

void remember(Fused *fused) {
    if (fused_count == fused_room) {
        fused_room = fused_room ? fused_room * 2 : 64;
        all_fused = static_cast<Fused **>(my_realloc(all_fused, sizeof(Fused *) * fused_room));
    }
    fused->slot = fused_count;
    all_fused[fused_count++] = fused;
}

int own_type(const Command *cmd) {
    return cmd->type == cFUSED ? static_cast<const Fused *>(cmd->data)->type : cmd->type;
}

const char *text_of(const Command *cmd) {
    const void *data = cmd->type == cFUSED ? static_cast<const Fused *>(cmd->data)->data : cmd->data;
    return static_cast<const char *>(data);
}

// The for loop whose next pass starts at `cmd`, when it is a SKIPONCE the
// grammar recorded.
const ForLoop *recorded_loop(const Command *cmd) {
    return cmd && cmd != cmdhead && cmd->type == cSKIPONCE ? for_loop_of(cmd) : nullptr;
}

// The loop of a pass operation (its `cmd` is the loop's SKIPONCE).
inline const ForLoop *loop_of(const Op *op) { return for_loop_of(op->cmd); }

// Commands of the entry and exit of subroutines, which a sequence runs by
// their own executors without going through the run loop between them.
bool in_sequence(int type) { return command_has(type, cfSEQUENCE); }

void execute_in_sequence(int type, Command *cmd) {
    switch (type) {
        case cPUSHSYMLIST: pushsymlist_for(cmd); break;
        case cCLEARREFS: clearrefs(cmd); break;
        case cNUMPARAM: numparam(cmd); break;
        case cREQUIRE: {
            // The supplied argument is of the expected kind: nothing to do.
            StackEntry *top = stackhead->next;
            if (!top || top->type != cmd->count) require(cmd);
            break;
        }
        case cMAKELOCAL: makelocal(cmd); break;
        case cPOPDBLSYM: {
            StackEntry *top = stackhead->next;
            if (stackhead != stackroot && top && top->type == stNUMBER) {
                *number_slot(cmd) = top->value;
                stackhead = top;
            } else {
                popdblsym(cmd);
            }
            break;
        }
        case cPOPSTRSYM: popstrsym(cmd); break;
        case cPOP:
            if (stackhead != stackroot)
                stackhead = stackhead->next;
            else
                pop(stANY);
            break;
        case cPOPSYMLIST: popsymlist(); break;
        case cRETVAL:
            // The declared kind is returned and nothing is traced: only the
            // value and the return address change places.
            if (cmd->count == cmd->aux && infolevel < DEBUG)
                swap();
            else
                retval(cmd);
            break;
        case cRET_FROM_FUN: myreturn(cmd); break;
        default: execute_plain(cmd); break;
    }
}

// A plain value command that may lead a sequence.
bool leads_sequence(int type) { return command_has(type, cfLEADS); }

// Makes `first` stand for the run of `count` operations ending at `last`;
// returns the command after the run.
Command *install_run(Command *first, Command *last, const Op *ops, int count, bool sequence, int preload,
                     int absorbed) {
    Fused *fused = static_cast<Fused *>(my_malloc(sizeof(Fused) + sizeof(Op) * count));
    fused->sequence = sequence;
    fused->numeric = !sequence;
    fused->append = 0;
    fused->head = first;
    fused->type = first->type;
    fused->data = first->data;
    fused->preload = preload;
    fused->absorbed = absorbed;
    fused->last = last;
    fused->count = count;
    fused->own_count = count;
    fused->depth = 0;
    fused->segment = nullptr;
    fused->base = fused->start = fused->ops;
    memcpy(fused->ops, ops, sizeof(Op) * count);
    fused->ops[count] = Op{};
    fused->ops[count].code = oEND;
    first->type = cFUSED;
    first->data = fused;
    remember(fused);
    return last->next;
}

Command *build_sequence(Command *first) {
    Op ops[MAX_OPS];
    int count = 0;
    Command *cmd = first, *last = nullptr;
    while (cmd && cmd != cmdhead && count < MAX_OPS &&
           (in_sequence(cmd->type) || (cmd == first && leads_sequence(cmd->type)))) {
        Op op{};
        op.code = oCALL;
        op.cmd = cmd;
        op.last = cmd;
        ops[count++] = op;
        last = cmd;
        if (cmd->type == cRET_FROM_FUN) break;
        cmd = cmd->next;
    }
    if (count < 2) return first->next;
    // The way out of a subroutine: marked, to be taken at once.
    for (int i = 0; i + 3 < count; ++i)
        if (ops[i].cmd->type == cCLEARREFS && ops[i + 1].cmd->type == cPOPSYMLIST && ops[i + 2].cmd->type == cRETVAL &&
            ops[i + 3].cmd->type == cRET_FROM_FUN)
            ops[i].mode = 1;
    return install_run(first, last, ops, count, true, 0, count);
}

// The RET_FROM_FUN of the way out of a numeric subroutine that starts at
// `clear` (CLEARREFS, POPSYMLIST, RETVAL of a number, RET_FROM_FUN); null if
// `clear` starts none.
Command *numeric_return(Command *clear) {
    Command *pop = clear->next, *value = pop ? pop->next : nullptr, *back = value ? value->next : nullptr;
    if (clear->type != cCLEARREFS || !pop || pop->type != cPOPSYMLIST || !value || value->type != cRETVAL ||
        value->count != 1 || value->aux != 1 || !back || back->type != cRET_FROM_FUN)
        return nullptr;
    return back;
}

bool ends_run(int code) {
    switch (code) {
        case oGOTO:
        case oFORLOOP:
        case oDECIDE:
        case oSHORT:
        case oUCALL: return true;
        default: return false;
    }
}

// The operation that pushes b op k or b op c, for the operation with k or c.
int push_form(int code) {
    switch (code) {
        case oADDK: return oPADDK;
        case oSUBK: return oPSUBK;
        case oMULK: return oPMULK;
        case oDIVK: return oPDIVK;
        case oADDV: return oPADDV;
        case oSUBV: return oPSUBV;
        case oMULV: return oPMULV;
        case oMODK: return oPMODK;
        default: return -1;
    }
}

// The operation that stores b op k or b op c, for the one that pushes it.
int store_form(int code) { return code >= oPADDK && code <= oPMODK ? oSADDK + (code - oPADDK) : -1; }

// Whether none of the operations can leave the run (or jump within it):
// constants, variables, arithmetic but powers, comparisons, logic, the
// built-in functions and the forms with an operand folded in (ranges of
// the list of operations).
bool all_stay(const Op *op, const Op *end) {
    for (; op != end; ++op) {
        int code = op->code;
        bool stays = code == oK || code == oV || code == oVF || (code >= oADD && code <= oDIV) ||
                     (code >= oNEG && code <= oFN) || code == oMOD || code == oMODK ||
                     (code >= oADDK && code <= oDIVK) || (code >= oPADDK && code <= oPMODK);
        if (!stays) return false;
    }
    return true;
}

// Gathers the numeric run that starts at `first` into `ops`.
void collect(Command *first, Op *ops, int &count, int &depth, int &lowest, int &absorbed, Command *&last) {
    count = 0;
    depth = 0;
    lowest = 0;
    absorbed = 0;
    last = nullptr;
    Command *cmd = first;
    // An index list (from its free entry to its array command) joins the run
    // whole or not at all: the state before its free entry is kept to go
    // back to.
    // Depths can be negative (numbers preloaded from below), so "no list"
    // needs a value no depth takes.
    constexpr int NO_LIST = INT_MIN;
    int free_at = NO_LIST;
    struct Saved {
        int count, depth, lowest, absorbed;
        Command *last;
    } saved{};
    // An and/or with its short cut: from the short cut over its goto, the
    // right operand and its label to the and/or itself; else the run ends
    // at the short cut as before.
    int short_at = -1, short_depth = 0, short_combine = 0;
    const char *short_label = nullptr;
    Saved before_short{};
    while (cmd && cmd != cmdhead && count < MAX_OPS - 2) {
        if (short_at >= 0 && cmd->type == cLABEL) {
            const char *name = text_of(cmd);
            Command *combine = cmd->next;
            if (!name || strcmp(name, short_label) != 0 || depth != short_depth + 1 || !combine || combine == cmdhead ||
                combine->type != short_combine)
                break;
            Op op{};
            op.code = short_combine == cAND ? oAND : oOR;
            op.cmd = combine;
            op.last = combine;
            op.pops = 2;
            op.pushes = 1;
            ops[count++] = op;
            ops[short_at].kind = count - short_at;
            short_at = -1;
            depth -= 1;
            absorbed += 2;
            last = combine;
            cmd = combine->next;
            continue;
        }
        if ((cmd->type == cANDSHORT || cmd->type == cORSHORT) && short_at < 0 && free_at == NO_LIST &&
            depth - 1 >= lowest - MAX_PRELOAD) {
            Command *jump_cmd = cmd->next;
            if (jump_cmd && jump_cmd != cmdhead && (own_type(jump_cmd) == cGOTO || own_type(jump_cmd) == cQGOTO) &&
                text_of(jump_cmd) && depth >= 1 + lowest) {
                before_short = {count, depth, lowest, absorbed, last};
                Op op{};
                op.code = oSKIPIF;
                op.cmd = cmd;
                op.last = cmd;
                op.mode = cmd->type == cORSHORT;
                op.pops = 1;
                op.pushes = 0;  // see went_past
                short_at = count;
                ops[count++] = op;
                short_depth = depth;
                short_label = text_of(jump_cmd);
                short_combine = cmd->type == cANDSHORT ? cAND : cOR;
                absorbed += 2;
                last = jump_cmd;
                cmd = jump_cmd->next;
                continue;
            }
        }
        int pops, pushes;
        bool ends;
        if (!effect(cmd, pops, pushes, ends)) break;
        if (short_at >= 0 && ends) break;
        bool array = cmd->type == cDOARRAY || cmd->type == cFUNCTION_OR_ARRAY;
        int mode = 0, indices = 0;
        if (cmd->type == cFUNCTION_OR_ARRAY && names_subroutine(cmd->name)) {
            // A call ends the run: what follows runs when the call returns.
            if (free_at == NO_LIST || short_at >= 0) break;
            Op op{};
            op.code = oUCALL;
            op.cmd = cmd;
            op.last = cmd;
            op.kind = depth - free_at - 1;
            op.pops = static_cast<signed char>(depth - free_at);
            op.pushes = 1;
            if (ops[saved.count].code == oFREE && all_stay(ops + saved.count + 1, ops + count)) {
                // Nothing in the argument list leaves the run: its free entry
                // is needed only when the call is made the plain way.
                memmove(ops + saved.count, ops + saved.count + 1, sizeof(Op) * (count - saved.count - 1));
                --count;
                op.mode = 1;
            }
            ops[count++] = op;
            depth = free_at + 1;
            last = cmd;
            ++absorbed;
            free_at = NO_LIST;
            break;
        }
        if (array) {
            if (free_at == NO_LIST) break;
            mode = cmd->type == cDOARRAY ? cmd->aux : 0;
            indices = depth - free_at - 1 - (mode == 1 ? 1 : 0);
            if (indices < 1 || indices > MAX_DIMENSIONS) break;
            pops = depth - free_at;
            pushes = mode == 0 ? 1 : 0;
        }
        if (cmd->type == cPUSHFREE) {
            if (free_at != NO_LIST) break;
            saved = {count, depth, lowest, absorbed, last};
        } else if (free_at != NO_LIST && !array) {
            // Nothing inside an index list may reach below its free entry or
            // leave the run.
            if (ends || depth - pops <= free_at || cmd->type == cFORINCREMENT) break;
        }
        int below = depth - pops;
        if (below < lowest && -below > MAX_PRELOAD) break;
        // Room for the preloaded numbers below and a short cut's copy above.
        if (depth + pushes > MAX_DEPTH - MAX_PRELOAD - 2) break;
        Op op{};
        op.cmd = cmd;
        op.last = cmd;
        op.pops = static_cast<signed char>(pops);
        op.pushes = static_cast<signed char>(pushes);
        switch (cmd->type) {
            case cPUSHDBL:
                op.code = oK;
                op.k = *static_cast<double *>(cmd->data);
                break;
            case cPUSHDBLSYM: op.code = oV; break;
            case cPOPDBLSYM: op.code = oST; break;
            case cPUSHFREE: op.code = oFREE; break;
            case cDOARRAY:
            case cFUNCTION_OR_ARRAY:
                op.code = indices > 1 ? oARRAY : mode == 0 ? oAGET1 : oASET1;
                op.kind = indices;
                op.mode = static_cast<signed char>(mode);
                break;
            case cFUNCTION:
                op.code = cmd->count == fMOD ? oMOD : oFN;
                op.kind = cmd->count;
                break;
            default: op.code = static_cast<unsigned char>(plain_code(cmd->type)); break;
        }
        if (cmd->type == cPUSHFREE) free_at = depth;
        if (array) free_at = NO_LIST;
        // Fold a constant or variable pushed right before a binary operation.
        if (count > 0 && op.pops == 2 && !array && op.code != oCALL && op.code != oFN) {
            Op &previous = ops[count - 1];
            int folded = -1;
            if (op.code == oMOD)
                folded = previous.code == oK ? oMODK : -1;
            else if (previous.code == oK && op.code == oDIV)
                folded = std::fabs(previous.k) < DBL_MIN ? -1 : oDIVK;
            else if (previous.code == oK)
                folded = folded_code(op.code, true);
            else if (previous.code == oV)
                folded = folded_code(op.code, false);
            if (folded >= 0) {
                previous.code = static_cast<unsigned char>(folded);
                if (folded == oMODK) previous.mode = whole_divisor(previous.k);
                previous.last = cmd;
                previous.pops = 1;
                previous.pushes = 1;
                if (count >= 2 && ops[count - 2].code == oV && push_form(folded) >= 0) {
                    // b op k or b op c: one operation.
                    Op &load = ops[count - 2];
                    load.code = static_cast<unsigned char>(push_form(folded));
                    load.k = previous.k;
                    if (folded == oMODK) load.mode = previous.mode;
                    load.cmd2 = previous.cmd;
                    load.last = cmd;
                    --count;
                }
                depth = below + pushes;
                if (below < lowest) lowest = below;
                last = cmd;
                ++absorbed;
                cmd = cmd->next;
                if (ends) break;
                continue;
            }
        }
        if (op.code == oST && count >= 1 && store_form(ops[count - 1].code) >= 0) {
            // a = b op k or a = b op c: one operation.
            Op &operation = ops[count - 1];
            operation.code = static_cast<unsigned char>(store_form(operation.code));
            operation.last = cmd;
            operation.pops = operation.pushes = 0;
            if (below < lowest) lowest = below;
            depth = below + pushes;
            last = cmd;
            ++absorbed;
            cmd = cmd->next;
            continue;
        }
        if (op.code == oAGET1 && count >= 2 && ops[count - 1].code == oV && ops[count - 2].code == oFREE) {
            op.code = oAGETV;
            op.cmd2 = ops[count - 1].cmd;
            op.pops = 0;
            count -= 2;
        } else if (op.code == oASET1 && count >= 3 && ops[count - 1].code == oK && ops[count - 2].code == oV &&
                   ops[count - 3].code == oFREE) {
            op.code = oASETVK;
            op.cmd2 = ops[count - 2].cmd;
            op.k = ops[count - 1].k;
            count -= 3;
        } else if ((op.code == oAGET1 || op.code == oASET1) && ops[saved.count].code == oFREE &&
                   all_stay(ops + saved.count + 1, ops + count)) {
            // Nothing in the index list leaves the run: its free entry is
            // needed only when the array command runs as itself.
            memmove(ops + saved.count, ops + saved.count + 1, sizeof(Op) * (count - saved.count - 1));
            --count;
            op.code = op.code == oAGET1 ? oAGETX : oASETX;
        }
        if (op.code == oAGET1 || op.code == oASET1 || op.code == oAGETV || op.code == oAGETX || op.code == oASETX ||
            op.code == oASETVK)
            op.pushes = 0;
        ops[count++] = op;
        if (below < lowest) lowest = below;
        depth = below + pushes;
        last = cmd;
        ++absorbed;
        cmd = cmd->next;
        if (ends) break;
    }
    if (free_at == NO_LIST && short_at < 0 && cmd && cmd != cmdhead && count > 0 && count < MAX_OPS - 2 &&
        !ends_run(ops[count - 1].code))
        if (Command *done = numeric_return(cmd)) {
            // The number on top is returned from the subroutine.
            Op op{};
            op.code = oRETURN;
            op.cmd = cmd;
            op.last = done;
            ops[count++] = op;
            absorbed += 4;
            last = done;
        }
    if (free_at != NO_LIST) {
        // The run ended inside an index list: it ends before its free entry.
        count = saved.count;
        depth = saved.depth;
        lowest = saved.lowest;
        absorbed = saved.absorbed;
        last = saved.last;
    }
    if (short_at >= 0) {
        // The right operand did not join: the run ends at the short cut.
        Command *shortcut = ops[short_at].cmd;
        count = before_short.count;
        depth = before_short.depth;
        lowest = before_short.lowest;
        absorbed = before_short.absorbed + 1;
        Op op{};
        op.code = oSHORT;
        op.cmd = shortcut;
        op.last = shortcut;
        op.pops = 1;
        op.pushes = 1;
        ops[count++] = op;
        last = shortcut;
    }
}

Command *build_append(Command *first);

// case "text" and case number: the constant, SWITCH_COMPARE and DECIDE.
// The constant is compared with the switch's value where it lies, without
// a copy on the stack; mixed kinds take the plain way (which reports them).
Command *build_case(Command *first) {
    Command *compare = first->next, *decide = compare->next;
    if ((first->type == cPUSHDBL && !first->data) || compare->type != cSWITCH_COMPARE || decide == cmdhead ||
        decide->type != cDECIDE)
        return nullptr;
    Op ops[3] = {};
    Command *cmd = first;
    for (Op &op : ops) {
        op.code = oCALL;
        op.cmd = op.last = cmd;
        cmd = cmd->next;
    }
    ops[0].mode = 2;
    return install_run(first, decide, ops, 3, true, 0, 3);
}

bool decide_case(const Fused *fused, Command *decide) {
    StackEntry *selector = stackhead->next;
    bool match;
    if (fused->type == cPUSHSTR) {
        if (selector->type == stSWITCH_STRING)
            match = true;  // an earlier case matched: this one follows on
        else if (selector->type == stSTRING)
            match = strcmp(selector->data ? static_cast<const char *>(selector->data) : "",
                           fused->data ? static_cast<const char *>(fused->data) : "") == 0;
        else
            return false;
    } else {
        if (selector->type == stSWITCH_NUMBER)
            match = true;
        else if (selector->type == stNUMBER)
            match = selector->value == *static_cast<const double *>(fused->data);
        else
            return false;
    }
    // As DECIDE: when the case holds, the jump to the next case is skipped.
    current = match ? decide->next : decide;
    return true;
}

Command *build_run(Command *first) {
    if ((first->type == cPUSHSTR || first->type == cPUSHDBL) && first->next != cmdhead &&
        first->next->type == cSWITCH_COMPARE)
        if (Command *after = build_case(first)) return after;
    if (first->type != cPOPDBLSYM && in_sequence(first->type)) return build_sequence(first);
    if (first->type == cPUSHSTRSYM) return build_append(first);
    Op ops[MAX_OPS];
    int count, depth, lowest, absorbed;
    Command *last;
    collect(first, ops, count, depth, lowest, absorbed, last);
    if (absorbed < 2 && leads_sequence(first->type) && first->next != cmdhead && in_sequence(first->next->type) &&
        first->next->type != cPOPDBLSYM)
        return build_sequence(first);
    // The expressions of a for loop: the run goes on with the next pass.
    bool calls = false;
    for (int i = 0; i < count; ++i) calls = calls || ops[i].code == oCALL;
    if (lowest == 0 && depth == 3 && !calls && last)
        if (const ForLoop *loop = recorded_loop(last->next)) {
            Op op{};
            op.code = oFORLOOP;
            op.cmd = loop->skip;
            op.cmd2 = loop->load;
            op.last = loop->decide;
            ops[count++] = op;
            ++absorbed;
            depth -= 3;
        }
    if (absorbed < 2) return first->next;
    // Parameters are read straight from their frame slots (a local made in
    // the body may first have been found elsewhere: it keeps its command's way).
    for (int i = 0; i < count; ++i)
        if (ops[i].code == oV && ops[i].cmd->frame_slot >= 0 &&
            ops[i].cmd->frame_slot < ops[i].cmd->frame->entry_slots) {
            ops[i].code = oVF;
            ops[i].kind = ops[i].cmd->frame_slot;
        }
    Command *after = install_run(first, last, ops, count, false, -lowest, absorbed);
    static_cast<Fused *>(first->data)->depth = depth;
    return after;
}

// a$ = a$ + b$, a$ = a$ + "text" and a$ = a$ + chr$(number) append to the
// variable's own text instead of copying it to the stack and back.
bool same_name(const Command *a, const Command *b) { return a->name && b->name && strcmp(a->name, b->name) == 0; }

Command *build_append(Command *first) {
    Command *tail = first->next;
    if (!tail || tail == cmdhead) return first->next;
    Op ops[MAX_OPS];
    int count = 0, depth = 0, lowest = 0, absorbed = 0, kind = 0;
    Command *last = nullptr, *concat = nullptr;
    if (tail->type == cPUSHSTR) {
        kind = 'k';
        concat = tail->next;
    } else if (tail->type == cPUSHSTRSYM && !same_name(first, tail)) {
        kind = 'v';
        concat = tail->next;
    } else {
        collect(tail, ops, count, depth, lowest, absorbed, last);
        if (!last || lowest < 0 || depth != 1) return first->next;
        // Only operations that report nothing: a failing chr$ makes the
        // statement run again the plain way.
        if (!all_stay(ops, ops + count)) return first->next;
        for (int i = 0; i < count; ++i)
            if (ops[i].code == oDIV) return first->next;
        Command *chr = last->next;
        if (!chr || chr == cmdhead || chr->type != cFUNCTION || chr->count != fCHR) return first->next;
        kind = 'c';
        tail = chr;
        concat = chr->next;
    }
    if (!concat || concat == cmdhead || concat->type != cCONCAT) return first->next;
    Command *store = concat->next;
    if (!store || store == cmdhead || store->type != cPOPSTRSYM || !same_name(first, store)) return first->next;
    Command *after = install_run(first, store, ops, count, false, 0, 0);
    Fused *fused = static_cast<Fused *>(first->data);
    fused->append = kind;
    fused->numeric = false;
    fused->tail = tail;
    fused->store = store;
    return after;
}

// Makes the real stack hold the local values: the `mirrored` top entries of
// the real stack are replaced by the `depth` values.
inline void write_back(const double *values, int depth, int mirrored) {
    for (int i = 0; i < mirrored; ++i) stackhead = stackhead->next;
    for (int i = 0; i < depth; ++i) push_number(values[i]);
}

// The same, with the free entry of an index list at `free_at`.
void write_back_list(const double *values, int depth, int mirrored, int free_at) {
    for (int i = 0; i < mirrored; ++i) stackhead = stackhead->next;
    for (int i = 0; i < depth; ++i) {
        if (i == free_at)
            push()->type = stFREE;
        else
            push_number(values[i]);
    }
}

// Reads the `depth` top entries of the real stack; false if one is not a number.
inline bool read_top(double *values, int depth) {
    StackEntry *entry = stackhead;
    for (int i = depth - 1; i >= 0; --i) {
        entry = entry->next;
        if (!entry || entry->type != stNUMBER) return false;
        values[i] = entry->value;
    }
    return true;
}

static_assert(oNE - oLT == rNE && oNEK - oLTK == rNE && oBNE - oBLT == rNE && oBNEK - oBLTK == rNE && oLTK > oNE &&
                  oBLT > oNEK && oBLTK > oBNE,
              "the comparing operations follow the order of Relation");
// The comparison of a comparing operation (plain, with a constant, or
// deciding at once).
inline bool holds(int code, double left, double right) {
    int relation = code >= oBLTK ? code - oBLTK : code >= oBLT ? code - oBLT : code >= oLTK ? code - oLTK : code - oLT;
    return relation_holds(relation, left, right);
}

// The quotient of a division; a note at the division when it divides by zero.
inline double divide(const Op &op, double left, double right) {
    if (divides_by_zero(right)) [[unlikely]] {
        if (infolevel >= NOTE) current = op.last;
        return quotient_by_zero();
    }
    return left / right;
}

// Where the run loop goes on after a decision that was false, or a loop
// that ended: at the command after it, usually a goto, taken here at once
// when it is resolved already.
// Where a jump to `target` really goes on: resolved gotos that follow it
// are taken at once (a few, so that a goto to itself still runs as one).
inline Command *landing(Command *target) {
    for (int i = 0; i < 4 && target && target->next && target->next->type == cQGOTO; ++i) target = target->next->target;
    return target;
}

// Whether the run loop, standing on `at`, goes on with `head` next (past
// markers that do nothing).
inline bool leads_to(Command *at, Command *head) {
    for (int hops = 0; hops < 4 && at->next && is_marker(at->next->type); ++hops) at = at->next;
    return at->next == head;
}

// Whether every operation of the runs and segments holds the address of its
// code: all are filled in when a run is entered for the first time, so that
// going on in another run costs nothing more.
bool threaded = false;

void thread_all(const void *const *labels) {
    for (int i = 0; i < fused_count; ++i) {
        Fused *fused = all_fused[i];
        if (fused->segment || fused->sequence || fused->append) continue;
        for (Op *each = fused->ops, *end = each + fused->count + 1; each != end; ++each)
            each->addr = labels[each->code];
    }
    for (int i = 0; i < segment_count; ++i) {
        Segment *segment = all_segments[i];
        for (Op *each = segment->ops, *end = each + segment->count + 1; each != end; ++each)
            each->addr = labels[each->code];
    }
    threaded = true;
}

// When the command after `at` is a numeric run, makes it the one to run.
inline bool numeric_after(Command *at, Command *&head, Fused *&fused) {
    Command *next = at->next;
    // The spare command at the end is never fused.
    if (!next || next->type != cFUSED) return false;
    Fused *candidate = static_cast<Fused *>(next->data);
    if (!candidate->numeric) return false;
    current = head = next;
    fused = candidate;
    return true;
}

inline void fall_through(Command *decide) {
    Command *next = decide->next;
    if (next && next->type == cQGOTO)
        current = landing(next->target);
    else
        current = decide;
}

// The array of an element command in a run when it is a plain numeric
// array of one dimension and the command has been resolved as such.
// What the command is does not change once it is that: the operation
// remembers it (in `pushes`, which element operations do not use).
inline const Array *vector_of(const Op *op, int mode) {
    const Command *cmd = op->cmd;
    const Symbol *symbol = static_cast<const Symbol *>(cmd->symbol);
    if (!symbol) return nullptr;
    if (!op->pushes) [[unlikely]] {
        if (cmd->type != cDOARRAY || cmd->count != 1 || cmd->aux != mode) return nullptr;
        const_cast<Op *>(op)->pushes = 1;
    }
    const Array *array = static_cast<const Array *>(symbol->pointer);
    return array && array->kind == 'd' && array->dimensions == 1 ? array : nullptr;
}

// The value of b op k or b op c (b read first).
inline double pushed(const Op &op) {
    double left = *number_slot(op.cmd);
    switch (op.code) {
        case oPADDK: return left + op.k;
        case oPSUBK: return left - op.k;
        case oPMULK: return left * op.k;
        case oPDIVK: return left / op.k;
        case oPADDV: return left + *number_slot(op.cmd2);
        case oPSUBV: return left - *number_slot(op.cmd2);
        case oPMODK: return modulo(left, op.k);
        default: return left * *number_slot(op.cmd2);
    }
}

// The top entry of the real stack, for a loop pass's look below its values.
// The barrier keeps the compiler from reading `stackhead` ahead for every
// operation of the evaluator (whose dispatch it would then slow down).
inline StackEntry *entry_below() {
    asm volatile("" ::: "memory");
    return stackhead->next;
}

// A loop's next pass (past its SKIPONCE) and a short cut taken go the way
// of the goto after their command without running it; the plain goto would
// have made itself quick. The operation notes it (in `pushes`, which these
// operations do not use) and resolve_taken_gotos makes the goto quick when
// the plain commands take over.
inline void went_past(const Op *op) { const_cast<Op *>(op)->pushes = 1; }

// A for loop whose body is one constant element store, with the storage
// of all it reads and writes found.
struct StoreLoop {
    double *index, *elements;
    double bound, value;
    const double *step, *limit;
    const double *left, *right;  // the start; or b and k (or c) of b op k
    int code;                    // oK for the start itself, or the b op k operation
    double *variable;
};

// Runs passes of such a loop, each the store and then the pass, as their
// operations would; returns 0 when the loop has ended, 1 when the store has
// to take its own way (the index is outside the array), 3 when the fuzz
// build's budget is used up. One form for each way of computing the start.
template <int start>
int store_loop(const StoreLoop &loop) {
    // All in locals: the stores could otherwise reach the record.
    double *index = loop.index, *elements = loop.elements, *variable = loop.variable;
    const double *step_at = loop.step, *limit_at = loop.limit, *left_at = loop.left, *right_at = loop.right;
    double bound = loop.bound, value = loop.value;
    for (;;) {
        double x = *index;
        if (!(x > -1.0 && x < bound)) [[unlikely]]
            return 1;
        elements[static_cast<int>(x)] = value;
#ifdef ORV_FUZZ
        if (--fuzz_budget < 0 || --fuzz_budget < 0) return 3;
#endif
        double left = *left_at, from;
        if constexpr (start == oK)
            from = left;
        else if constexpr (start == oPADDK)
            from = left + *right_at;
        else if constexpr (start == oPSUBK)
            from = left - *right_at;
        else if constexpr (start == oPDIVK)
            from = left / *right_at;
        else if constexpr (start == oPMODK)
            from = modulo(left, *right_at);
        else
            from = left * *right_at;
        double limit = *limit_at, step = *step_at;
        *variable = *variable + step;
        if (!within(from, limit, step, *variable)) return 0;
    }
}

__attribute__((noinline)) int run_store_loop(const StoreLoop &loop) {
    switch (loop.code) {
        case oK: return store_loop<oK>(loop);
        case oPADDK:
        case oPADDV: return store_loop<oPADDK>(loop);
        case oPSUBK:
        case oPSUBV: return store_loop<oPSUBK>(loop);
        case oPDIVK: return store_loop<oPDIVK>(loop);
        case oPMODK: return store_loop<oPMODK>(loop);
        default: return store_loop<oPMULK>(loop);
    }
}

// Runs passes of a for loop whose body decides on the element at an index
// against the constant `value` and, when that does not hold, goes back to
// the pass (the start taken in); returns 0 when the loop has ended, 1 when
// the read has to take its own way, 2 when the decision holds (with the
// loop variable as it is then), 3 when the fuzz build's budget is used up.
template <int compare>
int scan_loop(const StoreLoop &loop) {
    const double *index = loop.index, *elements = loop.elements;
    double *variable = loop.variable;
    const double *step_at = loop.step, *limit_at = loop.limit, *from_at = loop.left;
    double bound = loop.bound, value = loop.value;
    for (;;) {
        double x = *index;
        if (!(x > -1.0 && x < bound)) [[unlikely]]
            return 1;
        if (holds(compare, elements[static_cast<int>(x)], value)) return 2;
#ifdef ORV_FUZZ
        if (--fuzz_budget < 0 || --fuzz_budget < 0) return 3;
#endif
        double from = *from_at, limit = *limit_at, step = *step_at;
        *variable = *variable + step;
        if (!within(from, limit, step, *variable)) return 0;
    }
}

__attribute__((noinline)) int run_scan_loop(const StoreLoop &loop, int decision) {
    switch (decision) {
        case oBLTK: return scan_loop<oLTK>(loop);
        case oBGTK: return scan_loop<oGTK>(loop);
        case oBLEK: return scan_loop<oLEK>(loop);
        case oBGEK: return scan_loop<oGEK>(loop);
        case oBEQK: return scan_loop<oEQK>(loop);
        default: return scan_loop<oNEK>(loop);
    }
}

// A for loop's operand taken into its pass: a variable, or the constant.
inline double operand_value(Command *variable, double constant) { return variable ? *number_slot(variable) : constant; }

// Applies the built-in function of `op` to the values on top of `v`;
// returns the new depth.
inline int apply_function(const Op *op, double *v, int d) {
    if (op->pops == 2) {
        --d;
        v[d - 1] = numeric_function(op->kind, v[d - 1], v[d]);
    } else if (op->pops == 1) {
        v[d - 1] = numeric_function(op->kind, v[d - 1], 0);
    } else {
        v[d++] = numeric_function(op->kind, 0, 0);
    }
    return d;
}

// Evaluates the operand of chr$ in an append: the operations that report
// nothing and store nothing.
double evaluate(const Op *op, const Op *end) {
    double v[MAX_DEPTH];
    int d = 0;
    for (; op != end; ++op) {
        switch (op->code) {
            case oK: v[d++] = op->k; break;
            case oV:
            case oVF: v[d++] = *number_slot(op->cmd); break;
            case oADD:
                --d;
                v[d - 1] += v[d];
                break;
            case oSUB:
                --d;
                v[d - 1] -= v[d];
                break;
            case oMUL:
                --d;
                v[d - 1] *= v[d];
                break;
            case oADDK: v[d - 1] += op->k; break;
            case oSUBK: v[d - 1] -= op->k; break;
            case oMULK: v[d - 1] *= op->k; break;
            case oADDV: v[d - 1] += *number_slot(op->cmd); break;
            case oSUBV: v[d - 1] -= *number_slot(op->cmd); break;
            case oMULV: v[d - 1] *= *number_slot(op->cmd); break;
            case oDIVK: v[d - 1] /= op->k; break;
            case oPADDK:
            case oPSUBK:
            case oPMULK:
            case oPDIVK:
            case oPADDV:
            case oPSUBV:
            case oPMULV:
            case oPMODK: v[d++] = pushed(*op); break;
            case oNEG: v[d - 1] = -v[d - 1]; break;
            case oLT:
            case oGT:
            case oLE:
            case oGE:
            case oEQ:
            case oNE:
                --d;
                v[d - 1] = holds(op->code, v[d - 1], v[d]) ? 1 : 0;
                break;
            case oLTK:
            case oGTK:
            case oLEK:
            case oGEK:
            case oEQK:
            case oNEK: v[d - 1] = holds(op->code, v[d - 1], op->k) ? 1 : 0; break;
            case oAND:
                --d;
                v[d - 1] = (truth(v[d - 1]) && truth(v[d])) ? 1 : 0;
                break;
            case oOR:
                --d;
                v[d - 1] = (truth(v[d - 1]) || truth(v[d])) ? 1 : 0;
                break;
            case oNOT: v[d - 1] = truth(v[d - 1]) ? 0 : 1; break;
            case oMOD:
                --d;
                v[d - 1] = modulo(v[d - 1], v[d]);
                break;
            case oMODK: v[d - 1] = modulo(v[d - 1], op->k); break;
            case oFN: d = apply_function(op, v, d); break;
            default: break;
        }
    }
    return v[0];
}

void run_append(Fused *fused, Command *head) {
    char **target = string_slot(head);
    const char *tail = "";
    char one[2] = {0, 0};
    switch (fused->append) {
        case 'k':
            if (fused->tail->data) tail = static_cast<const char *>(fused->tail->data);
            break;
        case 'v': {
            char **source = string_slot(fused->tail);
            if (source == target) {
                execute_original(fused, head);
                return;
            }
            if (*source) tail = *source;
            break;
        }
        default: {
            double x = evaluate(fused->ops, fused->ops + fused->count);
            double k = maths::floor(x);
            if (!(k >= 0 && k <= 255)) {
                // chr$ reports it: the statement runs the plain way.
                execute_original(fused, head);
                return;
            }
            one[0] = static_cast<char>(static_cast<int>(k));
            tail = one;
            break;
        }
    }
    char **store = string_slot(fused->store);
    if (store != target) {
        execute_original(fused, head);
        return;
    }
    char *old = *store;
    size_t length = old ? strlen(old) : 0, tail_length = strlen(tail);
    // The block often has room already (allocations come in granules).
    char *text = old && length + tail_length + 1 <= my_usable_size(old)
                     ? old
                     : static_cast<char *>(my_realloc(old, length + tail_length + 1));
    memcpy(text + length, tail, tail_length + 1);
    *store = text;
    current = fused->store;
}

}  // namespace

namespace {

bool numeric(const Fused *fused) { return fused->numeric; }

// A run that ends in a decision or a for loop's next pass goes on, when the
// decision holds, at the command after the goto that follows it: when a
// numeric run starts there, its operations are joined to this run's.
Fused *joined(Fused *fused) {
    if (!numeric(fused) || fused->preload || fused->own_count < 1 || fused->count != fused->own_count) return nullptr;
    const Op &ending = fused->ops[fused->own_count - 1];
    if (ending.code != oDECIDE && ending.code != oFORLOOP) return nullptr;
    for (int i = 0; i < fused->own_count; ++i)
        if (fused->ops[i].code == oCALL) return nullptr;
    Command *decide = ending.code == oDECIDE ? ending.cmd : ending.last;
    Command *jump_cmd = decide->next;
    if (!jump_cmd || jump_cmd == cmdhead || (jump_cmd->type != cGOTO && jump_cmd->type != cQGOTO)) return nullptr;
    Command *next = jump_cmd->next;
    if (!next || next == cmdhead || next->type != cFUSED || next == fused->head) return nullptr;
    Fused *body = static_cast<Fused *>(next->data);
    if (!numeric(body) || body->preload || body->segment) return nullptr;
    int count = fused->own_count + body->own_count + 1;
    Fused *result = static_cast<Fused *>(my_malloc(sizeof(Fused) + sizeof(Op) * count));
    memcpy(result, fused, sizeof(Fused));
    memcpy(result->ops, fused->ops, sizeof(Op) * fused->own_count);
    result->ops[fused->own_count - 1].mode = 1;
    memcpy(result->ops + fused->own_count, body->ops, sizeof(Op) * body->own_count);
    // Where the joined operations run out, the run loop goes on after them.
    Op leave{};
    leave.code = oLEAVE;
    leave.last = body->last;
    result->count = count;
    result->base = result->start = result->ops;
    result->ops[count - 1] = leave;
    result->ops[count] = Op{};
    result->ops[count].code = oEND;
    return result;
}

// A segment is a stretch of numeric runs and the commands between them that
// only steer (markers, gotos, break, continue, a for loop's first-pass mark),
// laid out in one array of operations in list order. Decisions, loop passes
// and gotos whose destination lies in the stretch go on there at once
// instead of going back to the run loop; every run in it becomes an entry
// into the segment at its first operation.

// The operation the segment goes on at when control comes to `cmd`, or -1.
int find_entry(const Segment *segment, const Command *cmd) {
    if (!cmd || cmd == cmdhead) return -1;
    int low = 0, high = segment->entry_count - 1;
    while (low <= high) {
        int middle = (low + high) / 2, serial = segment->entries[middle].serial;
        if (serial == cmd->serial) return segment->entries[middle].at;
        if (serial < cmd->serial)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return -1;
}

template <typename T>
void grow(T *&items, int used, int &room) {
    if (used < room) return;
    room = room ? room * 2 : 64;
    items = static_cast<T *>(my_realloc(items, sizeof(T) * room));
}

// The form of a comparison that decides at once; -2 for such a form itself.
int branch_form(int code) {
    if (code >= oLT && code <= oNE) return oBLT + (code - oLT);
    if (code >= oLTK && code <= oNEK) return oBLTK + (code - oLTK);
    if (code >= oBLT && code <= oBNEK) return -2;
    if (code >= oBVLTK && code <= oBVNEK) return -2;
    return -1;
}

// Whether an and/or short cut of the run goes on at its operation `at`.
bool skipped_to(const Fused *fused, int at) {
    for (int i = 0; i < at; ++i)
        if (fused->ops[i].code == oSKIPIF && i + fused->ops[i].kind == at) return true;
    return false;
}

bool is_pass(int code) {
    return code == oLOOP || code == oLOOPK || (code >= oFOR1 && code <= oFORKV) || code == oFORSET || code == oFORSCAN;
}

// Whether the operation at `at` of a run pushes one variable or constant
// and nothing jumps into the run after it: then it is a whole operand.
bool leaf_operand(const Fused *fused, const Op *ops, int count, int at, int loop_at) {
    int code = ops[count - 1].code;
    if (count - 1 < at || (code != oK && code != oV && code != oVF)) return false;
    for (int position = count - 1 - at; position <= loop_at; ++position)
        if (skipped_to(fused, position)) return false;
    return true;
}

// Takes the operands of a for loop's pass (`op`, the run's operation
// `loop_at`) that are variables or constants off the end of the segment's
// operations, so that the pass reads them itself.
void take_operands(Op &op, const Fused *fused, Op *ops, int &count, int at, int loop_at) {
    Pass pass{};
    int held = 0, left = count;
    bool constant_step = op.code == oLOOPK;
    if (constant_step) {
        pass.step_k = op.k;
        held = 1;
    } else if (leaf_operand(fused, ops, left, at, loop_at)) {
        const Op &step = ops[--left];
        constant_step = step.code == oK;
        if (constant_step)
            pass.step_k = step.k;
        else
            pass.step = step.cmd;
        held = 1;
    }
    Command **operands[] = {&pass.limit, &pass.from};
    double *constants[] = {&pass.limit_k, &pass.from_k};
    for (int i = 0; held >= 1 && held <= 2 && leaf_operand(fused, ops, left, at, loop_at); ++i, ++held) {
        const Op &operand = ops[--left];
        if (operand.code == oK)
            *constants[i] = operand.k;
        else
            *operands[i] = operand.cmd;
    }
    // A constant step alone is oLOOPK's.
    if (held == 0 || (held == 1 && constant_step)) return;
    count = left;
    const ForLoop *loop = for_loop_of(op.cmd);
    pass.store = loop->store;
    pass.check = loop->check_load;
    pass.held = held;
    pass.start_at = at;
    op.pass = static_cast<Pass *>(my_malloc(sizeof(Pass)));
    *op.pass = pass;
    bool up = constant_step && pass.step_k > 0;
    op.code = held == 1 ? oFOR1 : held == 2 ? (up ? oFORUP2 : oFOR2) : (up ? oFORUP3 : oFOR3);
    if (op.code == oFORUP3 && !pass.from && pass.limit) op.code = oFORKV;
}

bool segment_jump(int type) {
    return type == cGOTO || type == cQGOTO || type == cBREAK || type == cMINOR_BREAK || type == cCONTINUE;
}

// A run a segment can take: numeric, taking nothing from below, and leaving
// nothing where control may go elsewhere.
bool segment_run(const Command *cmd) {
    if (cmd->type != cFUSED) return false;
    const Fused *fused = static_cast<const Fused *>(cmd->data);
    if (!numeric(fused) || fused->preload || fused->segment || fused->own_count < 1) return false;
    int code = fused->ops[fused->own_count - 1].code;
    if (code == oSHORT) return false;
    return fused->depth == 0 || (code != oDECIDE && code != oGOTO && code != oFORLOOP);
}

// Builds the segment that starts at the run `first`; returns the command
// after it (after the run alone when no segment is worth it).
Command *build_segment(Command *first) {
    Op *ops = nullptr;
    Entry *entries = nullptr;
    Command **heads = nullptr;
    int count = 0, room = 0, entry_count = 0, entry_room = 0, runs = 0, head_room = 0;
    Command *cmd = first, *last = nullptr;
    bool leaves = false;
    while (!leaves && cmd && cmd != cmdhead) {
        int at = count;
        Command *end = cmd;
        if (segment_run(cmd)) {
            const Fused *fused = static_cast<const Fused *>(cmd->data);
            for (int i = 0; i < fused->own_count; ++i) {
                grow(ops, count, room);
                Op op = fused->ops[i];
                if (i == fused->own_count - 1 && (op.code == oDECIDE || op.code == oGOTO || op.code == oFORLOOP)) {
                    op.code = op.code == oDECIDE ? oBRANCH : op.code == oGOTO ? oJUMP : oLOOP;
                    op.mode = 0;
                    op.to = nullptr;
                    if (op.code == oJUMP) op.cmd2 = nullptr;
                    if (op.code == oLOOP && count - 1 > at && ops[count - 1].code == oK && !skipped_to(fused, i - 1)) {
                        // A constant step is part of the pass.
                        op.code = oLOOPK;
                        op.k = ops[--count].k;
                    }
                    if (op.code == oLOOP || op.code == oLOOPK) take_operands(op, fused, ops, count, at, i);
                    if (op.code == oBRANCH && i > 0 && branch_form(ops[count - 1].code) >= 0 && !skipped_to(fused, i)) {
                        // The comparison decides at once.
                        Op &compare = ops[count - 1];
                        compare.code = static_cast<unsigned char>(branch_form(compare.code));
                        compare.cmd = op.cmd;
                        compare.last = op.last;
                        compare.to = nullptr;
                        int code = compare.code;
                        if (code >= oBLTK && code <= oBNEK && count - 2 >= at &&
                            (ops[count - 2].code == oV || ops[count - 2].code == oVF) && !skipped_to(fused, i - 1)) {
                            // Of a variable: one operation.
                            Op &load = ops[count - 2];
                            load.code = static_cast<unsigned char>(oBVLTK + (code - oBLTK));
                            load.k = compare.k;
                            load.last = compare.last;
                            load.to = nullptr;
                            --count;
                        }
                        continue;
                    }
                }
                ops[count++] = op;
            }
            end = is_pass(ops[count - 1].code) ? ops[count - 1].last : fused->last;
            // Numbers it leaves are for the command after the segment (a
            // return leaves none: it never goes on there).
            leaves = fused->depth != 0 && ops[count - 1].code != oRETURN;
            grow(heads, runs, head_room);
            heads[runs++] = cmd;
        } else if (is_marker(cmd->type) || segment_jump(cmd->type) || cmd->type == cRESETSKIPONCE) {
            if (!is_marker(cmd->type)) {
                grow(ops, count, room);
                Op op{};
                op.code = cmd->type == cRESETSKIPONCE ? oMARK : oJUMP;
                op.cmd = cmd;
                op.last = cmd;
                op.kind = -1;
                ops[count++] = op;
            }
        } else {
            break;
        }
        grow(entries, entry_count, entry_room);
        entries[entry_count++] = {cmd->serial, at};
        last = end;
        cmd = end->next;
    }
    if (runs < 2) {
        my_free(ops);
        my_free(entries);
        my_free(heads);
        return static_cast<Fused *>(first->data)->last->next;
    }
    grow(ops, count, room);
    ops[count] = Op{};
    ops[count].code = oEND;
    Segment *segment = static_cast<Segment *>(my_malloc(sizeof(Segment)));
    segment->entries = entries;
    segment->entry_count = entry_count;
    segment->ops = ops;
    segment->count = count;
    grow(all_segments, segment_count, segment_room);
    all_segments[segment_count++] = segment;
    // Where decisions and loop passes go on when they hold: after the goto
    // that follows them.
    for (int i = 0; i < count; ++i) {
        Op &op = ops[i];
        if (op.code != oBRANCH && !is_pass(op.code) && branch_form(op.code) != -2) continue;
        Command *decide = op.last;
        Command *jump_cmd = decide->next;
        int at = jump_cmd && jump_cmd != cmdhead ? find_entry(segment, jump_cmd->next) : -1;
        op.to = at >= 0 ? ops + at : nullptr;
        if (op.pass && op.pass->held >= 2 && op.to && op.to->code == oASETVK && op.to[1].code == oJUMP) {
            // The start is taken in, or one b op k (or b op c) alone before the pass.
            int start = op.pass->start_at;
            int code = ops[start].code;
            if (op.pass->held == 3 ? start == i : start + 1 == i && code >= oPADDK && code <= oPMODK) op.code = oFORSET;
        }
        if (op.pass && op.pass->held == 3 && op.pass->start_at == i && op.to && op.to->code == oAGETV &&
            op.to[1].code >= oBLTK && op.to[1].code <= oBNEK && op.to[2].code == oJUMP)
            op.code = oFORSCAN;
    }
    // Each run becomes an entry.
    for (int i = 0; i < runs; ++i) {
        Command *head = heads[i];
        Fused *own = static_cast<Fused *>(head->data);
        Fused *entry = static_cast<Fused *>(my_malloc(sizeof(Fused)));
        memcpy(entry, own, sizeof(Fused));
        entry->count = entry->own_count = 0;
        entry->segment = segment;
        entry->base = ops;
        entry->start = ops + find_entry(segment, head);
        entry->last = last;
        head->data = entry;
        all_fused[own->slot] = entry;
        my_free(own);
    }
    my_free(heads);
    return cmd;
}

}  // namespace

void optimize_program() {
    if (infolevel > NOTE || plain_engine) return;
    optimized = true;
    assign_frame_slots();
    for (Command *cmd = cmdroot; cmd && cmd != cmdhead;) {
        if (cmd->type == cFUSED) {
            Fused *fused = static_cast<Fused *>(cmd->data);
            cmd = fused->last->next;
            continue;
        }
        cmd = build_run(cmd);
    }
    for (Command *cmd = cmdroot; cmd && cmd != cmdhead;) {
        if (segment_run(cmd))
            cmd = build_segment(cmd);
        else
            cmd = cmd->next;
    }
    for (int i = 0; i < fused_count; ++i) {
        if (Fused *longer = joined(all_fused[i])) {
            longer->head->data = longer;
            my_free(all_fused[i]);
            all_fused[i] = longer;
        }
    }
}

namespace {

// The gotos that passes and short cuts went past become quick, as they
// would have made themselves (see went_past).
void resolve_taken_gotos(const Op *op, const Op *end) {
    for (; op != end; ++op) {
        bool pass = is_pass(op->code) || op->code == oFORLOOP;
        if ((!pass && op->code != oSKIPIF) || !op->pushes) continue;
        Command *jump_cmd = pass ? loop_of(op)->jump : op->cmd->next;
        if (jump_cmd->type != cGOTO) continue;
        Command *at = current;
        jump(jump_cmd);
        current = at;
    }
}

}  // namespace

void unfuse_all() {
    for (int i = 0; i < fused_count; ++i)
        if (all_fused[i]->numeric) resolve_taken_gotos(all_fused[i]->ops, all_fused[i]->ops + all_fused[i]->count);
    for (int i = 0; i < segment_count; ++i)
        resolve_taken_gotos(all_segments[i]->ops, all_segments[i]->ops + all_segments[i]->count);
    for (int i = 0; i < fused_count; ++i) {
        Fused *fused = all_fused[i];
        fused->head->type = fused->type;
        fused->head->data = fused->data;
        my_free(fused);
    }
    fused_count = 0;
    for (int i = 0; i < segment_count; ++i) {
        for (int j = 0; j < all_segments[i]->count; ++j) my_free(all_segments[i]->ops[j].pass);
        my_free(all_segments[i]->ops);
        my_free(all_segments[i]->entries);
        my_free(all_segments[i]);
    }
    segment_count = 0;
    threaded = false;
    drop_frame_slots();
    optimized = false;
}

namespace {

inline void run_one(Command *head) {
    Fused *fused = static_cast<Fused *>(head->data);
    if (fused->append) {
        run_append(fused, head);
        return;
    }
    if (fused->sequence) {
        for (const Op *op = fused->ops, *end = op + fused->count; op != end; ++op) {
            Command *cmd = op->cmd;
            current = cmd;
            if (op->mode == 1 && leave_call(cmd, op[2].cmd)) return;
            if (op->mode == 2) {
                // Otherwise the constant is pushed and the run loop goes on
                // with the plain commands.
                if (!decide_case(fused, op[2].cmd)) execute_original(fused, cmd);
                return;
            }
            if (cmd == head && leads_sequence(fused->type))
                execute_original(fused, cmd);  // its executor reads its type
            else
                execute_in_sequence(cmd == head ? fused->type : cmd->type, cmd);
            // An error stops the run; a return goes on after its call.
            if (endreason != erNONE || current != cmd) return;
        }
        current = fused->last;
        return;
    }
    // Each operation jumps straight to the next one's code.
#define NEXT goto *(++op)->addr
    static const void *const labels[] = {
#define AS_LABEL(name) &&L_##name,
        FUSED_OPERATIONS(AS_LABEL)
#undef AS_LABEL
    };
    static_assert(sizeof labels / sizeof labels[0] == oEND + 1, "one label for each operation");
    double v[MAX_DEPTH];
    int d, mirrored;
    const Op *op;
    if (!threaded) [[unlikely]]
        thread_all(labels);
    const Op *base = fused->base;
#ifdef ORV_FUZZ
#define BUDGET                                                    \
    if (--fuzz_budget < 0) {                                      \
        write_back(v, d, mirrored);                               \
        error(ERROR, "command budget of the fuzz build used up"); \
        return;                                                   \
    }
#else
#define BUDGET
#endif
restart:
#ifdef ORV_FUZZ
    if (--fuzz_budget < 0) {
        error(ERROR, "command budget of the fuzz build used up");
        return;
    }
#endif
    d = fused->preload;
    mirrored = d;
    if (d && !read_top(v, d)) {
        // Something other than a number lies below: the head runs as itself
        // (and reports what is wrong), the rest as plain commands.
        execute_original(fused, head);
        return;
    }
    op = fused->start;
    goto * op->addr;
L_oK:
    v[d++] = op->k;
    NEXT;
L_oDIVK:
    v[d - 1] /= op->k;
    NEXT;
L_oV:
    v[d++] = *number_slot(op->cmd);
    NEXT;
L_oVF : {
    int slot = op->kind;
    Symbol *local = slot < symhead->slot_count ? symhead->slots[slot] : nullptr;
    if (local) {
        op->cmd->seen = op->cmd->frame->clears;
        v[d++] = local->value;
    } else {
        v[d++] = *number_slot(op->cmd);
    }
    NEXT;
}
L_oST:
    *number_slot(op->cmd) = v[--d];
    NEXT;
L_oADD:
    --d;
    v[d - 1] += v[d];
    NEXT;
L_oSUB:
    --d;
    v[d - 1] -= v[d];
    NEXT;
L_oMUL:
    --d;
    v[d - 1] *= v[d];
    NEXT;
L_oDIV:
    --d;
    v[d - 1] = divide(*op, v[d - 1], v[d]);
    NEXT;
L_oADDK:
    v[d - 1] += op->k;
    NEXT;
L_oSUBK:
    v[d - 1] -= op->k;
    NEXT;
L_oMULK:
    v[d - 1] *= op->k;
    NEXT;
L_oADDV:
    v[d - 1] += *number_slot(op->cmd);
    NEXT;
L_oSUBV:
    v[d - 1] -= *number_slot(op->cmd);
    NEXT;
L_oMULV:
    v[d - 1] *= *number_slot(op->cmd);
    NEXT;
L_oPOW : {
    double right = v[--d], left = v[d - 1];
    if (!real_power(left, right)) {
        write_back(v, d, mirrored);
        current = op->last;
        error(ERROR, "result is not a real number");
        return;
    }
    v[d - 1] = power(left, right);
    NEXT;
}
L_oNEG:
    v[d - 1] = -v[d - 1];
    NEXT;
#define COMPARES(name, test)   \
    name:                      \
    --d;                       \
    v[d - 1] = (test) ? 1 : 0; \
    NEXT;
#define COMPARES_K(name, test) \
    name:                      \
    v[d - 1] = (test) ? 1 : 0; \
    NEXT;
    COMPARES(L_oLT, relation_holds(rLT, v[d - 1], v[d]))
    COMPARES(L_oGT, relation_holds(rGT, v[d - 1], v[d]))
    COMPARES(L_oLE, relation_holds(rLE, v[d - 1], v[d]))
    COMPARES(L_oGE, relation_holds(rGE, v[d - 1], v[d]))
    COMPARES(L_oEQ, relation_holds(rEQ, v[d - 1], v[d]))
    COMPARES(L_oNE, relation_holds(rNE, v[d - 1], v[d]))
    COMPARES_K(L_oLTK, relation_holds(rLT, v[d - 1], op->k))
    COMPARES_K(L_oGTK, relation_holds(rGT, v[d - 1], op->k))
    COMPARES_K(L_oLEK, relation_holds(rLE, v[d - 1], op->k))
    COMPARES_K(L_oGEK, relation_holds(rGE, v[d - 1], op->k))
    COMPARES_K(L_oEQK, relation_holds(rEQ, v[d - 1], op->k))
    COMPARES_K(L_oNEK, relation_holds(rNE, v[d - 1], op->k))
#undef COMPARES
#undef COMPARES_K
L_oAND:
    --d;
    v[d - 1] = (truth(v[d - 1]) && truth(v[d])) ? 1 : 0;
    NEXT;
L_oOR:
    --d;
    v[d - 1] = (truth(v[d - 1]) || truth(v[d])) ? 1 : 0;
    NEXT;
L_oNOT:
    v[d - 1] = truth(v[d - 1]) ? 0 : 1;
    NEXT;
L_oFN:
    d = apply_function(op, v, d);
    NEXT;
L_oFORCHECK : {
    double value = v[d - 1], step = v[d - 2], limit = v[d - 3], from = v[d - 4];
    d -= 3;
    v[d - 1] = within(from, limit, step, value) ? 1 : 0;
    NEXT;
}
L_oCALL : {
    write_back(v, d, mirrored);
    current = op->cmd;
    execute_original(fused, op->cmd);
    d += op->pushes - op->pops;
    mirrored = d;
    if (endreason != erNONE || !read_top(v, d)) return;
    NEXT;
}
L_oFREE:
    v[d++] = 0;
    NEXT;
L_oAGET1 : {
    const Array *array = vector_of(op, 0);
    double x = v[d - 1];
    if (!array || !(x > -1.0 && x < array->bounds[0])) [[unlikely]]
        goto L_oARRAY;
    --d;
    v[d - 1] = static_cast<const double *>(array->elements)[static_cast<int>(x)];
    NEXT;
}
L_oASET1 : {
    const Array *array = vector_of(op, 1);
    double x = v[d - 2];
    if (!array || !(x > -1.0 && x < array->bounds[0])) [[unlikely]]
        goto L_oARRAY;
    static_cast<double *>(array->elements)[static_cast<int>(x)] = v[d - 1];
    d -= 3;
    NEXT;
}
L_oAGETV : {
    const Array *array = vector_of(op, 0);
    double x = *number_slot(op->cmd2);
    if (array && x > -1.0 && x < array->bounds[0]) [[likely]] {
        v[d++] = static_cast<const double *>(array->elements)[static_cast<int>(x)];
        NEXT;
    }
    // The free entry and the index as the plain commands would leave them.
    v[d++] = 0;
    v[d++] = x;
    goto L_oARRAY;
}
L_oAGETX : {
    const Array *array = vector_of(op, 0);
    double x = v[d - 1];
    if (array && x > -1.0 && x < array->bounds[0]) [[likely]] {
        v[d - 1] = static_cast<const double *>(array->elements)[static_cast<int>(x)];
        NEXT;
    }
    v[d - 1] = 0;
    v[d++] = x;
    goto L_oARRAY;
}
L_oASETX : {
    const Array *array = vector_of(op, 1);
    double x = v[d - 2], value = v[d - 1];
    if (array && x > -1.0 && x < array->bounds[0]) [[likely]] {
        static_cast<double *>(array->elements)[static_cast<int>(x)] = value;
        d -= 2;
        NEXT;
    }
    v[d - 2] = 0;
    v[d - 1] = x;
    v[d++] = value;
    goto L_oARRAY;
}
L_oASETVK : {
    const Array *array = vector_of(op, 1);
    double x = *number_slot(op->cmd2);
    if (array && x > -1.0 && x < array->bounds[0]) [[likely]] {
        static_cast<double *>(array->elements)[static_cast<int>(x)] = op->k;
        NEXT;
    }
    v[d++] = 0;
    v[d++] = x;
    v[d++] = op->k;
    goto L_oARRAY;
}
L_oARRAY : {
    Command *cmd = op->cmd;
    int indices = op->kind, top = d - 1 - op->mode;
    Symbol *symbol = static_cast<Symbol *>(cmd->symbol);
    Array *array = symbol ? static_cast<Array *>(symbol->pointer) : nullptr;
    long offset = 0, factor = 1;
    bool fast = cmd->type == cDOARRAY && cmd->count == indices && cmd->aux == op->mode && array && array->kind == 'd' &&
                array->dimensions == indices;
    for (int i = 0; fast && i < indices; ++i) {
        int index = saturating_int(v[top - i]);
        int bound = array->bounds[i];
        if (index < 0 || index >= bound) fast = false;
        offset += static_cast<long>(index) * factor;
        factor *= bound;
    }
    if (!fast) {
        // Not (yet) a plain numeric element: the command runs as
        // itself, on the stack as it would have found it.
        write_back_list(v, d, mirrored, top - indices);
        if (cmd->type == cQCALL) {
            // A call of a subroutine: made here at once.
            current = cmd;
            jump(cmd);
            return;
        }
        current = cmd->prev;
        return;
    }
    double *elements = static_cast<double *>(array->elements);
    d = top - indices;
    if (op->mode == 0)
        v[d++] = elements[offset];
    else
        elements[offset] = v[top + 1];
    NEXT;
}
L_oUCALL : {
    Command *cmd = op->cmd;
    int args = op->kind, first = d - args;
    current = cmd;
    // The values below the argument list go back to the stack.
    write_back(v, op->mode ? first : first - 1, mirrored);
    if (cmd->type == cQCALL && call_with_numbers(cmd, v + first, args)) {
        // The subroutine's first run goes on here.
        if (numeric_after(current, head, fused)) {
            base = fused->base;
            goto restart;
        }
        return;
    }
    push()->type = stFREE;
    for (int i = first; i < d; ++i) push_number(v[i]);
    if (cmd->type == cQCALL)
        jump(cmd);
    else
        current = cmd->prev;  // the command runs as itself
    return;
}
L_oRETURN:
    if (d == 1 && return_number(op->cmd, v[0], mirrored)) {
        // So does the run after the call.
        if (numeric_after(current, head, fused)) {
            base = fused->base;
            goto restart;
        }
        return;
    }
    // The plain way out.
    write_back(v, d, mirrored);
    current = op->cmd->prev;
    return;
L_oMOD:
    --d;
    v[d - 1] = modulo(v[d - 1], v[d]);
    NEXT;
L_oGOTO : {
    write_back(v, d, mirrored);
    Command *jump_cmd = op->cmd;
    if (jump_cmd->type == cQGOTO) {
        current = landing(jump_cmd->target);
        // Back to the start of this run (a loop): no need to leave it.
        if (leads_to(current, head)) goto restart;
    } else {
        current = jump_cmd;
        jump(jump_cmd);
    }
    return;
}
L_oFORLOOP:
L_oLOOP : {
    Command *skip = op->cmd;
    StackEntry *below = mirrored ? nullptr : entry_below();
    if (!below || (below->type > stSWITCH_NUMBER && below->type != stFOR_FIRST_PASS)) {
        // The first pass with the values mirrored (or something unknown
        // below) starts the loop the plain way.
        write_back(v, d, mirrored);
        current = skip;
        skiponce(skip);
        return;
    }
    // Increment, store, check and decide, as the commands after
    // the increment label would.
    const ForLoop *loop = loop_of(op);
    Command *load = op->cmd2, *store = loop->store, *check = loop->check_load;
    double from = v[d - 3], limit = v[d - 2], step = v[d - 1];
    d -= 3;
    if (below->type == stFOR_FIRST_PASS) {
        // The first pass (RESETSKIPONCE left its mark below the values), as
        // skiponce, startfor and the increment right after it make it: the
        // mark goes, and the variable gets the start value itself.
        below->type = stFREE;
        stackhead = below;
        *number_slot(loop->first_store) = from - step;
        // The plain first pass reads the variable before the increment as
        // well: its command has found the variable from then on.
        number_slot(load);
        *number_slot(store) = from;
    } else {
        went_past(op);
        *number_slot(store) = *number_slot(load) + step;
    }
    bool inside = within(from, limit, step, *number_slot(check));
    if (op->code != oFORLOOP) [[likely]] {
        // In a segment the goto after the decision comes next.
        if (!inside) NEXT;
        goto taken;
    }
    // A joined run goes on here when nothing is left on the stack.
    if (inside && op->mode && d == 0 && mirrored == 0) NEXT;
    write_back(v, d, mirrored);
    if (inside)
        current = op->last->next;
    else
        fall_through(op->last);
    return;
}
L_oLOOPK : {
    StackEntry *below = mirrored ? nullptr : entry_below();
    if (!below || below->type > stSWITCH_NUMBER) {
        // The first pass, or the values mirrored: the step goes on the stack.
        v[d++] = op->k;
        goto L_oLOOP;
    }
    went_past(op);
    const ForLoop *loop = loop_of(op);
    double from = v[d - 2], limit = v[d - 1], step = op->k;
    d -= 2;
    *number_slot(loop->store) = *number_slot(op->cmd2) + step;
    if (!within(from, limit, step, *number_slot(loop->check_load))) NEXT;
    goto taken;
}
// Where a pass goes on into its body: at once in a segment.
#define TAKEN                    \
    do {                         \
        if (op->to) [[likely]] { \
            BUDGET;              \
            op = op->to;         \
            goto * op->addr;     \
        }                        \
        goto taken;              \
    } while (0)
// The pass reads the operands it took in; the first pass, or the values
// mirrored, puts them on the stack as their operations would have.
#define FOR_PASS(name, held, up, kv)                                                                             \
    name : {                                                                                                     \
        const Pass *pass = op->pass;                                                                             \
        StackEntry *below = mirrored ? nullptr : entry_below();                                                  \
        if (!below || below->type > stSWITCH_NUMBER) [[unlikely]] {                                              \
            if (held >= 3) v[d++] = operand_value(pass->from, pass->from_k);                                     \
            if (held >= 2) v[d++] = operand_value(pass->limit, pass->limit_k);                                   \
            v[d++] = operand_value(pass->step, pass->step_k);                                                    \
            goto L_oLOOP;                                                                                        \
        }                                                                                                        \
        went_past(op);                                                                                           \
        double step = kv ? pass->step_k : operand_value(pass->step, pass->step_k);                               \
        double limit = kv          ? *number_slot(pass->limit)                                                   \
                       : held >= 2 ? operand_value(pass->limit, pass->limit_k)                                   \
                                   : v[d - 1];                                                                   \
        double from = kv ? pass->from_k : held >= 3 ? operand_value(pass->from, pass->from_k) : v[d - 3 + held]; \
        d -= 3 - held;                                                                                           \
        *number_slot(pass->store) = *number_slot(op->cmd2) + step;                                               \
        double value = *number_slot(pass->check);                                                                \
        if (up ? !(from <= value && value <= limit) : !within(from, limit, step, value)) NEXT;                   \
        TAKEN;                                                                                                   \
    }
    FOR_PASS(L_oFOR1, 1, false, false)
    FOR_PASS(L_oFOR2, 2, false, false)
    FOR_PASS(L_oFOR3, 3, false, false)
    FOR_PASS(L_oFORUP2, 2, true, false)
    FOR_PASS(L_oFORUP3, 3, true, false)
    FOR_PASS(L_oFORKV, 3, true, true)
#undef FOR_PASS
L_oFORSCAN:
L_oFORSET : {
    // A pass as oFOR2 or oFOR3 make it.
    const Pass *pass = op->pass;
    bool all = pass->held == 3;
    StackEntry *below = mirrored ? nullptr : entry_below();
    if (!below || below->type > stSWITCH_NUMBER) {
        if (all) v[d++] = operand_value(pass->from, pass->from_k);
        v[d++] = operand_value(pass->limit, pass->limit_k);
        v[d++] = operand_value(pass->step, pass->step_k);
        goto L_oLOOP;
    }
    went_past(op);
    double step = operand_value(pass->step, pass->step_k);
    double limit = operand_value(pass->limit, pass->limit_k);
    double from = all ? operand_value(pass->from, pass->from_k) : v[--d];
    *number_slot(pass->store) = *number_slot(op->cmd2) + step;
    if (!within(from, limit, step, *number_slot(pass->check))) NEXT;
    const Op *body = op->to, *start = base + pass->start_at;
    // The body: one element store whose goto leads back to the pass, or a
    // decision on an element whose goto leads back when it does not hold;
    // and the array one that the operation reaches at once.
    bool scan = op->code == oFORSCAN;
    const Array *array = vector_of(body, scan ? 0 : 1);
    const Op &back = body[scan ? 2 : 1];
    if (back.code != oGO || back.to != start || !array) TAKEN;
    // Then nothing but the body's operation and the pass runs until the
    // loop ends or the body goes on elsewhere: no variable's storage and no
    // array can change meanwhile, nor the stack below, so all are found once
    // (the loop variable's commands reach one storage, or the loop goes the
    // usual way).
    StoreLoop loop;
    loop.index = number_slot(body->cmd2);
    loop.elements = static_cast<double *>(array->elements);
    loop.bound = array->bounds[0];
    loop.value = scan ? body[1].k : body->k;
    loop.step = pass->step ? number_slot(pass->step) : &pass->step_k;
    loop.limit = pass->limit ? number_slot(pass->limit) : &pass->limit_k;
    if (all) {
        loop.left = pass->from ? number_slot(pass->from) : &pass->from_k;
        loop.code = oK;
    } else {
        loop.left = number_slot(start->cmd);
        loop.right = start->code >= oPADDV && start->code <= oPMULV ? number_slot(start->cmd2) : &start->k;
        loop.code = start->code;
    }
    loop.variable = number_slot(op->cmd2);
    if (number_slot(pass->store) != loop.variable || number_slot(pass->check) != loop.variable) TAKEN;
    int stop = scan ? run_scan_loop(loop, body[1].code) : run_store_loop(loop);
#ifdef ORV_FUZZ
    if (stop == 3) {
        write_back(v, d, mirrored);
        error(ERROR, "command budget of the fuzz build used up");
        return;
    }
#endif
    if (stop == 0) NEXT;
    if (stop == 2) {
        // The decision holds.
        op = body + 1;
        goto taken;
    }
    // The body's operation takes its own way.
    op = body;
    goto * op->addr;
}
L_oDECIDE : {
    double value = v[--d];
    if (value != 0.0 && op->mode && d == 0 && mirrored == 0) NEXT;
    write_back(v, d, mirrored);
    if (value != 0.0)
        current = op->cmd->next;
    else
        fall_through(op->cmd);
    // A false decision that leads back to this run's start (a loop's next
    // pass): go on here.
    if (value == 0.0 && leads_to(current, head)) goto restart;
    return;
}
L_oSHORT : {
    double value = v[d - 1];
    bool taken = op->cmd->type == cORSHORT ? value != 0 : value == 0;
    if (taken) v[d++] = value;
    write_back(v, d, mirrored);
    current = taken ? op->cmd : op->cmd->next;
    return;
}
L_oSKIPIF : {
    double value = v[d - 1];
    // An or skips on a true value, an and on a false one.
    if ((value != 0) == (op->mode != 0)) {
        // The short cut's own way: the and/or of the value with itself.
        went_past(op);
        v[d - 1] = truth(value) ? 1 : 0;
        op += op->kind;
        goto * op->addr;
    }
    NEXT;
}
L_oLEAVE:
    write_back(v, d, mirrored);
    current = op->last;
    return;
L_oBRANCH:
    if (v[--d] == 0.0) NEXT;
taken:
    if (op->to) {
        BUDGET;
        op = op->to;
        goto * op->addr;
    }
    write_back(v, d, mirrored);
    current = op->last->next;
    if (numeric_after(current, head, fused)) {
        base = fused->base;
        goto restart;
    }
    return;
#define DECIDES(name, test) \
    name:                   \
    d -= 2;                 \
    if (test) goto taken;   \
    NEXT;
#define DECIDES_K(name, test) \
    name:                     \
    --d;                      \
    if (test) goto taken;     \
    NEXT;
    DECIDES(L_oBLT, relation_holds(rLT, v[d], v[d + 1]))
    DECIDES(L_oBGT, relation_holds(rGT, v[d], v[d + 1]))
    DECIDES(L_oBLE, relation_holds(rLE, v[d], v[d + 1]))
    DECIDES(L_oBGE, relation_holds(rGE, v[d], v[d + 1]))
    DECIDES(L_oBEQ, relation_holds(rEQ, v[d], v[d + 1]))
    DECIDES(L_oBNE, relation_holds(rNE, v[d], v[d + 1]))
    DECIDES_K(L_oBLTK, relation_holds(rLT, v[d], op->k))
    DECIDES_K(L_oBGTK, relation_holds(rGT, v[d], op->k))
    DECIDES_K(L_oBLEK, relation_holds(rLE, v[d], op->k))
    DECIDES_K(L_oBGEK, relation_holds(rGE, v[d], op->k))
    DECIDES_K(L_oBEQK, relation_holds(rEQ, v[d], op->k))
    DECIDES_K(L_oBNEK, relation_holds(rNE, v[d], op->k))
#define DECIDES_V(name, test)                 \
    name : {                                  \
        double value = *number_slot(op->cmd); \
        if (test) goto taken;                 \
        NEXT;                                 \
    }
    DECIDES_V(L_oBVLTK, relation_holds(rLT, value, op->k))
    DECIDES_V(L_oBVGTK, relation_holds(rGT, value, op->k))
    DECIDES_V(L_oBVLEK, relation_holds(rLE, value, op->k))
    DECIDES_V(L_oBVGEK, relation_holds(rGE, value, op->k))
    DECIDES_V(L_oBVEQK, relation_holds(rEQ, value, op->k))
    DECIDES_V(L_oBVNEK, relation_holds(rNE, value, op->k))
#undef DECIDES
#undef DECIDES_K
#undef DECIDES_V
L_oJUMP : {
    Command *jump_cmd = op->cmd;
    if (jump_cmd->type != cQGOTO) {
        // Not resolved yet, or a break or continue that leaves a switch:
        // its own executor runs it.
        write_back(v, d, mirrored);
        current = jump_cmd->prev;
        return;
    }
    Command *target = jump_cmd->target;
    if (target != op->cmd2) {
        int at = find_entry(fused->segment, target->next);
        if (at < 0) {
            // From now on it leaves at once.
            Op *own = const_cast<Op *>(op);
            own->cmd2 = target;
            own->code = oOUT;
            own->addr = labels[oOUT];
            goto * own->addr;
        }
        // A resolved goto keeps its target: from now on it jumps at once,
        // past a resolved jump it lands on.
        Op *own = const_cast<Op *>(op);
        own->cmd2 = target;
        own->to = base[at].code == oGO ? base[at].to : base + at;
        own->code = oGO;
        own->addr = labels[oGO];
    }
    BUDGET;
    op = op->to;
    goto * op->addr;
}
L_oOUT:
    write_back(v, d, mirrored);
    current = op->cmd2;
    // A numeric run right after the destination goes on here.
    if (numeric_after(current, head, fused)) {
        base = fused->base;
        goto restart;
    }
    return;
L_oGO:
    BUDGET;
    op = op->to;
    goto * op->addr;
#define STORES_K(name, operation)                             \
    name : {                                                  \
        double value = *number_slot(op->cmd) operation op->k; \
        *number_slot(op->last) = value;                       \
        NEXT;                                                 \
    }
#define STORES_V(name, operation)                              \
    name : {                                                   \
        double left = *number_slot(op->cmd);                   \
        double value = left operation * number_slot(op->cmd2); \
        *number_slot(op->last) = value;                        \
        NEXT;                                                  \
    }
#define PUSHES_K(name, operation)                   \
    name:                                           \
    v[d++] = *number_slot(op->cmd) operation op->k; \
    NEXT;
#define PUSHES_V(name, operation)                        \
    name : {                                             \
        double left = *number_slot(op->cmd);             \
        v[d++] = left operation * number_slot(op->cmd2); \
        NEXT;                                            \
    }
    PUSHES_K(L_oPADDK, +)
    PUSHES_K(L_oPSUBK, -)
    PUSHES_K(L_oPMULK, *)
    PUSHES_K(L_oPDIVK, /)
    PUSHES_V(L_oPADDV, +)
    PUSHES_V(L_oPSUBV, -)
    PUSHES_V(L_oPMULV, *)
#undef PUSHES_K
#undef PUSHES_V
L_oMODK:
    v[d - 1] = modulo_by(*op, v[d - 1]);
    NEXT;
L_oPMODK:
    v[d++] = modulo_by(*op, *number_slot(op->cmd));
    NEXT;
L_oSMODK : {
    double value = modulo_by(*op, *number_slot(op->cmd));
    *number_slot(op->last) = value;
    NEXT;
}
    STORES_K(L_oSADDK, +)
    STORES_K(L_oSSUBK, -)
    STORES_K(L_oSMULK, *)
    STORES_K(L_oSDIVK, /)
    STORES_V(L_oSADDV, +)
    STORES_V(L_oSSUBV, -)
    STORES_V(L_oSMULV, *)
#undef STORES_K
#undef STORES_V
L_oMARK : {
    if (mirrored) {
        write_back(v, d, mirrored);
        mirrored = 0;
    }
    StackEntry *mark = push();
    mark->type = stFOR_FIRST_PASS;
    mark->value = 0.0;
    NEXT;
}
L_oEND:
#undef NEXT
#undef TAKEN
#undef BUDGET
    write_back(v, d, mirrored);
    current = fused->last;
}

}  // namespace

void run_fused(Command *head) {
    // Fused commands that follow each other run here without going back to
    // the run loop in between.
    for (;;) {
        run_one(head);
        if (endreason != erNONE) return;
        // Markers that do nothing and resolved gotos are passed here too.
        Command *at = current, *next = nullptr;
        for (int hops = 0; hops < 8 && at != cmdhead; ++hops) {
            next = at->next;
            if (!next || next == cmdhead) break;
            int type = next->type;
            if (is_marker(type))
                at = next;
            else if (type == cQGOTO)
                at = next->target;
            else
                break;
        }
        current = at;
        if (at == cmdhead) return;
        next = at->next;
        if (!next || next == cmdhead || next->type != cFUSED) return;
        current = head = next;
    }
}
