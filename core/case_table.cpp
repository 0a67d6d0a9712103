// Tables of a switch's constant case tests. Numbers that are all whole and
// close together are looked up in an array indexed by value, any other
// constants in a small open-addressed hash table. Either way the constant
// found is compared with the selector exactly as the case test would (so
// that 0 matches -0 and NaN matches nothing), and a value repeated in the
// chain leads to its first test.
#include "case_table.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "flow.h"
#include "fused.h"
#include "fused_switch.h"

namespace {

// A test's constant, also when its command stands for a fused run.
const void *constant_of(const CaseTest *test) {
    const Command *cmd = test->value;
    return cmd->type == cFUSED ? static_cast<const fastpath::Fused *>(cmd->data)->data : cmd->data;
}

double number_of(const CaseTest *test) { return *static_cast<const double *>(constant_of(test)); }

const char *text_of(const CaseTest *test) {
    const void *text = constant_of(test);
    return text ? static_cast<const char *>(text) : "";
}

unsigned hash_number(double number) {
    if (number == 0.0) number = 0.0;  // -0 is found as 0
    uint64_t bits;
    memcpy(&bits, &number, sizeof bits);
    bits ^= bits >> 33;
    bits *= 0xff51afd7ed558ccdULL;
    bits ^= bits >> 33;
    return static_cast<unsigned>(bits);
}

unsigned hash_text(const char *text) {
    uint32_t hash = 2166136261u;
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(text); *c; ++c)
        hash = (hash ^ *c) * 16777619u;
    return hash;
}

bool same(const CaseTable *table, const CaseTable::Slot &slot, double number, const char *text) {
    return table->text ? strcmp(slot.text, text) == 0 : slot.number == number;
}

// Enters a test unless an earlier one has its value (that one is matched first).
void enter(CaseTable *table, const CaseTest *test, int order) {
    double number = table->text ? 0.0 : number_of(test);
    const char *text = table->text ? text_of(test) : nullptr;
    CaseTable::Slot slot{test, number, text, jump_landing(test->decide->next), order};
    if (table->span) {
        CaseTable::Slot &at = table->slots[static_cast<int>(number - table->low)];
        if (!at.test) at = slot;
        return;
    }
    unsigned at = (table->text ? hash_text(text) : hash_number(number)) & table->mask;
    for (; table->slots[at].test; at = (at + 1) & table->mask)
        if (same(table, table->slots[at], number, text)) return;
    table->slots[at] = slot;
}

// Where the chain goes on when no constant matches: after the last test's
// jump to the case after it (taken at once when it is resolved).
Command *missed(const CaseTable *table) {
    Command *jump_cmd = table->last->decide->next;
    return jump_cmd->type == cQGOTO ? jump_cmd->target : table->last->decide;
}

}  // namespace

const CaseTable *case_table_of(const CaseTest *first) {
    if (first->table || !first->next) return first->table;
    CaseTable *table = static_cast<CaseTable *>(my_malloc(sizeof(CaseTable)));
    table->text = first->value->type == cPUSHSTR;
    int count = 0;
    bool whole = !table->text;
    double low = 0.0, high = 0.0;
    for (const CaseTest *test = first; test; test = test->next) {
        table->last = test;
        ++count;
        if (!whole) continue;
        double number = number_of(test);
        if (!(std::fabs(number) < 1e9) || number != std::floor(number)) {
            whole = false;
            continue;
        }
        if (count == 1 || number < low) low = number;
        if (count == 1 || number > high) high = number;
    }
    table->low = low;
    table->span = whole && high - low < 2.0 * count + 16 ? static_cast<int>(high - low) + 1 : 0;
    unsigned size = 4;
    while (size < 2u * count) size *= 2;
    table->mask = size - 1;
    int slots = table->span ? table->span : static_cast<int>(size);
    table->slots = static_cast<CaseTable::Slot *>(my_malloc(sizeof(CaseTable::Slot) * slots));
    memset(table->slots, 0, sizeof(CaseTable::Slot) * slots);
    table->count = count;
    table->passed = 0;
    int order = 0;
    for (const CaseTest *test = first; test; test = test->next, ++order)
        if (table->text || !std::isnan(number_of(test))) enter(table, test, order);
    const_cast<CaseTest *>(first)->table = table;
    return table;
}

// The slot at `at` found: the tests before it were gone past.
static int found(const CaseTable *table, unsigned at) {
    if (table->slots[at].order > table->passed) table->passed = table->slots[at].order;
    return static_cast<int>(at);
}

int case_index_in_hash(const CaseTable *table, double number) {
    for (unsigned at = hash_number(number) & table->mask; table->slots[at].test; at = (at + 1) & table->mask)
        if (table->slots[at].number == number) return found(table, at);
    table->passed = table->count;
    return -1;
}

int case_index_for_text(const CaseTable *table, const char *text) {
    for (unsigned at = hash_text(text) & table->mask; table->slots[at].test; at = (at + 1) & table->mask)
        if (strcmp(table->slots[at].text, text) == 0) return found(table, at);
    table->passed = table->count;
    return -1;
}

int case_slot_count(const CaseTable *table) { return table->span ? table->span : static_cast<int>(table->mask + 1); }

Command *case_slot_body(const CaseTable *table, int index) {
    if (index < 0) return missed(table);
    return table->slots[index].test ? table->slots[index].body : nullptr;
}

Command *case_for_number(const CaseTable *table, double number) {
    return case_slot_body(table, case_index_for_number(table, number));
}

Command *case_for_text(const CaseTable *table, const char *text) {
    return case_slot_body(table, case_index_for_text(table, text));
}

Command *switch_on_number(const Command *decide, double number) {
    return case_for_number(case_test_of(decide->prev)->table, number);
}

void resolve_passed_case_jumps() {
    int level = infolevel;
    infolevel = NOTE;  // made quick silently, as before the trace
    Command *at = current;
    for (Command *cmd = cmdroot; cmd && cmd != cmdhead; cmd = cmd->next) {
        const CaseTest *first = cmd->type == cSWITCH_COMPARE ? case_test_of(cmd) : nullptr;
        if (!first || !first->table) continue;
        const CaseTest *test = first;
        for (int i = 0; test && i < first->table->passed; ++i, test = test->next) {
            Command *jump_cmd = test->decide->next;
            if (jump_cmd->type == cMINOR_BREAK) mybreak(jump_cmd);
        }
    }
    current = at;
    infolevel = level;
}

namespace fastpath {

void resolve_switch(Op &op, const Segment *segment, const Op *ops) {
    const CaseTable *table = case_test_of(op.last->prev)->table;
    int slots = case_slot_count(table);
    const Op **cases = static_cast<const Op **>(my_malloc(sizeof(const Op *) * (slots + 1)));
    for (int i = 0; i <= slots; ++i) {
        Command *body = case_slot_body(table, i < slots ? i : -1);
        cases[i] = body ? segment_after(segment, ops, body) : nullptr;
    }
    op.kind = slots;
    op.cases = cases;
}

}  // namespace fastpath
