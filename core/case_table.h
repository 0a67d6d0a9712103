// A switch's chain of constant case tests (see CaseTest) looked up by value:
// a selector that reaches the chain's first test finds the test it matches
// first in constant time instead of comparing with each constant in turn.
#pragma once

#include "structure.h"

// The table of the chain that starts at `first`, made once (later calls
// return it); null for a chain of one test.
const CaseTable *case_table_of(const CaseTest *first);

// Where the run loop goes on (the command it advances from) when `number`
// or `text` is switched on at the chain's first test: in the body of the
// test it matches first, or where the chain's last test goes on when it
// fails.
Command *case_for_number(const CaseTable *table, double number);
Command *case_for_text(const CaseTable *table, const char *text);
// case_for_number for the chain whose first test's DECIDE is `decide`, when
// it has a table (out of line: the fused evaluator calls it).
[[gnu::noinline]] Command *switch_on_number(const Command *decide, double number);
