// The fast path's own records: the operations of fused runs and segments,
// shared by the files that lower commands into them (lower_runs.cpp,
// lower_segments.cpp), the evaluator that runs them (run_fused.cpp) and the
// pass that puts them in place and takes them back (optimize.cpp).
#pragma once

#include <cfloat>
#include <cmath>
#include <cstring>

#include "arithmetic.h"
#include "builtins.h"
#include "command_table.h"
#include "fastpath.h"
#include "maths.h"
#include "structure.h"

#ifdef ORV_FUZZ
extern long fuzz_budget;  // core/commands.cpp
#endif

namespace fastpath {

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
    X(oMARK)   /* first-pass mark of a for loop (RESETSKIPONCE), `mode` 1 a switch's */          \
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
    X(oSWITCH)  /* the number on top enters a switch at its case test `last`; ends the run */    \
    X(oON)      /* the number on top chooses from the on-list of `cmd`; ends the run */          \
    /* Elements of a two-dimensional numeric array (`mode` as oARRAY): */                        \
    X(oAGET2) /* read, the indices on the stack without the free entry */                        \
    X(oASET2) /* assign, the indices and the value on the stack without the free entry */        \
    /* Switches and sequences inside segments: */                                                \
    X(oSEQ)      /* a sequence run (`cmd` its head) by its own commands, on the real stack */    \
    X(oNEXTCASE) /* NEXT_CASE: the selector on top matches the cases that follow */              \
    X(oCLEANSW)  /* CLEAN_SWITCH_MARK (`cmd`): the switch's entries leave the stack */           \
    X(oLEAVESW)  /* a break or continue (`cmd`) that leaves switches, then goes to `to` */       \
    X(oSWITCHS)  /* a switch on the text variable `cmd`, entered at its case test `last` */      \
    /* Frame slots where the trace cannot be switched on: */                                     \
    X(oVFN) /* oVF without keeping `seen` (nothing reads it) */                                  \
    /* String comparisons read where the texts lie (fused_string_tests.h): */                    \
    X(oSTRAT)  /* the left operand's string element: its offset in place of its indices */       \
    X(oSTRATV) /* oSTRAT at the index held by the variable of `cmd2` */                          \
    X(oSTRCMP) /* compares two string operands (`mode` the orders that hold), to 1 or 0 */       \
    X(oSTRBR)  /* oSTRCMP deciding at once, in a segment (as oBRANCH; `last` the decision) */    \
    /* String assignments: the text copied straight into the target: */                          \
    X(oSSET) /* of `strings`, its numbers on top; `cmd` its first command */                     \
    X(oEND)  /* end of the operations */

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
    int kind;                  // function kind of oFN; number of indices of element operations
    union {
        double k;        // constant of oK and the ...K forms
        unsigned frees;  // element reads: the free entries of the index lists around them, as bits
                         // of the positions of the run's values (for a bail-out; a store lies in none)
        const struct StringStore *strings;  // oSSET: its target and operands
    };
    Command *cmd;   // the command (its variable for oV, oST and ...V)
    Command *last;  // last command the op stands for (for errors and bail-outs)
    Command *cmd2;  // oFORLOOP: the loop variable's push after the increment label
    const Op *to;   // in a segment: where a branch goes on, null when outside
    union {
        Pass *pass;        // oFOR1 to oFORSET: the operands taken in
        const Op **cases;  // oSWITCH in a segment: where each slot of its case table goes on, the
                           // last entry for a miss (null: out of the segment)
    };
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

// Every run (`slot` is its index) and every segment.
extern Fused **all_fused;
extern int fused_room;
extern Segment **all_segments;
extern int segment_count, segment_room;
// Whether every operation holds the address of its code (see thread_all).
extern bool threaded;

// mod(x, k) of a mod operation; `mode` tells whether k is a whole divisor.
inline double modulo_by(const Op &op, double x) { return op.mode ? modulo_whole(x, op.k) : modulo(x, op.k); }

// The loop of a pass operation (its `cmd` is the loop's SKIPONCE).
inline const ForLoop *loop_of(const Op *op) { return for_loop_of(op->cmd); }

inline bool numeric(const Fused *fused) { return fused->numeric; }

// Whether an operation reads an element (its `frees` are set).
inline bool reads_element(const Op &op) {
    int code = op.code;
    return (code == oARRAY && op.mode == 0) || code == oAGET1 || code == oAGETV || code == oAGETX || code == oAGET2;
}

// Whether an operation is a for loop's next pass in a segment.
inline bool is_pass(int code) {
    return code == oLOOP || code == oLOOPK || (code >= oFOR1 && code <= oFORKV) || code == oFORSET || code == oFORSCAN;
}

// Lowering runs (lower_runs.cpp): makes the run that starts at `first`, if
// any, and returns the command after it.
Command *build_run(Command *first);
// Gathers the numeric run from `first` up to (not including) `stop`.
void collect_until(Command *first, Command *stop, Op *ops, int &count, int &depth, int &lowest, Command *&last);
bool effect(const Command *cmd, int &pops, int &pushes, bool &ends);
bool all_stay(const Op *op, const Op *end);
// Whether the operations also report nothing (all_stay without a division,
// which reports a zero divisor), so that running their statement again the
// plain way repeats nothing the program could see.
bool all_quiet(const Op *op, const Op *end);
// The type and operand of a command as compiled (a fused head keeps them).
int own_type(const Command *cmd);
const char *text_of(const Command *cmd);
// Running commands of a run by their own executors.
void execute_plain(Command *cmd);
void execute_original(Fused *fused, Command *cmd);
void execute_in_sequence(int type, Command *cmd);
// A plain value command that may lead a sequence.
inline bool leads_sequence(int type) { return command_has(type, cfLEADS); }
bool decide_case(const Fused *fused, Command *decide);

// Lowering segments (lower_segments.cpp).
Fused *joined(Fused *fused);
bool segment_run(const Command *cmd);
Command *build_segment(Command *first);
int find_entry(const Segment *segment, const Command *cmd);
template <typename T>
void grow(T *&items, int used, int &room) {
    if (used < room) return;
    room = room ? room * 2 : 64;
    items = static_cast<T *>(my_realloc(items, sizeof(T) * room));
}

}  // namespace fastpath
