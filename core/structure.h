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
// with any other value has none).
struct CaseTest {
    Command *value;    // the constant
    Command *compare;  // SWITCH_COMPARE
    Command *decide;   // DECIDE: the case's body when it holds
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
