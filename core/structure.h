// What the grammar records of the structure it compiles, for the fast path
// (core/optimize.cpp) to lower from, instead of recognising the shapes again
// in the command list.
#pragma once

#include "orv.h"

// The commands of a for loop's next pass, as create_for_pass appends them:
//   SKIPONCE, GOTO L, STARTFOR, POPDBLSYM v, LABEL L, PUSHDBLSYM v,
//   FORINCREMENT, POPDBLSYM v, PUSHDBLSYM v, FORCHECK, DECIDE, GOTO exit
// The record is the SKIPONCE's operand (`data`).
struct ForLoop {
    Command *skip;         // SKIPONCE, after the start, limit and step
    Command *jump;         // the goto past the first pass's start, to `label`
    Command *startfor;     // STARTFOR
    Command *first_store;  // POPDBLSYM of the first value
    Command *label;        // where every later pass goes on
    Command *load;         // PUSHDBLSYM before FORINCREMENT
    Command *increment;    // FORINCREMENT
    Command *store;        // POPDBLSYM of the incremented value
    Command *check_load;   // PUSHDBLSYM before FORCHECK
    Command *check;        // FORCHECK
    Command *decide;       // DECIDE: the body when inside
    Command *exit;         // the goto out of the loop
};

// The record of the for loop whose SKIPONCE is `skip`, or null.
inline const ForLoop *for_loop_of(const Command *skip) { return static_cast<const ForLoop *>(skip->data); }

// The way out of a subroutine, as leave_subroutine appends it at the end of
// the subroutine and at every return:
//   CLEARREFS, POPSYMLIST, RETVAL, RET_FROM_FUN
// The record is the CLEARREFS's operand (the CLEARREFS at the entry has none).
struct SubExit {
    Command *clear;   // CLEARREFS
    Command *pop;     // POPSYMLIST
    Command *retval;  // RETVAL: what is returned (`count`) and declared (`aux`)
    Command *back;    // RET_FROM_FUN
};

inline const SubExit *sub_exit_of(const Command *clear) { return static_cast<const SubExit *>(clear->data); }

// The test of a `case` whose value is one constant: PUSHDBL or PUSHSTR, then
// SWITCH_COMPARE, DECIDE. The record is the SWITCH_COMPARE's operand (a case
// with any other value has none). The constant tests of one switch that
// follow each other with constants of one kind (numbers or texts) form a
// chain from its first test: a selector of that kind that reaches the first
// one can be looked up among them at once (core/case_table.cpp).
struct CaseTable;
struct CaseTest {
    Command *value;          // the constant
    Command *compare;        // SWITCH_COMPARE
    Command *decide;         // DECIDE: the case's body when it holds
    const CaseTest *next;    // the next test of the chain, or null
    bool chained;            // a test before it in the chain
    const CaseTable *table;  // the first test's: its chain by value (made before the run)
};

inline const CaseTest *case_test_of(const Command *compare) { return static_cast<const CaseTest *>(compare->data); }

// An and/or with its short cut, as the grammar appends it between and after
// the two operands:
//   ANDSHORT or ORSHORT, GOTO L, (the right operand), LABEL L, AND or OR
// When the left value decides, the short cut pushes it again and skips to L.
// The record is the short cut's operand.
struct ShortCut {
    Command *test;     // ANDSHORT or ORSHORT
    Command *jump;     // the goto over the right operand
    Command *label;    // L
    Command *combine;  // AND or OR
};

inline const ShortCut *short_cut_of(const Command *test) { return static_cast<const ShortCut *>(test->data); }

// The entry of a subroutine, as the grammar appends it:
//   PUSHSYMLIST, CLEARREFS, NUMPARAM, then for each parameter REQUIRE and
//   either MAKELOCAL and POPDBLSYM/POPSTRSYM (a number or a string) or
//   ARRAYLINK (an array), then REQUIRE of the free entry and POP.
// The `local`s of numbers and strings that follow the POP at once (before
// any other command of the body) are the body's first locals: every call
// makes them before anything else of the body can run.
// The record is the PUSHSYMLIST's operand (`data`).
struct SubParam {
    int kind;          // stNUMBER, stSTRING, stNUMBERARRAYREF or stSTRINGARRAYREF
    Command *require;  // REQUIRE
    Command *declare;  // MAKELOCAL of a number or string, ARRAYLINK of an array
    Command *store;    // POPDBLSYM or POPSTRSYM; null for an array
};

struct SubEntry {
    Command *push;     // PUSHSYMLIST
    Command *clear;    // CLEARREFS
    Command *count;    // NUMPARAM
    SubParam *params;  // in order
    int param_count;
    Command *free_check;  // REQUIRE of the free entry; null until the list is closed
    Command *pop;         // POP
    Command **locals;     // MAKELOCAL of each first local, in order
    int local_count;
};

inline const SubEntry *sub_entry_of(const Command *push) { return static_cast<const SubEntry *>(push->data); }
