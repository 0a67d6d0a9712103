// The bodies of the evaluator's operation families that differ only in
// their comparison or arithmetic: applying to the top value, comparing,
// deciding at once, pushing b op k (or c) and storing a = b op k (or c).
// Each names its label; they use the evaluator's locals (`v`, `d`, `op`)
// and its NEXT and `taken`.
#pragma once

// a op= b on the two top values; with the constant; with a variable.
#define FUSED_APPLIES(name, operation) \
    name:                              \
    --d;                               \
    v[d - 1] operation v[d];           \
    NEXT;
#define FUSED_APPLIES_K(name, operation) \
    name:                                \
    v[d - 1] operation op->k;            \
    NEXT;
#define FUSED_APPLIES_V(name, operation)      \
    name:                                     \
    v[d - 1] operation *number_slot(op->cmd); \
    NEXT;

// a < b and the like, to 1 or 0; the _K forms against the constant.
#define FUSED_COMPARES(name, relation)                           \
    name:                                                        \
    --d;                                                         \
    v[d - 1] = relation_holds(relation, v[d - 1], v[d]) ? 1 : 0; \
    NEXT;
#define FUSED_COMPARES_K(name, relation)                          \
    name:                                                         \
    v[d - 1] = relation_holds(relation, v[d - 1], op->k) ? 1 : 0; \
    NEXT;

// A decision on a comparison: the way of the branch when it holds.
#define FUSED_DECIDES(name, relation)                         \
    name:                                                     \
    d -= 2;                                                   \
    if (relation_holds(relation, v[d], v[d + 1])) goto taken; \
    NEXT;
#define FUSED_DECIDES_K(name, relation)                    \
    name:                                                  \
    --d;                                                   \
    if (relation_holds(relation, v[d], op->k)) goto taken; \
    NEXT;
#define FUSED_DECIDES_V(name, relation)                         \
    name : {                                                    \
        double value = *number_slot(op->cmd);                   \
        if (relation_holds(relation, value, op->k)) goto taken; \
        NEXT;                                                   \
    }

// Pushes b op k, or b op c (b read first).
#define FUSED_PUSHES_K(name, operation)             \
    name:                                           \
    v[d++] = *number_slot(op->cmd) operation op->k; \
    NEXT;
#define FUSED_PUSHES_V(name, operation)                  \
    name : {                                             \
        double left = *number_slot(op->cmd);             \
        v[d++] = left operation * number_slot(op->cmd2); \
        NEXT;                                            \
    }

// Stores b op k, or b op c, in a (b read first, a found last).
#define FUSED_STORES_K(name, operation)                       \
    name : {                                                  \
        double value = *number_slot(op->cmd) operation op->k; \
        *number_slot(op->last) = value;                       \
        NEXT;                                                 \
    }
#define FUSED_STORES_V(name, operation)                        \
    name : {                                                   \
        double left = *number_slot(op->cmd);                   \
        double value = left operation * number_slot(op->cmd2); \
        *number_slot(op->last) = value;                        \
        NEXT;                                                  \
    }
