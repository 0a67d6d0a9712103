// A switch's chain of constant case tests (see CaseTest) looked up by value:
// a selector that reaches the chain's first test finds the test it matches
// first in constant time instead of comparing with each constant in turn.
#pragma once

#include "structure.h"

struct CaseTable {
    // The constant of a test, copied when the table is made (its command
    // may later stand for a fused run).
    struct Slot {
        const CaseTest *test;  // null: empty
        double number;
        const char *text;
        Command *body;  // the run loop goes on after this into the test's body
        int order;      // the test's place in the chain, from 0
    };
    bool text;
    const CaseTest *last;  // the chain's last test
    // Whole numbers close together: `span` slots from `low`; else a hash
    // table of `mask` + 1 slots.
    double low;
    int span;
    unsigned mask;
    Slot *slots;
    // How many tests of the chain, from its first, lookups have gone past:
    // the tests in turn would have failed there and run their jumps to the
    // next case (see resolve_passed_case_jumps).
    int count;
    mutable int passed;
};

[[gnu::noinline]] int case_index_in_hash(const CaseTable *table, double number);

// The table of the chain that starts at `first`, made once (later calls
// return it); null for a chain of one test.
const CaseTable *case_table_of(const CaseTest *first);

// Where the run loop goes on (the command it advances from) when `number`
// or `text` is switched on at the chain's first test: in the body of the
// test it matches first, or where the chain's last test goes on when it
// fails.
Command *case_for_number(const CaseTable *table, double number);
Command *case_for_text(const CaseTable *table, const char *text);
// The same by the table's slots: the slot `number` or `text` matches first,
// or -1; the number of slots; and where the run loop goes on for a slot
// (null for an empty one) or for -1.
inline int case_index_for_number(const CaseTable *table, double number) {
    if (!table->span) return case_index_in_hash(table, number);
    double offset = number - table->low;
    if (offset >= 0.0 && offset < table->span) {
        int at = static_cast<int>(offset);
        const CaseTable::Slot &slot = table->slots[at];
        if (slot.test && slot.number == number) {
            if (slot.order > table->passed) table->passed = slot.order;
            return at;
        }
    }
    table->passed = table->count;
    return -1;
}
int case_index_for_text(const CaseTable *table, const char *text);
int case_slot_count(const CaseTable *table);
Command *case_slot_body(const CaseTable *table, int index);
// The trace is being switched on: the jumps to the next case of the tests
// that lookups went past become quick, as those tests would have made them.
void resolve_passed_case_jumps();
// case_for_number for the chain whose first test's DECIDE is `decide`, when
// it has a table (out of line: the fused evaluator calls it).
[[gnu::noinline]] Command *switch_on_number(const Command *decide, double number);
